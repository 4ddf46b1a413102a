/*
 * Tests the settings dialog by filling a profile, opening the dialog on it, working the controls
 * and then looking at the controls, the sound volumes or the profile. Values enter the controls
 * through LoadFromProfile and return through SaveToProfile, which the tests call themselves, even
 * after a click on OK. The track cache, its scanned flag and the sound object outlive a single
 * dialog; the fixture clears the first two around each test. Many cases open a second dialog to
 * see what was really stored.
 */
#include "media/Sounds.h"
#include "tests/support/ModalAnswer.h"
#include "tests/ui/AccessibleNames.h"
#include "tests/ui_dialogs/DialogTest.h"
#include "ui/base/ActionButton.h"
#include "ui/dialogs/DialogLook.h"
#include "ui/dialogs/FormSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace oru;
using namespace oru::test;

namespace {

class Settings : public ::testing::Test, public TDialogTest {
protected:
    // The cache and the flag are globals. Left filled, they would let a test show tracks from
    // another test's folder without scanning its own, so they are cleared here and again in the
    // destructor.
    Settings()
    {
        TrackTreeCache.clear();
        TracksScanned = false;
    }
    ~Settings() override
    {
        TrackTreeCache.clear();
        TracksScanned = false;
    }

    // Set the wanted values in Profile() before calling this, as they are read into the controls
    // here. The caller owns the dialog, which is not shown yet; tests that need real mouse input,
    // focus or painting call show() themselves.
    std::unique_ptr<TFormSettings> Open()
    {
        auto form = std::make_unique<TFormSettings>(nullptr, AppFolder());
        form->LoadFromProfile();
        return form;
    }

    // Writes a package whose tracks hold three filler bytes each, which is enough because the
    // tests look at track names and never play them. The name may contain a subfolder, as in
    // "sub/more.dat".
    void WriteMusic(const std::string& name, const std::vector<std::string>& tracks)
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
        for (const std::string& track : tracks)
            entries.push_back({ track, { 1, 2, 3 } });
        WritePackage(Folder() / "music" / name, entries);
    }

    // Flattens the two levels of the tree into lines that can be compared at once: a package is
    // its name, with " +" if expanded, and its tracks follow with two spaces in front. An expanded
    // "tunes" with one track gives "tunes +", "  one.mod".
    static std::vector<std::string> Tree(QTreeWidget* tree)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = tree->topLevelItem(i);
            lines.push_back(node->text(0).toStdString() + (node->isExpanded() ? " +" : ""));
            for (int j = 0; j < node->childCount(); ++j)
                lines.push_back("  " + node->child(j)->text(0).toStdString());
        }
        return lines;
    }

    // Asks for the selection and not for the current row, because Qt keeps the two apart and a
    // list may have a current row with nothing selected. Gives -1 for no selection.
    static int SelectedRow(QListWidget* list)
    {
        const auto selected = list->selectedItems();
        return selected.isEmpty() ? -1 : list->row(selected.first());
    }
};

TEST_F(Settings, TracksAreReadWhenSoundIsShownThenComeFromTheCacheUntilRescan)
{
    WriteMusic("tunes.dat", { "one.mod", "two.mp3" });
    WriteMusic("sub/more.dat", { "three.xm" });
    // Packages appear without folder or extension, so "sub/more.dat" is listed as "more", after
    // the package from the top folder.
    const std::vector<std::string> scanned { "tunes +", "  one.mod", "  two.mp3", "more +", "  three.xm" };
    {
        auto form = Open();
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsFonts);
        // Opening the dialog and visiting another page must not read the packages; the tree stays
        // empty until the sound page is shown.
        EXPECT_EQ(form->tvTracks->topLevelItemCount(), 0);
        form->pcMain->setCurrentWidget(form->tsInterface);
        EXPECT_EQ(form->tvTracks->topLevelItemCount(), 0);
        form->pcMain->setCurrentWidget(form->tsSounds);
        EXPECT_EQ(Tree(form->tvTracks), scanned);
        EXPECT_TRUE(form->tvTracks->isVisibleTo(form.get()));
        form->pcMain->setCurrentWidget(form->tsFonts);
        form->pcMain->setCurrentWidget(form->tsSounds);
        EXPECT_EQ(Tree(form->tvTracks), scanned) << "showing the tab again rebuilds, it does not add";
    }
    // Unreadable now: a rebuild from the cache does not open it, a rescan does and stops there.
    std::filesystem::resize_file(Folder() / "music" / "tunes.dat", 1);
    // A new dialog with an empty tree. The names it shows below can only come from the cache, as
    // the cut file no longer holds them.
    auto form = Open();
    EXPECT_EQ(form->pcMain->currentWidget(), form->tsFonts);
    EXPECT_EQ(form->tvTracks->topLevelItemCount(), 0);
    form->pcMain->setCurrentWidget(form->tsSounds);
    EXPECT_EQ(Tree(form->tvTracks), scanned);
    form->aRefreshTracks->trigger();
    // The broken package keeps its node but has no children, hence no " +", and "more" is missing
    // because the scan ended before it. The cache is replaced too: one entry, without tracks.
    EXPECT_EQ(Tree(form->tvTracks), (std::vector<std::string> { "tunes" }));
    ASSERT_EQ(TrackTreeCache.size(), 1u);
    EXPECT_TRUE(TrackTreeCache[0].Tracks.empty());
}

