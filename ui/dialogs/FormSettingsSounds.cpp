/*
 * Builds the tsSounds tab of the settings dialog and carries its values to and from a
 * TUserProfile. BuildSoundsTab has to run first, since the other methods work on the widgets and
 * menus it creates. ScanTracks fills the track tree from the package files or from its cache, the
 * add handlers copy track names from there into plUserTracks, and the playlist edits end in
 * pmPlaylistPopup, which sets buttons and actions to fit. The volume handlers work out a level
 * from the sliders and mute buttons and pass it to Sounds() without waiting for a save.
 */
#include "ui/dialogs/FormSettings.h"

#include "media/Sounds.h"
#include "media/ZPackage.h"
#include "ui/base/Accessible.h"
#include "ui/base/ActionButton.h"
#include "ui/base/Text.h"
#include "ui/dialogs/DialogLook.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace oru {

// The Sound page: the volumes, heard at once, the track tree of the music packages and the playlist.

namespace {
// Item data slot for the bare track name. The visible text cannot serve for it, because a playlist
// row also shows its number.
constexpr int TrackRole = Qt::UserRole;

// Gives an empty string for an item that has nothing stored under TrackRole.
std::string TrackOf(const QListWidgetItem* item)
{
    return item->data(TrackRole).toByteArray().toStdString();
}

std::string TrackOf(const QTreeWidgetItem* item)
{
    return item->data(0, TrackRole).toByteArray().toStdString();
}

// Passes the length along, so the name is copied byte for byte and does not end at a zero byte.
// The item then holds its own copy.
QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

void TFormSettings::BuildSoundsTab()
{
    lMusicVolume = new QLabel("Music volume:", tsSounds);
    lSfxVolume = new QLabel("Sfx volume:", tsSounds);
    const auto slider = [this] {
        auto* s = new QSlider(Qt::Horizontal, tsSounds);
        // The handlers divide by 255.0, so this range has to stay in step with them.
        s->setRange(0, 255);
        s->setSingleStep(4);
        s->setPageStep(16);
        s->setTickInterval(16);
        s->setTickPosition(QSlider::TicksBelow);
        return s;
    };
    slMusic = slider();
    slSfx = slider();
    NameBy(lMusicVolume, slMusic);
    NameBy(lSfxVolume, slSfx);
    const auto toggle = [this](const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, tsSounds);
        b->setCheckable(true);
        b->setToolTip(hint);
        b->setFixedWidth(48);
        return b;
    };
    btMuteMusic = toggle("mute", "Mute music");
    btMuteSound = toggle("mute", "Mute sfx");
    btMuteAll = toggle("X", "Mute all sound");
    btMuteAll->setFixedSize(32, 48);
    // The slider and its mute button share one handler. It takes no argument and reads the widgets
    // afresh, so it does not matter which of them changed.
    connect(slMusic, &QSlider::valueChanged, this, &TFormSettings::btMuteMusicClick);
    connect(slSfx, &QSlider::valueChanged, this, &TFormSettings::btMuteSoundClick);
    // clicked is sent for the user's clicks but not for setChecked, which is why LoadSoundsPage
    // calls these handlers itself.
    connect(btMuteMusic, &QPushButton::clicked, this, &TFormSettings::btMuteMusicClick);
    connect(btMuteSound, &QPushButton::clicked, this, &TFormSettings::btMuteSoundClick);
    connect(btMuteAll, &QPushButton::clicked, this, &TFormSettings::btMuteAllClick);
    auto* volumes = new QGridLayout;
    volumes->addWidget(lMusicVolume, 0, 0);
    volumes->addWidget(slMusic, 0, 1);
    volumes->addWidget(btMuteMusic, 0, 2);
    volumes->addWidget(lSfxVolume, 1, 0);
    volumes->addWidget(slSfx, 1, 1);
    volumes->addWidget(btMuteSound, 1, 2);
    volumes->addWidget(btMuteAll, 0, 3, 2, 1);

    const auto iconButton = [this](QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new QPushButton(tsSounds);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        // A picture only: the hint says what it does.
        b->setAccessibleName(hint);
        return b;
    };

