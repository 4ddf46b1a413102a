// The game's standings and the round history, through the real windows and through oru-bot, against
// the real server with its bots.

#include "tests/e2e/Driver.h"
#include "tests/e2e/ServerProcess.h"

#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "engine/RoundHistory.h"
#include "profile/UserProfile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"
#include "ui/dialogs/FormHistory.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"
#include "ui/main/SkinButton.h"
#include "ui/views/CaptionsGrid.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace oru::test {
namespace {

// Two tests play against a real server process and then read the stored round back with a
// TRoundHistory of their own, so the files are checked as well as the screen. The first drives the
// client's windows inside RunClientWith; the second forks oru-bot and polls the store folder it
// was given. Both start their server from this setup, whose short phases let a round end within
// the waits.
TServerSetup QuickGames()
{
    TServerSetup setup;
    setup.PictureMs = 6000;
    setup.VotingMs = 4000;
    setup.EndingMs = 2000;
    return setup;
}

TEST(HistoryEndToEnd, AGuestsRoundIsKeptShownInTheHistoryWindowAndTheGamesStandingsAreInTheChat)
{
    // The server comes first because the client's home is built from its URL. An ASSERT that fails
    // inside the lambda leaves only the lambda, so the checks after RunClientWith still run.
    TServerProcess server(QuickGames());
    TClientHome home(server.Url("/hostsa.txt"));
    const int status = RunClientWith([&] {
        ASSERT_TRUE(WaitFor(WizardOnStep1));
        EnterAsGuest(QStringLiteral("Hana"));
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(QStringLiteral("Caption Corner"), 2));
        TFormMain& window = *FormMain;
        TGameView& game = *window.GameView;

        // The join can fall in the middle of a round. The three phases set above add up to 12 s,
        // so 40 s leaves time for the next picture phase.
        ASSERT_TRUE(WaitFor([&] { return game.pcCaptions->currentWidget() == game.tsEnterCaption; }, 40000));
        const QString caption = QStringLiteral("A caption the history keeps");
        ASSERT_TRUE(TypeInto(game.eCaption, caption));
        ASSERT_TRUE(Press(game.eCaption, Qt::Key_Return));
        TCaptionsGrid& grid = game.CaptionsGrid();
        QTableWidget* captions = grid.sgCaptions;
        // Two rows are needed so that there is a caption besides our own to vote for.
        ASSERT_TRUE(WaitFor([&] {
            return game.pcCaptions->currentWidget() == &grid && captions->isEnabled()
                && captions->rowCount() >= 2 && OruClient->CurrentRoom()->Phase() == gpVoting;
        })) << "no voting page";
        const int other = RowNotOf(captions, grid.CaptionCol(), caption);
        ASSERT_GE(other, 0);
        ASSERT_TRUE(Click(captions->viewport(), CellCentre(captions, other, grid.CaptionCol())));

        // Every game here is one round: its end brings the final standings into the chat.
        ASSERT_TRUE(WaitFor([&] { return ChatText().contains(QStringLiteral("Final standings: ")); }, 30000))
            << ChatText().toStdString();
        EXPECT_TRUE(ChatText().contains(QStringLiteral("Hana ")));
        // The standings in the chat do not prove that the round is stored, so the recorder's count
        // is awaited before the window is opened.
        ASSERT_TRUE(WaitFor([] { return OruClient->Recorder().StoredCount() >= 1; }, 20000));
        Shot("winner-and-standings");

        // The History window from its menu button: the round with our caption.
        ASSERT_TRUE(Click(window.btHistory));
        TFormHistory* history = nullptr;
        // The lookup is repeated in each poll because the window may not exist right after the
        // click. The pointer is used again after closing, so closing must hide the window and not
        // delete it.
        ASSERT_TRUE(WaitFor([&] {
            history = window.findChild<TFormHistory*>();
            return history && history->isVisible();
        }));
        ASSERT_GE(history->lvRounds->count(), 1);
        EXPECT_TRUE(history->lvRounds->item(0)->text().contains(QStringLiteral("Caption Corner")));
        bool found = false;
        for (int row = 0; row < history->sgCaptions->rowCount(); ++row)
            found = found || history->sgCaptions->item(row, 0)->text() == caption;
        EXPECT_TRUE(found) << "our caption is in the round's results";
        EXPECT_FALSE(history->imPicture->pixmap().isNull()) << "the round's picture was kept";
        Shot("history-window");
        ASSERT_TRUE(Click(history->btClose));
        ASSERT_TRUE(WaitFor([&] { return !history->isVisible(); }));
        // Ctrl+H brings it back from wherever the focus is in the game window; Esc closes it again.
        ASSERT_TRUE(Press(window.ChatView->eMessage, Qt::Key_H, Qt::ControlModifier));
        ASSERT_TRUE(WaitFor([&] { return history->isVisible(); }));
        ASSERT_TRUE(Press(history->lvRounds, Qt::Key_Escape));
        ASSERT_TRUE(WaitFor([&] { return !history->isVisible(); }));
        ASSERT_TRUE(Click(window.btQuit));
    });
    EXPECT_EQ(status, 0);

    // Read from the store folder after the client has ended, while home is still in scope.
    TRoundHistory kept(home.StoreFolder(), true);
    const auto rounds = kept.List();
    ASSERT_GE(rounds.size(), 1u) << server.LogText();
    const auto round = kept.Load(rounds.back().Id);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->Room, "Caption Corner");
    EXPECT_EQ(round->Player, "Hana");
    EXPECT_TRUE(round->EndedGame);
    EXPECT_GE(round->Captions.size(), 2u);
    EXPECT_TRUE(TRoundHistory::IsPictureName(round->Picture));
    // The round holds only the picture's file name; the folder comes from PicturePath.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(kept.PicturePath()) / round->Picture));
}

TEST(HistoryEndToEnd, OruBotKeepsAHistoryInTheStoreItIsGiven)
{
    TServerProcess server(QuickGames());
    TTempFolder store("oru-e2e-botstore-");
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const std::string address = "127.0.0.1:" + std::to_string(server.GamePort());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(input[0], 0);
        // If the child kept its copy of the write end, the bot would never see the end of its
        // input.
        close(input[1]);
        const std::string log = (store / "bot.log").string();
        freopen(log.c_str(), "w", stdout);
        // Appending keeps this second opening from emptying the log.
        freopen(log.c_str(), "a", stderr);
        execl(ORU_BOT_PROGRAM, ORU_BOT_PROGRAM, "--server", address.c_str(), "--store", store.Path().c_str(),
            "--guest", "Zed", "--room", "Caption Corner", "--play", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the destructors of the server and store
        // objects copied by fork.
        _exit(127);
    }
    close(input[0]);
    TRoundHistory history(store.Path().string(), true);
    // The result is asserted only after the bot has been ended and reaped, so a failure here
    // leaves no process behind.
    const bool kept = Eventually([&] { return history.Count() >= 1; }, 60000);
    close(input[1]); // the end of its input: the bot logs out and ends
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the bot still runs. After 15 s it is killed, and
    // WIFEXITED is then false, which fails the check below.
    if (!Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15000)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(kept) << ReadFile(store / "bot.log") << server.LogText();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(store / "bot.log");
    const auto round = history.Load(history.List().at(0).Id);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->Player, "Zed");
    EXPECT_EQ(round->Room, "Caption Corner");
    EXPECT_FALSE(round->Captions.empty());
}

} // namespace
} // namespace oru::test