struct TMuteCase {
    const char* Name;
    bool MuteMusic;
    bool MuteSound;
};
// GoogleTest finds this by argument type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const TMuteCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SettingsMute : public Settings, public ::testing::WithParamInterface<TMuteCase> { };

TEST_P(SettingsMute, MuteAllSilencesBothAndReleasingRestoresAllButOwnMutes)
{
    const TMuteCase& c = GetParam();
    // Stored volumes run from 0 to 255 and heard ones from 0 to 1: 204 / 255 = 0.8 and 102 / 255 =
    // 0.4. A mute makes the heard volume 0 whatever is stored.
    Profile().MusicVolume = 204;
    Profile().SoundVolume = 102;
    Profile().MuteMusic = c.MuteMusic;
    Profile().MuteSound = c.MuteSound;
    auto form = Open();
    // The profile's mutes already apply once the dialog has loaded, before any click.
    EXPECT_FLOAT_EQ(Sounds().MusicVolume(), c.MuteMusic ? 0.0f : 0.8f);
    EXPECT_FLOAT_EQ(Sounds().SfxVolume(), c.MuteSound ? 0.0f : 0.4f);

    form->btMuteAll->click();
    for (QWidget* w :
        std::initializer_list<QWidget*> { form->btMuteMusic, form->btMuteSound, form->slMusic, form->slSfx })
        EXPECT_FALSE(w->isEnabled()) << w->toolTip().toStdString();
    EXPECT_EQ(Sounds().MusicVolume(), 0.0f);
    EXPECT_EQ(Sounds().SfxVolume(), 0.0f);

    // The second click releases the common mute. Both mute buttons come back, but a slider comes
    // back only if its own mute is off: for "MusicMuted" the music slider stays disabled at volume
    // 0 while effects return to 0.4.
    form->btMuteAll->click();
    EXPECT_TRUE(form->btMuteMusic->isEnabled());
    EXPECT_TRUE(form->btMuteSound->isEnabled());
    EXPECT_EQ(form->slMusic->isEnabled(), !c.MuteMusic);
    EXPECT_EQ(form->slSfx->isEnabled(), !c.MuteSound);
    EXPECT_FLOAT_EQ(Sounds().MusicVolume(), c.MuteMusic ? 0.0f : 0.8f);
    EXPECT_FLOAT_EQ(Sounds().SfxVolume(), c.MuteSound ? 0.0f : 0.4f);
}