    auto* lTracks = new QLabel("Available tracks:", tsSounds);
    // Shares a grid cell with the tree, so it comes into view while ScanTracks keeps the tree
    // hidden.
    lScanning = new QLabel("Scanning...", tsSounds);
    lScanning->setAlignment(Qt::AlignCenter);
    lScanning->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    lScanning->setAutoFillBackground(true);
    tvTracks = new QTreeWidget(tsSounds);
    tvTracks->setHeaderHidden(true);
    tvTracks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTracks->setExpandsOnDoubleClick(true);
    tvTracks->setToolTip("double click on this items  for add to playlist");
    tvTracks->setContextMenuPolicy(Qt::CustomContextMenu);
    NameBy(lTracks, tvTracks);
    pmTracks = new QMenu(this);
    pmiAddToList = pmTracks->addAction("Add to playlist");
    connect(pmTracks, &QMenu::aboutToShow, this, &TFormSettings::pmTracksPopup);
    connect(pmiAddToList, &QAction::triggered, this, &TFormSettings::pmiAddToListClick);
    connect(tvTracks, &QTreeWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { pmTracks->popup(tvTracks->viewport()->mapToGlobal(at)); });
    // The slot that prepares the menu also enables btAddToPlaylist, so it has to run when the
    // selection changes and not just when the menu opens.
    connect(tvTracks, &QTreeWidget::itemSelectionChanged, this, &TFormSettings::pmTracksPopup);
    connect(tvTracks, &QTreeWidget::itemDoubleClicked, this, &TFormSettings::tvTracksDblClick);
    auto* behind = new QGridLayout;
    behind->addWidget(lScanning, 0, 0);
    behind->addWidget(tvTracks, 0, 0);

    btRemoveFromPlaylist = iconButton(QStyle::SP_ArrowLeft, "Remove track from playlist");
    btAddToPlaylist = iconButton(QStyle::SP_ArrowRight, "Add track to playlist");
    btRefreshTracks = new TActionButton(tsSounds);
    btRefreshTracks->SetAction(aRefreshTracks);
    // Calls the method directly instead of triggering the action, so the action's enabled state
    // has to be checked here.
    connect(btRemoveFromPlaylist, &QPushButton::clicked, this, [this] {
        if (aDeleteTrack->isEnabled())
            aDeleteTrackExecute();
    });
    connect(btAddToPlaylist, &QPushButton::clicked, this, [this] {
        // A tree can have a current item that is not selected; the button acts on a selected one
        // only.
        if (tvTracks->currentItem() && tvTracks->currentItem()->isSelected())
            pmiAddToListClick();
    });
    auto* treeButtons = new QHBoxLayout;
    treeButtons->addWidget(btRemoveFromPlaylist);
    treeButtons->addWidget(btAddToPlaylist);
    treeButtons->addStretch();
    treeButtons->addWidget(btRefreshTracks);
    auto* left = new QVBoxLayout;
    left->addWidget(lTracks);
    left->addLayout(behind, 1);
    left->addLayout(treeButtons);

    auto* lPlaylist = new QLabel("Your playlist:", tsSounds);
    plUserTracks = new QListWidget(tsSounds);
    plUserTracks->setSelectionMode(QAbstractItemView::SingleSelection);
    plUserTracks->setContextMenuPolicy(Qt::CustomContextMenu);
    // Routes the list's key presses through eventFilter, where Delete removes the selected track.
    plUserTracks->installEventFilter(this);
    NameBy(lPlaylist, plUserTracks);
    pmPlaylist = new QMenu(this);
    pmPlaylist->addAction(aDeleteTrack);
    pmPlaylist->addAction(aClearPlaylist);
    // Second names for the shared actions: the menu, the buttons and the key handling see one
    // enabled state.
    pmiDeleteTrack = aDeleteTrack;
    pmiClearPlaylist = aClearPlaylist;
    connect(pmPlaylist, &QMenu::aboutToShow, this, &TFormSettings::pmPlaylistPopup);
    connect(plUserTracks, &QListWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { pmPlaylist->popup(plUserTracks->viewport()->mapToGlobal(at)); });
    connect(plUserTracks, &QListWidget::itemSelectionChanged, this, &TFormSettings::pmPlaylistPopup);
    connect(plUserTracks, &QListWidget::itemDoubleClicked, this, [this] {
        if (aDeleteTrack->isEnabled())
            aDeleteTrackExecute();
    });

