#include "ui/dialogs/FormSettings.h"

#include "media/Sounds.h"
#include "media/ZPackage.h"
#include "ui/Accessible.h"
#include "ui/ActionButton.h"
#include "ui/Text.h"
#include "ui/dialogs/DialogLook.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace oru {

TFormSettings* FormSettings = nullptr;

std::vector<tagFNode> TrackTreeCache;
bool TracksScanned = false;

namespace {
constexpr int TrackRole = Qt::UserRole;

std::string TrackOf(const QListWidgetItem* item)
{
    return item->data(TrackRole).toByteArray().toStdString();
}

std::string TrackOf(const QTreeWidgetItem* item)
{
    return item->data(0, TrackRole).toByteArray().toStdString();
}

QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

TColorSwatch::TColorSwatch(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    setMinimumSize(128, 22);
}

void TColorSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

QString ColorName(TColor color)
{
    struct TNamed {
        TColor Color;
        const char* Name;
    };
    static constexpr std::array<TNamed, 20> Named { { { 0x000000, "Black" }, { 0x000080, "Maroon" },
        { 0x008000, "Green" }, { 0x008080, "Olive" }, { 0x800000, "Navy" }, { 0x800080, "Purple" },
        { 0x808000, "Teal" }, { 0x808080, "Gray" }, { 0xC0C0C0, "Silver" }, { 0x0000FF, "Red" },
        { 0x00FF00, "Lime" }, { 0x00FFFF, "Yellow" }, { 0xFF0000, "Blue" }, { 0xFF00FF, "Fuchsia" },
        { 0xFFFF00, "Aqua" }, { 0xFFFFFF, "White" }, { 0xC0DCC0, "Money green" }, { 0xF0CAA6, "Sky blue" },
        { 0xF0FBFF, "Cream" }, { 0xA4A0A0, "Medium gray" } } };
    for (const TNamed& named : Named) {
        if (named.Color == color)
            return named.Name;
    }
    return ToQColor(color).name(QColor::HexRgb).toUpper();
}

TFormSettings::TFormSettings(QWidget* owner)
    : TFormSettings(owner, PackagesFolder())
{
}

TFormSettings::TFormSettings(QWidget* owner, const std::string& appFolder)
    : QDialog(owner)
    , FAppFolder(appFolder)
{
    setWindowTitle("Customization settings");
    resize(517, 439);

    aOK = new QAction("OK", this);
    aOK->setShortcuts({ QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    aCancel = new QAction("Cancel", this);
    aCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    aDeleteTrack = new QAction("Delete track from list", this);
    aClearPlaylist = new QAction("Clear playlist", this);
    aDefaultPlaylist = new QAction("default", this);
    aRefreshTracks = new QAction("Rescan", this);
    addAction(aOK);
    addAction(aCancel);
    connect(aOK, &QAction::triggered, this, &QDialog::accept);
    connect(aCancel, &QAction::triggered, this, &QDialog::reject);
    connect(aDeleteTrack, &QAction::triggered, this, &TFormSettings::aDeleteTrackExecute);
    connect(aClearPlaylist, &QAction::triggered, this, &TFormSettings::aClearPlaylistExecute);
    connect(aDefaultPlaylist, &QAction::triggered, this, &TFormSettings::aDefaultPlaylistExecute);
    connect(aRefreshTracks, &QAction::triggered, this, [this] { ScanTracks(true); });

    pcMain = new QTabWidget(this);
    tsFonts = new QWidget;
    tsInterface = new QWidget;
    tsSounds = new QWidget;
    pcMain->addTab(tsFonts, "Fonts");
    pcMain->addTab(tsInterface, "Interface");
    pcMain->addTab(tsSounds, "Sound");
    BuildFontsTab();
    BuildInterfaceTab();
    BuildSoundsTab();

    btOK = new TActionButton(this);
    btCancel = new TActionButton(this);
    btOK->SetAction(aOK);
    btCancel->SetAction(aCancel);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(btOK);
    pButtons->addWidget(btCancel);
    auto* pSpace = new QVBoxLayout(this);
    pSpace->setContentsMargins(6, 6, 6, 6);
    pSpace->addWidget(pcMain, 1);
    pSpace->addLayout(pButtons);

    FormCreate();
    connect(pcMain, &QTabWidget::currentChanged, this, &TFormSettings::pcMainChange);
}

void TFormSettings::BuildFontsTab()
{
    auto* group = new QGroupBox(" Fonts ", tsFonts);
    FGroups.push_back(group);
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(4);
    const auto label = [group](const QString& text) { return new QLabel(text, group); };
    const auto fontRow = [&](int row, const QString& caption, QLineEdit*& edit, QPushButton*& button) {
        edit = new QLineEdit(group);
        edit->setReadOnly(true);
        edit->setFrame(false);
        edit->setMinimumHeight(26);
        button = new QPushButton("Select", group);
        QLabel* name = label(caption);
        NameBy(name, edit);
        grid->addWidget(name, row, 0);
        grid->addWidget(edit, row, 1, 1, 2);
        grid->addWidget(button, row, 3);
    };
    fontRow(0, "Chat font:", eFontChat, btFontChat);
    fontRow(1, "Users list font:", eFontUserslist, btFontUserslist);
    connect(btFontChat, &QPushButton::clicked, this, &TFormSettings::btFontChatClick);
    connect(btFontUserslist, &QPushButton::clicked, this, &TFormSettings::btFontUserslistClick);
    grid->setRowMinimumHeight(2, 10);

    const auto swatch = [&](int row, int column, const QString& caption) {
        auto* s = new TColorSwatch(group);
        grid->addWidget(label(caption), row, column);
        grid->addWidget(s, row + 1, column);
        connect(s, &TColorSwatch::Clicked, this, [this, s] { tFontColorServerClick(s); });
        return s;
    };
    tFontColorJoin = swatch(3, 0, "Join/Leave font color:");
    tFontColorServer = swatch(3, 1, "[Server] msg font color:");
    tFontColorErrors = swatch(3, 2, "Errors font color:");
    tFontColorTo = swatch(5, 0, "Private 'to' font color:");
    tFontColorFrom = swatch(5, 1, "Private 'from' font color:");
    tFontColorAway = swatch(5, 2, "Away font color:");
    tFontColorMe = swatch(7, 0, "/me font color:");
    cbFontMeItalic = new QCheckBox("italic", group);
    grid->addWidget(cbFontMeItalic, 8, 1);
    grid->setRowStretch(9, 1);

    auto* page = new QVBoxLayout(tsFonts);
    page->addWidget(group);
}

void TFormSettings::BuildInterfaceTab()
{
    auto* misc = new QGroupBox(" Misc. ", tsInterface);
    auto* skins = new QGroupBox(" Skins ", tsInterface);
    FGroups.push_back(misc);
    FGroups.push_back(skins);
    auto* column = new QVBoxLayout(misc);
    const auto check = [&](const QString& caption) {
        auto* box = new QCheckBox(caption, misc);
        column->addWidget(box);
        return box;
    };
    cbHideTaskbar = check("Hide taskbar when in full screen mode");
    cbAlwaysOnTop = check("Always on top");
    cbAutoheight = check("Auto height game area");
    cbAutoJump = check("Auto jump to typing caption");
    cbIncludeTimeBeforeName = check("Include time before name");
    cbShowConnectedTime = check("Show connection time");
    cbShowSendButton = check("Show 'send' button");
    cbReduceMotion = check("Reduce motion");
    cbReduceMotion->setToolTip("Pictures and pages change at once, without fading or moving");

    auto* activeSkin = new QLabel("Active skin:", skins);
    cbSkin = new QComboBox(skins);
    cbSkin->setEditable(false);
    cbSkin->setMinimumWidth(200);
    auto* note = new QLabel("* you will need to restart ORU for full skin applying", skins);
    auto* grid = new QGridLayout(skins);
    grid->addWidget(activeSkin, 0, 0);
    grid->addWidget(cbSkin, 0, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(note, 1, 0, 1, 3);

    auto* page = new QVBoxLayout(tsInterface);
    page->addWidget(misc);
    page->addWidget(skins);
    page->addStretch();
}

void TFormSettings::BuildSoundsTab()
{
    lMusicVolume = new QLabel("Music volume:", tsSounds);
    lSfxVolume = new QLabel("Sfx volume:", tsSounds);
    const auto slider = [this] {
        auto* s = new QSlider(Qt::Horizontal, tsSounds);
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
    connect(slMusic, &QSlider::valueChanged, this, &TFormSettings::btMuteMusicClick);
    connect(slSfx, &QSlider::valueChanged, this, &TFormSettings::btMuteSoundClick);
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
    connect(tvTracks, &QTreeWidget::itemSelectionChanged, this, &TFormSettings::pmTracksPopup);
    connect(tvTracks, &QTreeWidget::itemDoubleClicked, this, &TFormSettings::tvTracksDblClick);
    auto* behind = new QGridLayout;
    behind->addWidget(lScanning, 0, 0);
    behind->addWidget(tvTracks, 0, 0);

    btRemoveFromPlaylist = iconButton(QStyle::SP_ArrowLeft, "Remove track from playlist");
    btAddToPlaylist = iconButton(QStyle::SP_ArrowRight, "Add track to playlist");
    btRefreshTracks = new TActionButton(tsSounds);
    btRefreshTracks->SetAction(aRefreshTracks);
    connect(btRemoveFromPlaylist, &QPushButton::clicked, this, [this] {
        if (aDeleteTrack->isEnabled())
            aDeleteTrackExecute();
    });
    connect(btAddToPlaylist, &QPushButton::clicked, this, [this] {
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
    plUserTracks->installEventFilter(this);
    NameBy(lPlaylist, plUserTracks);
    pmPlaylist = new QMenu(this);
    pmPlaylist->addAction(aDeleteTrack);
    pmPlaylist->addAction(aClearPlaylist);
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

void TFormSettings::FormCreate()
{
    pcMain->setCurrentWidget(tsFonts);
    plUserTracks->clear();
    btMoveTrackUp->setEnabled(false);
    btMoveTrackDown->setEnabled(false);
    btAddToPlaylist->setEnabled(false);
    pmiAddToList->setEnabled(false);
    pmPlaylistPopup();
    pmTracksPopup();
    PaintSkin();
}

void TFormSettings::PaintSkin()
{
    const TDialogColours c = DialogColours();
    SetBackground(this, c.Panel);
    SetTextColour(this, c.Text);
    for (QWidget* page : { tsFonts, tsInterface, tsSounds })
        SetBackground(page, c.Panel);
    for (QWidget* content :
        std::initializer_list<QWidget*> { eFontChat, eFontUserslist, tvTracks, plUserTracks, cbSkin })
        SetBackground(content, c.Content);
    SetBackground(lScanning, c.Content);
    for (QGroupBox* group : FGroups) {
        SetBackground(group, c.Panel);
        SetTextColour(group, c.Text2);
        for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            SetTextColour(child, c.Text);
    }
    pcMain->tabBar()->setStyleSheet(
        QString("QTabBar::tab { background: %1; color: %2; min-width: 64px;"
                " padding: 3px 10px; border: 1px solid %4; border-bottom: none;"
                " margin-right: 1px; }"
                "QTabBar::tab:selected { background: %3; }")
            .arg(c.Content.name(), ReadableOn(ReadableOn(c.Text, c.Content), c.Panel).name(), c.Panel.name(),
                c.Panel.darker(140).name()));
}

void TFormSettings::LoadFromProfile()
{
    const TUserProfile& p = *UserProfile;
    FChatFont = p.ChatFont;
    FUsersListFont = p.UsersListFont;
    ShowFont(eFontChat, FChatFont);
    ShowFont(eFontUserslist, FUsersListFont);

    const std::pair<TColorSwatch*, TColor> swatches[] = { { tFontColorJoin, p.JoinLeaveColor },
        { tFontColorTo, p.PrivateToColor }, { tFontColorFrom, p.PrivateFromColor },
        { tFontColorMe, p.MeColor }, { tFontColorServer, p.ServerColor }, { tFontColorErrors, p.ErrorsColor },
        { tFontColorAway, p.AwayColor } };
    for (const auto& [swatch, colour] : swatches) {
        swatch->Color = colour;
        ShowColorSwatch(swatch);
    }

    cbHideTaskbar->setChecked(p.HideTaskbar);
    cbAlwaysOnTop->setChecked(p.AlwaysOnTop);
    cbShowConnectedTime->setChecked(p.ShowConnectedTime);
    cbReduceMotion->setChecked(p.ReduceMotion);
    cbIncludeTimeBeforeName->setChecked(p.IncludeTimeBeforeName);
    cbShowSendButton->setChecked(p.ShowSendButton);
    cbAutoheight->setChecked(p.AutoHeightGameArea);
    cbAutoJump->setChecked(p.AutoJumpCaret);
    cbFontMeItalic->setChecked(p.MeItalic);

    slMusic->setValue(p.MusicVolume);
    slSfx->setValue(p.SoundVolume);
    SetPlaylist(p.Tracks);

    btMuteMusic->setChecked(p.MuteMusic);
    btMuteMusicClick();
    btMuteSound->setChecked(p.MuteSound);
    btMuteSoundClick();
    btMuteAll->setChecked(p.MuteAll);
    btMuteAllClick();

    FillSkins();
    pmPlaylistPopup();
    pmTracksPopup();
}

void TFormSettings::SaveToProfile()
{
    TUserProfile& p = *UserProfile;
    p.ChatFont = FChatFont;
    p.UsersListFont = FUsersListFont;
    p.JoinLeaveColor = tFontColorJoin->Color;
    p.PrivateToColor = tFontColorTo->Color;
    p.PrivateFromColor = tFontColorFrom->Color;
    p.MeColor = tFontColorMe->Color;
    p.ServerColor = tFontColorServer->Color;
    p.ErrorsColor = tFontColorErrors->Color;
    p.AwayColor = tFontColorAway->Color;
    p.HideTaskbar = cbHideTaskbar->isChecked();
    p.AlwaysOnTop = cbAlwaysOnTop->isChecked();
    p.ShowConnectedTime = cbShowConnectedTime->isChecked();
    p.ReduceMotion = cbReduceMotion->isChecked();
    p.IncludeTimeBeforeName = cbIncludeTimeBeforeName->isChecked();
    p.ShowSendButton = cbShowSendButton->isChecked();
    p.AutoHeightGameArea = cbAutoheight->isChecked();
    p.AutoJumpCaret = cbAutoJump->isChecked();
    p.MeItalic = cbFontMeItalic->isChecked();
    p.MusicVolume = slMusic->value();
    p.SoundVolume = slSfx->value();
    p.MuteMusic = btMuteMusic->isChecked();
    p.MuteSound = btMuteSound->isChecked();
    p.MuteAll = btMuteAll->isChecked();
    p.Tracks = PlaylistTracks();
    p.Skin = cbSkin->currentIndex() <= 0 ? std::string() : FromQ(cbSkin->currentText());
}

void TFormSettings::done(int result)
{
    if (result != QDialog::Accepted)
        UserProfile->ApplyVolumes(Sounds());
    QDialog::done(result);
}

// ---- Fonts and colours ---------------------------------------------------------------------------

void TFormSettings::ShowFont(QLineEdit* edit, const TProfileFont& font)
{
    const QFont qfont = ToQFont(font);
    edit->setFont(qfont);
    edit->setText(qfont.family());
    edit->setCursorPosition(0);
}

void TFormSettings::ShowColorSwatch(TColorSwatch* swatch)
{
    const QColor colour = ToQColor(swatch->Color);
    swatch->setText(ColorName(swatch->Color));
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, BlackOrWhiteOn(colour));
    swatch->setPalette(palette);
}

void TFormSettings::btFontChatClick()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, ToQFont(FChatFont), this);
    if (!ok)
        return;
    FChatFont = FromQFont(font, FChatFont);
    ShowFont(eFontChat, FChatFont);
}

void TFormSettings::btFontUserslistClick()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, ToQFont(FUsersListFont), this);
    if (!ok)
        return;
    FUsersListFont = FromQFont(font, FUsersListFont);
    ShowFont(eFontUserslist, FUsersListFont);
}

void TFormSettings::tFontColorServerClick(TColorSwatch* swatch)
{
    const QColor chosen = QColorDialog::getColor(ToQColor(swatch->Color), this);
    if (!chosen.isValid())
        return;
    swatch->Color = FromQColor(chosen);
    ShowColorSwatch(swatch);
}

void TFormSettings::FillSkins()
{
    cbSkin->clear();
    cbSkin->addItem("<default>");
    cbSkin->setCurrentIndex(0);
    const QString stored = ToQ(UserProfile->Skin);
    for (const QString& file : FindPackageFiles(QString::fromStdString(FAppFolder) + "skins")) {
        const QString name = QFileInfo(file).completeBaseName();
        cbSkin->addItem(name);
        if (name.compare(stored, Qt::CaseInsensitive) == 0)
            cbSkin->setCurrentIndex(cbSkin->count() - 1);
    }
}

// ---- Track tree ----------------------------------------------------------------------------------

void TFormSettings::pcMainChange()
{
    if (pcMain->currentWidget() == tsSounds)
        ScanTracks(false);
}

void TFormSettings::ScanTracks(bool rescan)
{
    if (rescan) {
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
    TracksScanned = true;
    tvTracks->clear();
    tvTracks->hide();
    QApplication::processEvents();
    try {
        for (const QString& file : FindPackageFiles(QString::fromStdString(FAppFolder) + "music")) {
            const std::string name = FromQ(QFileInfo(file).completeBaseName());
            QTreeWidgetItem* node = addNode(name);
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
    tvTracks->show();
}

void TFormSettings::pmTracksPopup()
{
    QTreeWidgetItem* node = tvTracks->currentItem();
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
    NumberPlaylist();
    pmPlaylistPopup();
    tvTracks->setFocus();
}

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
    std::vector<std::string> tracks;
    for (int i = 0; i < plUserTracks->count(); ++i)
        tracks.push_back(TrackOf(plUserTracks->item(i)));
    return tracks;
}

void TFormSettings::AddToPlaylist(const std::string& track)
{
    auto* item = new QListWidgetItem(plUserTracks);
    item->setData(TrackRole, Bytes(track));
}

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
        item->setText(QString("%1. %2").arg(i + 1).arg(ToQ(TrackOf(item))));
    }
}

void TFormSettings::pmPlaylistPopup()
{
    const int count = plUserTracks->count();
    aClearPlaylist->setEnabled(count > 0);
    const bool selected = !plUserTracks->selectedItems().isEmpty();
    if (selected && count > 0) {
        aDeleteTrack->setEnabled(true);
        btRemoveFromPlaylist->setEnabled(true);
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
    const int row = plUserTracks->row(selected.first());
    {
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
    const int row = selected.isEmpty() ? -1 : plUserTracks->row(selected.first());
    if (row > 0)
        MoveTrack(row, row - 1);
}

void TFormSettings::btMoveTrackDownClick()
{
    const QList<QListWidgetItem*> selected = plUserTracks->selectedItems();
    const int row = selected.isEmpty() ? -1 : plUserTracks->row(selected.first());
    if (row >= 0 && row < plUserTracks->count() - 1)
        MoveTrack(row, row + 1);
}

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
    if (watched == plUserTracks && event->type() == QEvent::KeyPress)
        return plUserTracksKeyDown(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

bool TFormSettings::plUserTracksKeyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Delete || event->modifiers() != Qt::NoModifier)
        return false;
    if (aDeleteTrack->isEnabled())
        aDeleteTrackExecute();
    return true;
}

// ---- Volumes -------------------------------------------------------------------------------------

void TFormSettings::btMuteMusicClick()
{
    const bool off = btMuteMusic->isChecked() || btMuteAll->isChecked();
    lMusicVolume->setEnabled(!off);
    slMusic->setEnabled(!off);
    const bool silent = btMuteMusic->isChecked() || !btMuteMusic->isEnabled();
    Sounds().SetMusicVolume(silent ? 0.0f : static_cast<float>(slMusic->value() / 255.0));
}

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
    btMuteMusic->setEnabled(!btMuteAll->isChecked());
    btMuteMusicClick();
    btMuteSound->setEnabled(!btMuteAll->isChecked());
    btMuteSoundClick();
}

} // namespace oru
