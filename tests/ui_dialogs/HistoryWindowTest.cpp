/*
 * Tests the round history from stored rounds to what the user sees, finds, saves and copies, and
 * the settings that govern it. The fixture fills a history in the test's folder before any window
 * opens, so each window reads rounds that are already there. Tests then act by mouse and keyboard
 * and compare the widgets, the saved picture or the profile file with the stored values. The
 * rounds differ in chosen details, so a wrong row or a stale display shows up in the texts.
 */
#include "engine/RoundHistory.h"
#include "profile/IniFile.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_dialogs/DialogTest.h"
#include "ui/dialogs/FormHistory.h"
#include "ui/dialogs/FormSettings.h"
#include "ui/dialogs/HistoryOptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace oru;
using namespace oru::test;

namespace {

// A picture of two halves, so that its copy can be told from any other.
QImage TwoColourPicture()
{
    // The left half, x from 0 to 159, is red, and the right half, from 160 on, is blue. The save
    // test later reads one pixel from each half.
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    for (int y = 0; y < 240; ++y)
        for (int x = 160; x < 320; ++x)
            picture.setPixel(x, y, qRgb(30, 90, 200));
    return picture;
}

std::string PngBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Starts each test with three rounds of one room, a minute apart. The list shows the newest first,
// so row 0 is the round with i = 2 and row 2 the one with i = 0. Each round is a special case: i =
// 0 is a plain win, i = 1 has a winner who never voted, and i = 2 ends the game.
class HistoryWindow : public ::testing::Test, public TDialogTest {
protected:
    HistoryWindow()
    {
        Profile().StoreFolder = AppFolder();
        TRoundHistory history(AppFolder());
        // The picture is stored once, and the three rounds share the name that comes back.
        const std::string picture = history.StorePicture(PngBytes(TwoColourPicture()));
        for (int i = 0; i < 3; ++i) {
            THistoryRound r;
            r.RoomId = 3;
            r.Room = "Caption Corner";
            r.EndedAt = 1'790'000'000 + 60 * i;
            // For i = 2 this gives server round 12 and index 2, with the end at 1'790'000'120.
            r.ServerRound = 10 + i;
            r.RoundIndex = i;
            r.PictureUrl = "http://127.0.0.1/pictures/one.png";
            r.Picture = picture;
            r.Captions = { { "PixelBot", "Bot caption " + std::to_string(i), 1 },
                { "ann", "Ann's caption " + std::to_string(i), 2 } };
            r.Winner = "ann";
            r.WinnerCaption = "Ann's caption " + std::to_string(i);
            r.WinnerVoted = i != 1;
            r.EndedGame = i == 2;
            r.GameWinner = i == 2 ? "PixelBot" : "";
            r.FinalInstruction = i == 2 ? "Make it rhyme" : "";
            r.Player = "ann";
            // A zero result marks the test as failed. EXPECT is used because the ASSERT macros
            // return from the function, which a constructor does not allow.
            EXPECT_NE(history.Add(r, 1000), 0);
        }
    }