// The case name becomes part of the test name, where GoogleTest accepts no spaces, so keep Name to
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Volumes, SettingsMute,
    ::testing::Values(TMuteCase { "NoOwnMute", false, false }, TMuteCase { "MusicMuted", true, false },
        TMuteCase { "SfxMuted", false, true }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Settings, SlidersAreHeardAtOnceAndEveryCloseButOkRestoresTheStoredVolumes)
{
    // As heard volumes these are 255 / 255 = 1.0 and 51 / 255 = 0.2, the values each rejected
    // dialog has to bring back.
    Profile().MusicVolume = 255;
    Profile().SoundVolume = 51;
    const std::vector<std::pair<const char*, std::function<void(TFormSettings&)>>> closings {
        { "Cancel", [](TFormSettings& f) { f.btCancel->click(); } },
        { "Esc", [](TFormSettings& f) { QTest::keyClick(&f, Qt::Key_Escape); } },
        { "window close", [](TFormSettings& f) { f.close(); } },
    };
    // Each way of closing gets a fresh dialog. The profile is not saved in this loop, so each
    // round starts from 1.0 and 0.2 again.
    for (const auto& [how, close] : closings) {
        auto form = Open();
        form->show();
        // Music goes down to 102 / 255 = 0.4 and effects go up to 1.0, so restoring is tested in
        // both directions.
        form->slMusic->setValue(102);
        form->slSfx->setValue(255);
        EXPECT_FLOAT_EQ(Sounds().MusicVolume(), 0.4f) << how;
        EXPECT_FLOAT_EQ(Sounds().SfxVolume(), 1.0f) << how;
        close(*form);
        EXPECT_EQ(form->result(), QDialog::Rejected) << how;
        EXPECT_FLOAT_EQ(Sounds().MusicVolume(), 1.0f) << how;
        EXPECT_FLOAT_EQ(Sounds().SfxVolume(), 0.2f) << how;
        EXPECT_EQ(Profile().MusicVolume, 255);
    }
    auto form = Open();
    form->show();
    form->slMusic->setValue(102);
    form->btOK->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // OK keeps the volume that is being heard. The profile gets its 102 from the separate
    // SaveToProfile call that follows.
    EXPECT_FLOAT_EQ(Sounds().MusicVolume(), 0.4f);
    form->SaveToProfile();
    EXPECT_EQ(Profile().MusicVolume, 102);
}