    btMoveTrackUp = iconButton(QStyle::SP_ArrowUp, "Move track up the list");
    btMoveTrackDown = iconButton(QStyle::SP_ArrowDown, "Move track down the list");
    btDefaultPlaylist = new TActionButton(tsSounds);
    btClearList = new TActionButton(tsSounds);
    btDefaultPlaylist->SetAction(aDefaultPlaylist);
    btClearList->SetAction(aClearPlaylist);
    btClearList->setText("clear list");
    connect(btMoveTrackUp, &QPushButton::clicked, this, &TFormSettings::btMoveTrackUpClick);
    connect(btMoveTrackDown, &QPushButton::clicked, this, &TFormSettings::btMoveTrackDownClick);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(btMoveTrackUp);
    listButtons->addWidget(btMoveTrackDown);
    listButtons->addStretch();
    listButtons->addWidget(btDefaultPlaylist);
    listButtons->addWidget(btClearList);
    auto* right = new QVBoxLayout;
    right->addWidget(lPlaylist);
    right->addWidget(plUserTracks, 1);
    right->addLayout(listButtons);

    auto* lists = new QHBoxLayout;
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    auto* page = new QVBoxLayout(tsSounds);
    page->addLayout(volumes);
    page->addSpacing(4);
    page->addLayout(lists, 1);
}

// The order matters. setValue runs a volume handler only when the value really changes, and
// setChecked on the mute buttons runs none, so the handlers are called by hand. btMuteAll comes
// last because its handler enables or disables the other two mute buttons and then works out both
// volumes again.
void TFormSettings::LoadSoundsPage(const TUserProfile& p)
{
    slMusic->setValue(p.MusicVolume);
    slSfx->setValue(p.SoundVolume);
    SetPlaylist(p.Tracks);

    btMuteMusic->setChecked(p.MuteMusic);
    btMuteMusicClick();
    btMuteSound->setChecked(p.MuteSound);
    btMuteSoundClick();
    btMuteAll->setChecked(p.MuteAll);
    btMuteAllClick();

    // No menu is open here; the two calls just bring the buttons and actions in line with the
    // loaded lists.
    pmPlaylistPopup();
    pmTracksPopup();
}

// Muting disables a slider without moving it, so the level chosen before muting is saved and comes
// back when the mute is lifted.
void TFormSettings::SaveSoundsPage(TUserProfile& p) const
{
    p.MusicVolume = slMusic->value();
    p.SoundVolume = slSfx->value();
    p.MuteMusic = btMuteMusic->isChecked();
    p.MuteSound = btMuteSound->isChecked();
    p.MuteAll = btMuteAll->isChecked();
    p.Tracks = PlaylistTracks();
}

// ---- Track tree ----------------------------------------------------------------------------------

void TFormSettings::pcMainChange()
{
    // The packages are read when the tab is first shown rather than when the dialog opens; later
    // visits use the cache.
    if (pcMain->currentWidget() == tsSounds)
        ScanTracks(false);
}

