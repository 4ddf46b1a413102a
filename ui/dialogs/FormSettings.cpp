/*
 * Builds the tabbed settings window around four pages and carries values between them and the
 * global UserProfile. The constructor creates the actions, has the page builders fill the tabs,
 * then sets starting states and colours through FormCreate. LoadFromProfile and SaveToProfile hand
 * the same profile object to the pages in turn, so edits stay in the dialog's controls and members
 * until saving. Leaving without OK puts the profile's volumes back.
 */
#include "ui/dialogs/FormSettings.h"

#include "media/Sounds.h"
#include "ui/base/ActionButton.h"
#include "ui/dialogs/DialogLook.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace oru {

TFormSettings* FormSettings = nullptr;

std::vector<tagFNode> TrackTreeCache;
bool TracksScanned = false;

TFormSettings::TFormSettings(QWidget* owner)
    : TFormSettings(owner, PackagesFolder())
{
}

// The controls are not loaded here: the caller runs LoadFromProfile on the finished dialog.
TFormSettings::TFormSettings(QWidget* owner, const std::string& appFolder)
    : QDialog(owner)
    , FAppFolder(appFolder)
{
    setWindowTitle("Customization settings");
    resize(517, 439);

    aOK = new QAction("OK", this);
    // Qt treats the main Enter key and the keypad one as different keys, so both are listed.
    aOK->setShortcuts({ QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    aCancel = new QAction("Cancel", this);
    aCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    aDeleteTrack = new QAction("Delete track from list", this);
    aClearPlaylist = new QAction("Clear playlist", this);
    aDefaultPlaylist = new QAction("default", this);
    aRefreshTracks = new QAction("Rescan", this);
    // A shortcut works only once its action belongs to a widget, hence these two are added to the
    // dialog itself.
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
    tsTogether = new QWidget;
    pcMain->addTab(tsFonts, "Fonts");
    pcMain->addTab(tsInterface, "Interface");
    pcMain->addTab(tsSounds, "Sound");
    pcMain->addTab(tsTogether, "Together");
    BuildFontsTab();
    BuildInterfaceTab();
    BuildSoundsTab();
    BuildTogetherTab();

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

    // Needs the finished pages: it touches their controls, and PaintSkin walks the FGroups list
    // that the page builders fill.
    FormCreate();
    // Connected last because adding the first tab already emits currentChanged, which would run
    // pcMainChange before the pages have their controls.
    connect(pcMain, &QTabWidget::currentChanged, this, &TFormSettings::pcMainChange);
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
    for (QWidget* page : { tsFonts, tsInterface, tsSounds, tsTogether })
        SetBackground(page, c.Panel);
    for (QWidget* content :
        std::initializer_list<QWidget*> { eFontChat, eFontUserslist, tvTracks, plUserTracks, cbSkin })
        SetBackground(content, c.Content);
    SetBackground(lScanning, c.Content);
    // Titles get Text2 and the direct children are set to Text afterwards. Colour swatches are
    // among those children, so ShowColorSwatch has to run later to give them their own text
    // colour.
    for (QGroupBox* group : FGroups) {
        SetBackground(group, c.Panel);
        SetTextColour(group, c.Text2);
        for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            SetTextColour(child, c.Text);
    }
    // One text colour serves both tab states, so it is fitted first to Content (unselected) and
    // then to Panel (selected). The border is the panel with its brightness divided by 1.4: a grey
    // of 210 gives 150.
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
    LoadFontsPage(p);
    LoadInterfacePage(p);
    LoadSoundsPage(p);
    LoadTogetherPage(p);
}

void TFormSettings::SaveToProfile()
{
    TUserProfile& p = *UserProfile;
    SaveFontsPage(p);
    SaveInterfacePage(p);
    SaveSoundsPage(p);
    SaveTogetherPage(p);
}

// OK, Cancel and closing the window all end here. Volume changes are heard while the dialog is
// open, but the profile still holds the old values, so applying it again undoes them.
void TFormSettings::done(int result)
{
    if (result != QDialog::Accepted)
        UserProfile->ApplyVolumes(Sounds());
    QDialog::done(result);
}

} // namespace oru