TEST_F(Settings, PackageNodeIsNotAddedByDoubleClickButByItsMenuItem)
{
    WriteMusic("tunes.dat", { "one.mod", "two.mp3" });
    auto form = Open();
    form->show();
    form->pcMain->setCurrentWidget(form->tsSounds);
    QTreeWidgetItem* package = form->tvTracks->topLevelItem(0);
    QTreeWidgetItem* track = package->child(1);
    // Sends a click and then a double click to the viewport, because visualItemRect gives viewport
    // coordinates. The item must be visible: a child of a collapsed node has no rectangle to aim
    // at.
    const auto doubleClick = [&](QTreeWidgetItem* item) {
        const QRect rect = form->tvTracks->visualItemRect(item);
        QTest::mouseClick(form->tvTracks->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(form->tvTracks->viewport(), Qt::LeftButton, {}, rect.center());
    };

    doubleClick(package);
    EXPECT_TRUE(form->PlaylistTracks().empty());
    package->setExpanded(true);
    // The double click on the package may have folded it, which is Qt's usual response, so it is
    // expanded again before its child is clicked.
    doubleClick(track);
    EXPECT_EQ(form->PlaylistTracks(), (std::vector<std::string> { "two.mp3" }));
    EXPECT_EQ(form->pmiAddToList->text().toStdString(), "Add track \"two.mp3\" to playlist");

    // The menu item's text follows the current tree item, so making the package current turns the
    // same action from one track into the whole package.
    form->tvTracks->setCurrentItem(package);
    EXPECT_EQ(form->pmiAddToList->text().toStdString(), "Add all tracks from \"tunes\" to playlist");
    EXPECT_TRUE(form->btAddToPlaylist->isEnabled());
    form->pmiAddToList->trigger();
    // Tracks are appended in package order and duplicates are kept, so "two.mp3" is now there
    // twice.
    EXPECT_EQ(form->PlaylistTracks(), (std::vector<std::string> { "two.mp3", "one.mod", "two.mp3" }));
    // The number is part of the shown text only; PlaylistTracks gives the bare names.
    EXPECT_EQ(form->plUserTracks->item(2)->text().toStdString(), "3. two.mp3");
    form->SaveToProfile();
    EXPECT_EQ(Profile().Tracks, form->PlaylistTracks());
}

TEST_F(Settings, DeletingSelectsTheEntryThatMovedIntoPlaceAndNoneAfterTheLast)
{
    struct TCase {
        int Delete;
        std::vector<std::string> Left;
        int Selected;
    };
    // Deleting row 0 of a, b, c puts "b" in row 0 and selects it. Deleting row 2 leaves nothing to
    // move up, so the selection is empty and the delete action goes off.
    const TCase cases[] = { { 0, { "b", "c" }, 0 }, { 1, { "a", "c" }, 1 }, { 2, { "a", "b" }, -1 } };
    for (const TCase& c : cases) {
        Profile().Tracks = { "a", "b", "c" };
        auto form = Open();
        EXPECT_FALSE(form->aDeleteTrack->isEnabled());
        form->plUserTracks->setCurrentRow(c.Delete);
        EXPECT_TRUE(form->aDeleteTrack->isEnabled());
        // Enabled for row 0 as well: the button depends on there being a selection, and at the top
        // a click simply changes nothing.
        EXPECT_TRUE(form->btMoveTrackUp->isEnabled());
        QTest::keyClick(form->plUserTracks, Qt::Key_Delete);
        EXPECT_EQ(form->PlaylistTracks(), c.Left) << "deleting " << c.Delete;
        EXPECT_EQ(SelectedRow(form->plUserTracks), c.Selected) << "deleting " << c.Delete;
        EXPECT_EQ(form->aDeleteTrack->isEnabled(), c.Selected >= 0);
    }
}

TEST_F(Settings, MovingKeepsTheEntrySelectedAndStopsAtTheEnds)
{
    Profile().Tracks = { "a", "b", "c" };
    auto form = Open();
    form->plUserTracks->setCurrentRow(0);
    form->btMoveTrackUp->click();
    EXPECT_EQ(form->PlaylistTracks(), (std::vector<std::string> { "a", "b", "c" }));
    // Two steps take "a" from row 0 to row 2, by way of b, a, c. The third click finds it at the
    // end and must leave the order alone.
    form->btMoveTrackDown->click();
    form->btMoveTrackDown->click();
    form->btMoveTrackDown->click();
    EXPECT_EQ(form->PlaylistTracks(), (std::vector<std::string> { "b", "c", "a" }));
    EXPECT_EQ(SelectedRow(form->plUserTracks), 2);
    // The shown numbers are made anew after a move, so the entry that is now first reads 1.
    EXPECT_EQ(form->plUserTracks->item(0)->text().toStdString(), "1. b");
}

TEST_F(Settings, PlaylistConfirmationsChangeNothingOnNo)
{
    WriteMusic("tunes.dat", { "one.mod", "two.mp3" });
    Profile().Tracks = { "x.mp3" };
    auto form = Open();
    // Shows the sound page first, so the tracks are scanned before the default playlist is asked
    // for.
    form->pcMain->setCurrentWidget(form->tsSounds);
    struct TCase {
        QAction* Action;
        const char* Question;
        QMessageBox::StandardButton Answer;
        std::vector<std::string> After;
    };
    // The cases share one dialog and their order matters, as each starts from the list the one
    // before left: "x.mp3" survives both refusals, the default replaces it with the scanned
    // tracks, and the last case clears those.
    const TCase cases[] = {
        { form->aClearPlaylist, "Delete all tracks from playlist?", QMessageBox::No, { "x.mp3" } },
        { form->aDefaultPlaylist, "Restore playlist to an initial kind?", QMessageBox::No, { "x.mp3" } },
        { form->aDefaultPlaylist, "Restore playlist to an initial kind?", QMessageBox::Yes,
            { "one.mod", "two.mp3" } },
        { form->aClearPlaylist, "Delete all tracks from playlist?", QMessageBox::Yes, {} },
    };
    for (const TCase& c : cases) {
        QString asked;
        // The expected 1 is the number of message boxes answered, so an action that asks nothing
        // fails here.
        EXPECT_EQ(WhileAnswering([&] { c.Action->trigger(); }, Press(c.Answer, &asked)), 1);
        EXPECT_EQ(asked.toStdString(), c.Question);
        EXPECT_EQ(form->PlaylistTracks(), c.After) << c.Question;
    }
    EXPECT_FALSE(form->aClearPlaylist->isEnabled());
}

TEST_F(Settings, SkinIsFoundWithoutRegardToCaseAndDefaultStoresEmpty)
{
    WritePackage(Folder() / "skins" / "Classic.dat", {}, SkinPackageKey);
    WritePackage(Folder() / "skins" / "Midnight.dat", {}, SkinPackageKey);
    Profile().Skin = "mIDNIGHT";
    auto form = Open();
    // The two skin packages and the default entry in front of them.
    ASSERT_EQ(form->cbSkin->count(), 3);
    EXPECT_EQ(form->cbSkin->itemText(0).toStdString(), "<default>");
    EXPECT_EQ(form->cbSkin->currentText().toStdString(), "Midnight");
    form->SaveToProfile();
    // Saving writes the spelling of the package's file name, not the one the profile came with.
    EXPECT_EQ(Profile().Skin, "Midnight");
    form->cbSkin->setCurrentIndex(0);
    form->SaveToProfile();
    EXPECT_EQ(Profile().Skin, "");
}

TEST_F(Settings, SwatchTextIsBlackOrWhiteWhicheverReadsOnTheColour)
{
    // The rule by the brightest byte alone (white up to 130) put white on mid grey (3.9:1) and black on
    // purple (2.9:1).
    struct TCase {
        TColor Color;
        QColor Text;
        const char* Name;
    };
    // The low byte of a TColor is red and the high one blue, so 0x0000FF is Red and 0xFF8080 reads
    // "#8080FF". Gray shows the choice: its luminance is about 0.216, which gives black (0.216 +
    // 0.05) / 0.05 = 5.3 and white 1.05 / 0.266 = 3.9, so black wins.
    const TCase cases[] = { { 0x828282, Qt::black, "#828282" }, { 0x808080, Qt::black, "Gray" },
        { 0x82FF82, Qt::black, "#82FF82" }, { 0x800000, Qt::white, "Navy" }, { 0x0000FF, Qt::black, "Red" },
        { 0xFF8080, Qt::black, "#8080FF" }, { 0x9C009C, Qt::white, "#9C009C" },
        { 0x5A5A5A, Qt::white, "#5A5A5A" } };
    for (const TCase& c : cases) {
        Profile().ServerColor = c.Color;
        auto form = Open();
        const QPalette palette = form->tFontColorServer->palette();
        EXPECT_EQ(palette.color(QPalette::WindowText), c.Text) << c.Name;
        // Measured between the label's actual text and background, so a swatch painted in some
        // other colour cannot pass by its text alone.
        EXPECT_GE(ContrastRatio(palette.color(QPalette::WindowText), palette.color(QPalette::Window)),
            ReadableContrast)
            << c.Name;
        EXPECT_EQ(palette.color(QPalette::Window), ToQColor(c.Color)) << c.Name;
        EXPECT_EQ(form->tFontColorServer->text().toStdString(), c.Name);
    }
}

// The most frequent colour of a label's picture is its fill; the one that stands out most, its text.
double ShownContrast(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    // The mask drops the top byte, so pixels are counted by red, green and blue alone.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    const QRgb fill = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
        return a.second < b.second;
    })->first;
    // 1 is the ratio of a colour to itself, and the result for a picture of one colour. Smoothed
    // letter edges lie between fill and text, so the largest ratio comes from the pixels closest
    // to the full text colour.
    double best = 1;
    for (const auto& [rgb, count] : counts)
        best = std::max(best, ContrastRatio(QColor(rgb), QColor(fill)));
    return best;
}