// Fills the tree in one of two ways: from TrackTreeCache when a scan has been made, or by reading
// the packages and filling tree and cache side by side. With rescan set, the cache is dropped
// first, which forces the second way.
void TFormSettings::ScanTracks(bool rescan)
{
    if (rescan) {
        // Both have to go together: the scan appends to the cache, so entries left in it would be
        // listed twice.
        TrackTreeCache.clear();
        TracksScanned = false;
    }
    const auto addNode = [this](const std::string& name) {
        auto* node = new QTreeWidgetItem(tvTracks, { ToQ(name) });
        node->setData(0, TrackRole, Bytes(name));
        return node;
    };
    const auto addTrack = [](QTreeWidgetItem* node, const std::string& track) {
        auto* item = new QTreeWidgetItem(node, { ToQ(track) });
        item->setData(0, TrackRole, Bytes(track));
    };
    if (TracksScanned) {
        tvTracks->clear();
        for (const tagFNode& cached : TrackTreeCache) {
            QTreeWidgetItem* node = addNode(cached.Name);
            for (const std::string& track : cached.Tracks)
                addTrack(node, track);
            node->setExpanded(true);
        }
        return;
    }
    // Set before events are processed below, so a nested ScanTracks(false) coming from there takes
    // the cached branch instead of starting a second scan. It also means that a scan cut short by
    // an exception counts as done until a rescan is asked for.
    TracksScanned = true;
    tvTracks->clear();
    // Uncovers the "Scanning..." label. The loop below holds the GUI thread, so the label gets
    // painted only because events are processed first.
    tvTracks->hide();
    QApplication::processEvents();
    try {
        // The folder name is appended without a separator, so FAppFolder has to end in one.
        for (const QString& file : FindPackageFiles(QString::fromStdString(FAppFolder) + "music")) {
            const std::string name = FromQ(QFileInfo(file).completeBaseName());
            QTreeWidgetItem* node = addNode(name);
            // Added before the package is loaded, so back() below is the entry of this package. If
            // Load throws, the package remains in tree and cache without tracks.
            TrackTreeCache.push_back({ name, {} });
            TZPackage package;
            package.Load(file.toStdString(), true);
            for (int i = 0; i < package.EntryCount(); ++i) {
                addTrack(node, package.EntryName(i));
                TrackTreeCache.back().Tracks.push_back(package.EntryName(i));
            }
            node->setExpanded(true);
        }
    } catch (const std::exception&) {
        // A package that cannot be read ends the scan; what was found so far stays listed.
    }
    // Stands after the catch so that the tree comes back after a failed scan too.
    tvTracks->show();
}

// Tells the kind of node by its depth: no parent means a package, one level down a track, and
// anything deeper cannot be added. Caption and enabled state follow from that.
void TFormSettings::pmTracksPopup()
{
    QTreeWidgetItem* node = tvTracks->currentItem();
    // Without a selected node the caption and the enabled states stay as they were; the add
    // handlers check the selection again for themselves.
    if (!node || !node->isSelected())
        return;
    QTreeWidgetItem* parent = node->parent();
    bool enabled = true;
    if (!parent)
        pmiAddToList->setText(QString("Add all tracks from \"%1\" to playlist").arg(node->text(0)));
    else if (!parent->parent())
        pmiAddToList->setText(QString("Add track \"%1\" to playlist").arg(node->text(0)));
    else {
        pmiAddToList->setText("Add to playlist");
        enabled = false;
    }
    pmiAddToList->setEnabled(enabled);
    btAddToPlaylist->setEnabled(enabled);
}

// Appends one track, or the whole package when a top node is selected. Nothing is checked for
// duplicates, so a track added twice is listed twice. With 2 tracks in the playlist, adding a
// package of 3 makes rows 3 to 5.
void TFormSettings::pmiAddToListClick()
{
    QTreeWidgetItem* node = tvTracks->currentItem();
    if (!node || !node->isSelected())
        return;
    if (!node->parent()) {
        for (int i = 0; i < node->childCount(); ++i)
            AddToPlaylist(TrackOf(node->child(i)));
    } else if (!node->parent()->parent()) {
        AddToPlaylist(TrackOf(node));
    }
    // AddToPlaylist leaves the new rows without text, so one numbering pass follows once the
    // tracks are in.
    NumberPlaylist();
    pmPlaylistPopup();
    tvTracks->setFocus();
}

// Takes nodes one level down only. A double click on a package just expands or collapses it, as
// set in BuildSoundsTab.
void TFormSettings::tvTracksDblClick(QTreeWidgetItem* item)
{
    if (!item || !item->parent() || item->parent()->parent())
        return;
    AddToPlaylist(TrackOf(item));
    NumberPlaylist();
    pmPlaylistPopup();
}