    // Waits until the window is exposed, so that the clicks, keys and focus changes that follow
    // meet a window that is really up.
    std::unique_ptr<TFormHistory> Open()
    {
        auto form = std::make_unique<TFormHistory>(nullptr, AppFolder(), nullptr);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    static void ClickRow(QListWidget* list, int row)
    {
        // Item rectangles are in the coordinates of the viewport, so the click must go to the
        // viewport and not to the list itself.
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    static std::vector<QString> Column(QTableWidget* grid, int column)
    {
        std::vector<QString> cells;
        // Needs an item in every cell of the column, as the text is read without a null check.
        for (int row = 0; row < grid->rowCount(); ++row)
            cells.push_back(grid->item(row, column)->text());
        return cells;
    }
};

} // namespace

TEST_F(HistoryWindow, ListsTheRoundsNewestFirstAndShowsTheChosenOneAsItsResultsWere)
{
    App();
    auto form = Open();
    ASSERT_EQ(form->lvRounds->count(), 3);
    // The stored index counts from 0 and the list from 1, so index 2 appears as "round 3".
    EXPECT_TRUE(form->lvRounds->item(0)->text().contains("round 3"))
        << form->lvRounds->item(0)->text().toStdString();
    EXPECT_TRUE(form->lvRounds->item(0)->text().contains("game end"));
    EXPECT_TRUE(form->lvRounds->item(2)->text().contains("round 1"));
    // The newest is shown first: the final instruction, the game's end, the captions with their votes.
    EXPECT_EQ(form->lInstruction->text(), "Make it rhyme");
    // The winner page's texts: the game winner, the winning caption and, as PixelBot did not write it,
    // its author.
    EXPECT_EQ(form->lWinner->text(), "PixelBot is the game winner, who receives a Token!");
    EXPECT_EQ(form->lWonCaption->text(), "Ann's caption 2");
    EXPECT_EQ(form->lCaptionBy->text(), "Caption by ann");
    EXPECT_FALSE(form->lCaptionBy->isHidden());
    EXPECT_EQ(Column(form->sgCaptions, 0), (std::vector<QString> { "Bot caption 2", "Ann's caption 2" }));
    EXPECT_EQ(Column(form->sgCaptions, 1), (std::vector<QString> { "PixelBot", "ann" }));
    EXPECT_EQ(Column(form->sgCaptions, 2), (std::vector<QString> { "1", "2" }));
    // Row 1 holds ann's winning caption and row 0 the bot's, so their backgrounds must differ.
    EXPECT_NE(form->sgCaptions->item(1, 0)->background(), form->sgCaptions->item(0, 0)->background())
        << "the winning caption is marked";
    ASSERT_FALSE(form->imPicture->pixmap().isNull());

    // Row 1 is the round whose winner did not vote. It also has no final instruction, so the line
    // filled by the round before must be hidden again.
    ClickRow(form->lvRounds, 1);
    EXPECT_EQ(Column(form->sgCaptions, 0), (std::vector<QString> { "Bot caption 1", "Ann's caption 1" }));
    EXPECT_TRUE(form->lInstruction->isHidden());
    EXPECT_EQ(form->lGameWinInfo->text(), "ann gets the votes but not the points. They never voted!");
    EXPECT_TRUE(form->lCaptionBy->isHidden()) << "no game ended in this round";
    form->lvRounds->setFocus();
    // Moving by keyboard must change the shown round just as a click does: Down goes from row 1 to
    // row 2, the oldest round.
    QTest::keyClick(form->lvRounds, Qt::Key_Down);
    EXPECT_EQ(Column(form->sgCaptions, 0), (std::vector<QString> { "Bot caption 0", "Ann's caption 0" }));
    EXPECT_EQ(form->lWinner->text(), "ann wins the round!");
    EXPECT_EQ(form->lWonCaption->text(), "Ann's caption 0");
}

TEST_F(HistoryWindow, TheFindLineKeepsTheMatchingRoundsAndReturnAnywhereSavesNothing)
{
    App();
    {
        // The block closes this history object before the window opens. The added round ends 880
        // seconds after the newest of the fixture, in another room and with no caption by
        // PixelBot.
        TRoundHistory history(AppFolder());
        THistoryRound other;
        other.RoomId = 4;
        other.Room = "Quiet Room";
        other.EndedAt = 1'790'001'000;
        other.ServerRound = 40;
        other.PictureUrl = "http://127.0.0.1/pictures/two.png";
        other.Captions = { { "zed", "100% cat", 3 } };
        other.Winner = "zed";
        other.WinnerCaption = "100% cat";
        other.WinnerVoted = true;
        other.Player = "ann";
        ASSERT_NE(history.Add(other, 1000), 0);
    }
    auto form = Open();
    ASSERT_EQ(form->lvRounds->count(), 4);
    EXPECT_EQ(QApplication::focusWidget(), form->lvRounds) << "the list has the focus at the start";
    // Return in the list picks no button: no file dialog opens, the window stays.
    const int dialogs = WhileAnswering(
        [&] { QTest::keyClick(form->lvRounds, Qt::Key_Return); }, [](QWidget* modal) { modal->close(); });
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(form->isVisible());

    // Tab walks through the window and does not stay in the captions' cells.
    form->sgCaptions->setFocus();
    QTest::keyClick(form->sgCaptions, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->btSavePicture);

    // Alt+F is the shortcut that takes the focus to the find line.
    QTest::keyClick(form.get(), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->eFind);
    // PixelBot wrote a caption in each of the fixture's three rounds and none in the added one, so
    // 3 of 4 remain.
    QTest::keyClicks(form->eFind, "PIXELbot");
    EXPECT_EQ(form->lvRounds->count(), 3) << "an author, in any case";
    form->eFind->clear();
    // Only the caption "100% cat" contains this text, so the added round is left alone.
    QTest::keyClicks(form->eFind, "% cat");
    ASSERT_EQ(form->lvRounds->count(), 1);
    EXPECT_TRUE(form->lvRounds->item(0)->text().contains("Quiet Room"));
    EXPECT_EQ(form->lWinner->text(), "zed wins the round!") << "the only match is shown";
    QTest::keyClick(form->eFind, Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    // The letter is added to what is already there, making "% catx", which no round contains.
    // Clearing the line afterwards must bring back all four rounds.
    QTest::keyClicks(form->eFind, "x");
    EXPECT_EQ(form->lvRounds->count(), 0);
    EXPECT_EQ(form->imPicture->text(), "No round matches");
    EXPECT_FALSE(form->btSavePicture->isEnabled());
    form->eFind->clear();
    EXPECT_EQ(form->lvRounds->count(), 4);
    QTest::keyClick(form->eFind, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible()) << "Esc closes the window";
}

TEST_F(HistoryWindow, SavePictureWritesThePictureWithTheWinningCaptionUnderItAndCopyGivesTheSame)
{
    App();
    auto form = Open();
    // Row 2 is the oldest round, whose winning caption is "Ann's caption 0".
    ClickRow(form->lvRounds, 2);
    const QString target = QString::fromStdString((Folder() / "card.png").string());
    // The click does not return while the file dialog is open, so the dialog is filled in from the
    // watcher's callback.
    const int answered = WhileAnswering([&] { QTest::mouseClick(form->btSavePicture, Qt::LeftButton); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, target);
            // A completion list that opens takes the Return: close it, put the name back, press Return.
            for (int i = 0; i < 50 && dialog->isVisible(); ++i) {
                QWidget* list = name->completer() ? name->completer()->popup() : nullptr;
                if (list && list->isVisible()) {
                    QTest::keyClick(list, Qt::Key_Escape);
                } else if (name->text() != target) {
                    name->selectAll();
                    QTest::keyClicks(name, target);
                } else {
                    QTest::keyClick(name, Qt::Key_Return);
                }
                QTest::qWait(20);
            }
        });
    EXPECT_EQ(answered, 1);
    const QImage saved(target);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), 320);
    // The picture alone is 240 high, so a height above 260 means that more than 20 rows were added
    // below it.
    EXPECT_GT(saved.height(), 240 + 20) << "a band for the caption and its author";
    // One point in each half shows that the picture was kept at its size and place.
    EXPECT_EQ(QColor(saved.pixel(40, 100)), QColor(200, 40, 40));
    EXPECT_EQ(QColor(saved.pixel(280, 100)), QColor(30, 90, 200));
    // Counts the pixels darker than grey 100 in the added band only. A blank light band would give
    // 0; drawn letters must give more than 50.
    int dark = 0;
    for (int y = 241; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            dark += qGray(saved.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50) << "the caption is drawn under the picture";

    QTest::mouseClick(form->btCopy, Qt::LeftButton);
    const QImage copied = QGuiApplication::clipboard()->image();
    // Both are brought to one pixel format first, since images that differ in format do not
    // compare equal even when they look the same.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), saved.convertToFormat(QImage::Format_RGB32));
}

TEST_F(HistoryWindow, AnEmptyOrMissingHistoryShowsNoRoundAndOffersNothingToSave)
{
    App();
    // A folder of its own, because the fixture has already put a history into the program folder.
    TTempFolder empty;
    TFormHistory form(nullptr, empty.Path().string(), nullptr);
    EXPECT_EQ(form.lvRounds->count(), 0);
    EXPECT_FALSE(form.btSavePicture->isEnabled());
    EXPECT_FALSE(form.btCopy->isEnabled());
    EXPECT_TRUE(form.CardImage().isNull());
    EXPECT_FALSE(std::filesystem::exists(empty / "history.db")) << "the window never creates the database";
}

TEST_F(HistoryWindow, TheOptionsAreSetOnTheTogetherPageAndKeptInTheirOwnKeys)
{
    App();
    const std::string ini = AppFolder() + ProfileFileName;
    // Saved before anything is changed, to show that a profile at its defaults writes no GAME
    // section.
    Profile().Save(ProfileFileName, false);
    EXPECT_EQ(ReadFile(ini).find("[GAME]"), std::string::npos) << "defaults are not written";

    TFormSettings form(nullptr, AppFolder());
    form.LoadFromProfile();
    auto* box = form.findChild<THistoryOptionsBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(form.tsTogether->isAncestorOf(box));
    EXPECT_TRUE(box->cbKeepHistory->isChecked());
    EXPECT_EQ(box->eHistorySize->value(), 1000);
    EXPECT_TRUE(box->cbShowStandings->isChecked());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Aims at the tick box near the left edge. The widget can be wider than its label, and a click
    // on the empty part would not toggle it.
    QTest::mouseClick(box->cbKeepHistory, Qt::LeftButton, {}, QPoint(6, box->cbKeepHistory->height() / 2));
    EXPECT_FALSE(box->eHistorySize->isEnabled());
    // Turning the history off has disabled the size field. It is enabled by hand so that a size
    // can be typed, showing that the size is stored even while the history is off.
    box->eHistorySize->setEnabled(true);
    // The selected 1000 is replaced by the typing; otherwise the digits would be added to it.
    box->eHistorySize->selectAll();
    QTest::keyClicks(box->eHistorySize, "250");
    QTest::keyClick(box->eHistorySize, Qt::Key_Tab);
    form.SaveToProfile();
    EXPECT_FALSE(Profile().Game.KeepRoundHistory);
    EXPECT_EQ(Profile().Game.RoundHistorySize, 250);
    EXPECT_TRUE(Profile().Game.ShowStandings);
    Profile().Save(ProfileFileName, false);
    const TIniFile file(ini);
    // The fallback "?" would show a missing key, so "0" and "250" must really stand in the file.
    // The standings option kept its default and therefore has no key at all.
    EXPECT_EQ(file.ReadString("GAME", "keep_round_history", "?"), "0");
    EXPECT_EQ(file.ReadString("GAME", "round_history_size", "?"), "250");
    EXPECT_FALSE(file.ValueExists("GAME", "show_standings"));

    // A second profile reads the file back, and its game options must equal those saved, including
    // the one that was left out of the file.
    TUserProfile again;
    again.StoreFolder = AppFolder();
    again.Load(ProfileFileName);
    EXPECT_EQ(again.Game, Profile().Game);
}