TEST_F(Settings, ControlsDisabledByMuteAllLookDisabledAndStayLegible)
{
    // In the designed colours and in a dark skin's.
    for (const bool skin : { false, true }) {
        // The skin pass has to come second, because these colours stay in the profile. With red in
        // the low byte, 0x00403020 is a dark panel of red 0x20, green 0x30 and blue 0x40, and the
        // text colours are light.
        if (skin) {
            Profile().Skin = "Dark";
            Profile().PanelColor = 0x00403020;
            Profile().ContentColor = 0x00302418;
            Profile().TextColor = 0x00F0E9E6;
            Profile().Text2Color = 0x00CCB4A8;
        }
        auto form = Open();
        form->show();
        // Lets the pending show and layout events run before the label is grabbed.
        QApplication::processEvents();
        const double enabledLabel = ShownContrast(form->lMusicVolume);
        EXPECT_GE(enabledLabel, ReadableContrast) << skin;
        form->btMuteAll->click();
        ASSERT_FALSE(form->lMusicVolume->isEnabled());
        const double disabledLabel = ShownContrast(form->lMusicVolume);
        // Bounded on both sides: an enabled ratio of 12 would require less than 9 here, so the
        // label looks off, while the floor of 2 below keeps it legible.
        EXPECT_LT(disabledLabel, enabledLabel * 0.75) << skin;
        EXPECT_GE(disabledLabel, 2.0) << skin;
        for (QWidget* w : std::initializer_list<QWidget*> { form->btMuteMusic, form->btMuteSound }) {
            ASSERT_FALSE(w->isEnabled());
            const QPalette& palette = w->palette();
            // The buttons are compared through their palettes, not their pixels. Both text colours
            // are set against the same disabled face, so only the text makes the difference.
            const QColor enabled = palette.color(QPalette::Active, QPalette::ButtonText);
            const QColor disabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
            const QColor face = palette.color(QPalette::Disabled, QPalette::Button);
            EXPECT_LT(ContrastRatio(disabled, face), ContrastRatio(enabled, face) * 0.75) << skin;
            EXPECT_GE(ContrastRatio(disabled, face), 2.5) << skin;
        }
    }
}