// ---- Playlist ------------------------------------------------------------------------------------

std::vector<std::string> TFormSettings::PlaylistTracks() const
{
    // Row order is playing order for the profile, and the names come without the numbers shown on
    // screen.
    std::vector<std::string> tracks;
    for (int i = 0; i < plUserTracks->count(); ++i)
        tracks.push_back(TrackOf(plUserTracks->item(i)));
    return tracks;
}

// Giving the list to the constructor appends the item and makes the list its owner. The row stays
// blank until the caller runs NumberPlaylist.
void TFormSettings::AddToPlaylist(const std::string& track)
{
    auto* item = new QListWidgetItem(plUserTracks);
    item->setData(TrackRole, Bytes(track));
}

// Replaces the whole playlist and numbers it, but leaves the buttons alone; callers follow it with
// pmPlaylistPopup.
void TFormSettings::SetPlaylist(const std::vector<std::string>& tracks)
{
    plUserTracks->clear();
    for (const std::string& track : tracks)
        AddToPlaylist(track);
    NumberPlaylist();
}

void TFormSettings::NumberPlaylist()
{
    for (int i = 0; i < plUserTracks->count(); ++i) {
        QListWidgetItem* item = plUserTracks->item(i);
        // Built from the stored name, not from the old text, so it can be repeated after each
        // change: "intro" in row 0 reads "1. intro". The name is filled in last, so a percent sign
        // in it is not taken for a placeholder.
        item->setText(QString("%1. %2").arg(i + 1).arg(ToQ(TrackOf(item))));
    }
}

// Runs before the menu opens, on selection changes and after edits, so menu, buttons and Delete
// key agree on what is possible.
void TFormSettings::pmPlaylistPopup()
{
    const int count = plUserTracks->count();
    aClearPlaylist->setEnabled(count > 0);
    const bool selected = !plUserTracks->selectedItems().isEmpty();
    if (selected && count > 0) {
        aDeleteTrack->setEnabled(true);
        btRemoveFromPlaylist->setEnabled(true);
        // Two tracks are enough to enable both buttons, even on the first or last row; the click
        // handlers ignore a move past either end.
        btMoveTrackUp->setEnabled(count >= 2);
        btMoveTrackDown->setEnabled(count >= 2);
    } else {
        aDeleteTrack->setEnabled(false);
        btRemoveFromPlaylist->setEnabled(false);
    }
}

void TFormSettings::aDeleteTrackExecute()
{
    const QList<QListWidgetItem*> selected = plUserTracks->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem hands the item over to the caller, hence the delete. The row is noted first because
    // the following track moves into it and is selected next: deleting row 1 of 3 selects the
    // former row 2, while deleting row 2 of 3 leaves nothing selected.
    const int row = plUserTracks->row(selected.first());
    {
        // Holds back itemSelectionChanged while the list is half changed; pmPlaylistPopup runs
        // once at the end instead.
        const QSignalBlocker quiet(plUserTracks);
        delete plUserTracks->takeItem(row);
        plUserTracks->clearSelection();
        if (row < plUserTracks->count())
            plUserTracks->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        else
            plUserTracks->setCurrentItem(nullptr, QItemSelectionModel::Clear);
    }
    NumberPlaylist();
    pmPlaylistPopup();
    plUserTracks->setFocus();
}

// Expects from to be an existing row and to a position counted after the removal. With A, B, C,
// moving 0 to 1 takes A out, leaving B, C, and puts it back at 1: B, A, C. The moved track stays
// selected, so repeated clicks carry it on.
void TFormSettings::MoveTrack(int from, int to)
{
    {
        const QSignalBlocker quiet(plUserTracks);
        QListWidgetItem* item = plUserTracks->takeItem(from);
        plUserTracks->insertItem(to, item);
        plUserTracks->setCurrentRow(to, QItemSelectionModel::ClearAndSelect);
    }
    NumberPlaylist();
    pmPlaylistPopup();
}

