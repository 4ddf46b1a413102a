// What the client costs while it is used, for the README: resident memory in the lobby and in a game,
// and processor time while a game plays with music. Not part of the suite (its figures are read by
// people, not checked); scripts/measure runs it.

#include "tests/e2e/Driver.h"
#include "tests/e2e/ServerProcess.h"

#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "media/Sounds.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"
#include "ui/main/SkinButton.h"
#include "ui/views/CaptionsGrid.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace oru::test {
namespace {

// VmRSS or VmHWM of this process in KiB.
long StatusKiB(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return -1;
}

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Report(const std::string& name, double value, const char* unit)
{
    std::printf("measure: %s = %.1f %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

// Plays like a person for the given time: a caption in every picture phase, a vote in every voting
// phase for somebody else's caption.
void PlayFor(int ms)
{
    TGameView& game = *FormMain->GameView;
    TCaptionsGrid& grid = game.CaptionsGrid();
    int captionRound = -1;
    int voteRound = -1;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        const TOruClientRoom* room = OruClient->CurrentRoom();
        if (room && room->Phase() == gpPicture && captionRound != room->RoundId()
            && game.pcCaptions->currentWidget() == game.tsEnterCaption && game.eCaption->isEnabled()) {
            captionRound = room->RoundId();
            TypeInto(game.eCaption, QStringLiteral("A caption typed at a human pace, more or less"));
            Press(game.eCaption, Qt::Key_Return);
        }
        QTableWidget* captions = grid.sgCaptions;
        if (room && room->Phase() == gpVoting && voteRound != room->RoundId()
            && game.pcCaptions->currentWidget() == &grid && captions->isEnabled()
            && captions->rowCount() >= 2) {
            voteRound = room->RoundId();
            for (int row = 0; row < captions->rowCount(); ++row) {
                const QTableWidgetItem* item = captions->item(row, grid.CaptionCol());
                if (item && !item->text().startsWith(QStringLiteral("A caption typed"))) {
                    Click(captions->viewport(), captions->visualItemRect(item).center());
                    break;
                }
            }
        }
        Pause(100);
    }
}

TEST(Measure, DISABLED_MemoryAndProcessorInTheLobbyAndInAGameWithMusic)
{
    TServerSetup setup;
    setup.Bots = 3;
    setup.PictureMs = 12000;
    setup.VotingMs = 8000;
    setup.RoundsPerGame = 3;
    TServerProcess server(setup);
    TClientHome home(server.Url("/hostsa.txt"));
    const int seconds
        = std::getenv("ORU_MEASURE_SECONDS") ? std::atoi(std::getenv("ORU_MEASURE_SECONDS")) : 60;

    const int status = RunClientWith([&] {
        ASSERT_TRUE(WaitFor([] {
            return FormLogon && LogonWindowActive && FormLogon->ServerFound()
                && FormLogon->pcSteps->currentWidget() == FormLogon->tsStep1;
        }));
        TypeInto(FormLogon->cbUserName, QStringLiteral("Meter"));
        Click(FormLogon->btTrial);
        ASSERT_TRUE(
            WaitFor([] { return FormMain || FormLogon->pcSteps->currentWidget() == FormLogon->tsStep2; }));
        if (!FormMain)
            Click(FormLogon->btNextCancel);
        ASSERT_TRUE(WaitFor([] { return FormMain && FormMain->LobbyShowing(); }));
        QTableWidget* rooms = FormMain->LobbyView->lvRooms;
        ASSERT_TRUE(WaitFor([&] { return rooms->rowCount() == 1; }));

        // The lobby, settled.
        Pause(5000);
        Report("lobby resident memory", StatusKiB("VmRSS") / 1024.0, "MiB");
        EXPECT_TRUE(Sounds().IsMusicPlaying());

        Click(rooms->viewport(), rooms->visualItemRect(rooms->item(0, TLobbyView::colName)).center());
        Click(FormMain->btNext);
        ASSERT_TRUE(WaitFor([] { return FormMain->pcDesignTabs->currentWidget() == FormMain->tsRoom; }));
        // One round to warm up (pictures downloaded, cues loaded), then the measured stretch.
        PlayFor(15000);
        const double cpuBefore = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        long peak = 0;
        for (int elapsed = 0; elapsed < seconds * 1000; elapsed += 5000) {
            PlayFor(5000);
            const long resident = StatusKiB("VmRSS");
            peak = std::max(peak, resident);
            // One line a minute, so that a long run shows whether memory keeps growing in play.
            if ((elapsed + 5000) % 60000 == 0)
                Report("game resident memory at minute " + std::to_string((elapsed + 5000) / 60000),
                    resident / 1024.0, "MiB");
        }
        const double cpu = CpuSeconds() - cpuBefore;
        EXPECT_TRUE(Sounds().IsMusicPlaying());
        Report("game resident memory (largest sample)", peak / 1024.0, "MiB");
        Report("game resident memory high-water mark", StatusKiB("VmHWM") / 1024.0, "MiB");
        Report("processor while playing with music",
            100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0), "% of one core");
        Report("measured stretch", static_cast<double>(wall.elapsed()) / 1000.0, "s");
        Click(FormMain->btQuit);
    });
    EXPECT_EQ(status, 0) << server.LogText();
}

} // namespace
} // namespace oru::test