TEST_F(Settings, EveryControlHasANameAndARoleForScreenReaders)
{
    auto form = Open();
    // The helper returns text and not a flag, so a failure prints what it found.
    EXPECT_EQ(UnnamedControlsText(form.get()), "");
}

TEST_F(Settings, ProfileValuesGoThroughTheControlsUnchanged)
{
    TUserProfile& p = Profile();
    p.ChatFont = { "Liberation Serif", 13, 0x123456, { TFontStyle::Bold, TFontStyle::Italic } };
    p.UsersListFont = { "Liberation Mono", 9, 0, {} };
    // Each colour has a value of its own, so two fields swapped on the way through the dialog
    // would show up.
    p.JoinLeaveColor = 1, p.PrivateToColor = 2, p.PrivateFromColor = 3, p.MeColor = 4;
    p.ServerColor = 5, p.ErrorsColor = 6, p.AwayColor = 7;
    p.MeItalic = false, p.HideTaskbar = true, p.AlwaysOnTop = true, p.IncludeTimeBeforeName = true;
    p.ShowConnectedTime = false, p.ShowSendButton = true, p.AutoHeightGameArea = false,
    p.AutoJumpCaret = true;
    // All is muted while the two own mutes differ, which checks that silencing leaves the stored
    // volumes and the separate mutes as they were.
    p.MusicVolume = 40, p.SoundVolume = 200, p.MuteMusic = true, p.MuteSound = false, p.MuteAll = true;
    p.Tracks = { "a.mp3", "b.mod" };
    // A copy, because p refers to the live profile that SaveToProfile overwrites; compared with
    // itself it would always match.
    const TUserProfile before = p;
    auto form = Open();
    EXPECT_EQ(form->eFontChat->text().toStdString(), "Liberation Serif");
    EXPECT_TRUE(form->eFontChat->font().italic());
    form->SaveToProfile();
    EXPECT_EQ(p.ChatFont, before.ChatFont);
    EXPECT_EQ(p.UsersListFont, before.UsersListFont);
    EXPECT_EQ(std::vector<TColor>({ p.JoinLeaveColor, p.PrivateToColor, p.PrivateFromColor, p.MeColor,
                  p.ServerColor, p.ErrorsColor, p.AwayColor }),
        std::vector<TColor>({ 1, 2, 3, 4, 5, 6, 7 }));
    // Gathered in one list so that one failure shows all the switches together; both lists must
    // keep the same order.
    EXPECT_EQ(std::vector<bool>({ p.MeItalic, p.HideTaskbar, p.AlwaysOnTop, p.IncludeTimeBeforeName,
                  p.ShowConnectedTime, p.ShowSendButton, p.AutoHeightGameArea, p.AutoJumpCaret, p.MuteMusic,
                  p.MuteSound, p.MuteAll }),
        std::vector<bool>({ false, true, true, true, false, true, false, true, true, false, true }));
    EXPECT_EQ(p.MusicVolume, 40);
    EXPECT_EQ(p.SoundVolume, 200);
    EXPECT_EQ(p.Tracks, before.Tracks);
}