void TFormSettings::btMoveTrackUpClick()
{
    const QList<QListWidgetItem*> selected = plUserTracks->selectedItems();
    // Row -1 stands for no selection and fails the test below, as does the top row 0.
    const int row = selected.isEmpty() ? -1 : plUserTracks->row(selected.first());
    if (row > 0)
        MoveTrack(row, row - 1);
}

void TFormSettings::btMoveTrackDownClick()
{
    const QList<QListWidgetItem*> selected = plUserTracks->selectedItems();
    const int row = selected.isEmpty() ? -1 : plUserTracks->row(selected.first());
    // With 3 tracks the last row is 2, and 2 < 2 fails, so the last track stays put.
    if (row >= 0 && row < plUserTracks->count() - 1)
        MoveTrack(row, row + 1);
}

// No is the default button, so a hasty Enter deletes nothing, and an answer other than Yes counts
// as a refusal.
bool TFormSettings::Ask(const QString& question)
{
    return QMessageBox::question(
               this, "Confirm", question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void TFormSettings::aClearPlaylistExecute()
{
    if (!Ask("Delete all tracks from playlist?"))
        return;
    plUserTracks->clear();
    pmPlaylistPopup();
}

void TFormSettings::aDefaultPlaylistExecute()
{
    if (!Ask("Restore playlist to an initial kind?"))
        return;
    // Collected from the tree as it stands, package by package and in tree order. The result
    // replaces the playlist, so an empty tree gives an empty playlist.
    std::vector<std::string> tracks;
    for (int i = 0; i < tvTracks->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tvTracks->topLevelItem(i);
        for (int j = 0; j < node->childCount(); ++j)
            tracks.push_back(TrackOf(node->child(j)));
    }
    SetPlaylist(tracks);
    pmPlaylistPopup();
}

bool TFormSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the key press from the list; other events go on to the dialog's own
    // filter.
    if (watched == plUserTracks && event->type() == QEvent::KeyPress)
        return plUserTracksKeyDown(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

bool TFormSettings::plUserTracksKeyDown(QKeyEvent* event)
{
    // Only a bare Delete counts. Shift+Delete, for example, goes on to the list.
    if (event->key() != Qt::Key_Delete || event->modifiers() != Qt::NoModifier)
        return false;
    if (aDeleteTrack->isEnabled())
        aDeleteTrackExecute();
    // The key is used up even when there is nothing to delete.
    return true;
}

// ---- Volumes -------------------------------------------------------------------------------------

void TFormSettings::btMuteMusicClick()
{
    // Two separate questions: off greys the slider and its label, silent below decides the level
    // sent. The latter learns of "mute all" through the disabled state of btMuteMusic, so
    // btMuteAllClick must set that state before calling here.
    const bool off = btMuteMusic->isChecked() || btMuteAll->isChecked();
    lMusicVolume->setEnabled(!off);
    slMusic->setEnabled(!off);
    const bool silent = btMuteMusic->isChecked() || !btMuteMusic->isEnabled();
    // Maps 0..255 to 0..1: 51 gives 0.2 and 255 gives 1.0.
    Sounds().SetMusicVolume(silent ? 0.0f : static_cast<float>(slMusic->value() / 255.0));
}

// Same scheme as btMuteMusicClick, for the effects.
void TFormSettings::btMuteSoundClick()
{
    const bool off = btMuteSound->isChecked() || btMuteAll->isChecked();
    lSfxVolume->setEnabled(!off);
    slSfx->setEnabled(!off);
    const bool silent = btMuteSound->isChecked() || !btMuteSound->isEnabled();
    Sounds().SetSfxVolume(silent ? 0.0f : static_cast<float>(slSfx->value() / 255.0));
}

void TFormSettings::btMuteAllClick()
{
    // Disabled rather than checked, so each button keeps its own mute state for when "mute all" is
    // released.
    btMuteMusic->setEnabled(!btMuteAll->isChecked());
    btMuteMusicClick();
    btMuteSound->setEnabled(!btMuteAll->isChecked());
    btMuteSoundClick();
}

} // namespace oru