TEST_F(Settings, OptInSwitchesAreOffUntilTickedAndOkStoresThem)
{
    // Pointers to members tie a checkbox to its profile field, so another switch needs just one
    // more row.
    const struct {
        const char* Name;
        QCheckBox* TFormSettings::*Box;
        bool TUserProfile::*Field;
    } switches[] = {
        { "Reduce motion", &TFormSettings::cbReduceMotion, &TUserProfile::ReduceMotion },
        { "Reconnect automatically", &TFormSettings::cbReconnect, &TUserProfile::ReconnectAutomatically },
    };
    TUserProfile& p = Profile();
    for (const auto& [name, box, field] : switches) {
        SCOPED_TRACE(name);
        auto form = Open();
        EXPECT_EQ((form.get()->*box)->text(), QString::fromUtf8(name));
        EXPECT_FALSE((form.get()->*box)->isChecked());
        (form.get()->*box)->click();
        form->SaveToProfile();
        EXPECT_TRUE(p.*field);
        // The second dialog has only the profile to read from, so a ticked box here proves that
        // the value was stored and loaded, not just left in the first dialog's control.
        auto again = Open();
        EXPECT_TRUE((again.get()->*box)->isChecked());
    }
}

} // namespace

namespace {

TEST_F(Settings, TogetherPageShowsTheDefaultsKeepsDependentOptionsApartAndOkStoresThem)
{
    TUserProfile& p = Profile();
    auto form = Open();
    ASSERT_EQ(form->pcMain->tabText(form->pcMain->indexOf(form->tsTogether)), QStringLiteral("Together"));
    form->pcMain->setCurrentWidget(form->tsTogether);
    // Shown because the steps below use mouse events, focus and a key press.
    form->show();
    for (QCheckBox* box :
        { form->cbAttention, form->cbDesktopNotifications, form->cbMentions, form->cbMentionSound })
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    EXPECT_EQ(form->tMentionColor->Color, TTogetherOptions::DefaultMentionColor);
    EXPECT_EQ(form->slMentionVolume->value(), 255);

    // Aims 6 pixels from the left edge at half height, where a checkbox has its box; the centre of
    // a wide checkbox could lie beside its text, where a click does nothing.
    auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); };
    // Notifications go with attention, the colour and the sound with mentions, the volume with the sound.
    click(form->cbAttention);
    EXPECT_FALSE(form->cbDesktopNotifications->isEnabled());
    // Mentions are still on here, so turning off their sound takes only the volume with it and
    // leaves the colour enabled.
    click(form->cbMentionSound);
    EXPECT_FALSE(form->slMentionVolume->isEnabled());
    EXPECT_TRUE(form->tMentionColor->isEnabled());
    click(form->cbMentions);
    EXPECT_FALSE(form->tMentionColor->isEnabled());
    EXPECT_FALSE(form->cbMentionSound->isEnabled());
    // Turning mentions on again does not tick the sound, which was cleared earlier, so it needs
    // its own click before the volume slider is enabled.
    click(form->cbMentions);
    click(form->cbMentionSound);
    EXPECT_TRUE(form->slMentionVolume->isEnabled());
    form->slMentionVolume->setFocus();
    // One page step is 16, which takes the slider from 255 to 239.
    QTest::keyClick(form->slMentionVolume, Qt::Key_PageDown);
    EXPECT_EQ(form->slMentionVolume->value(), 255 - 16);

    const QColor chosen(0xC0, 0xE8, 0xFF);
    // The colour dialog is modal and the click does not return until it closes, so the second
    // function picks the colour and accepts it meanwhile.
    EXPECT_TRUE(WhileModal<QColorDialog>([&] { click(form->tMentionColor); },
        [&](QColorDialog& colours) {
            colours.setCurrentColor(chosen);
            colours.accept();
        }));
    EXPECT_EQ(form->tMentionColor->Color, FromQColor(chosen));

    form->SaveToProfile();
    EXPECT_FALSE(p.Together.Attention);
    // A disabled box keeps its tick, and the tick is what gets saved, whether or not the option
    // has any effect now. Mentions and their sound were each clicked twice, so they end up on
    // again.
    EXPECT_TRUE(p.Together.DesktopNotifications) << "kept for when attention is on again";
    EXPECT_TRUE(p.Together.Mentions);
    EXPECT_TRUE(p.Together.MentionSound);
    EXPECT_EQ(p.Together.MentionVolume, 255 - 16);
    EXPECT_EQ(p.Together.MentionColor, FromQColor(chosen));
    auto again = Open();
    EXPECT_FALSE(again->cbAttention->isChecked());
    // The dependency has to hold after loading as well, not only in response to a click.
    EXPECT_FALSE(again->cbDesktopNotifications->isEnabled());
    EXPECT_EQ(again->tMentionColor->Color, FromQColor(chosen));
}

} // namespace
