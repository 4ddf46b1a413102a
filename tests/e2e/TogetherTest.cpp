// Playing together against the real server with its bots, through the real windows: the game window
// in the background asks for attention and notifies (on a session bus of the test's own with a
// recording notification service) when the writing and the voting open and when another player
// names the user, counts the mention in its title, and the find bar walks the chat.

#include "tests/e2e/Driver.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/support/SessionBus.h"

#include "engine/OruClient.h"
#include "profile/UserProfile.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/Startup.h"
#include "ui/main/Attention.h"
#include "ui/main/FormMain.h"
#include "ui/views/ChatFind.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <cstdlib>
#include <memory>

namespace oru::test {
namespace {

class Together : public ::testing::Test {
protected:
    static TServerSetup ServerSetup()
    {
        TServerSetup setup;
        // Short rounds: the test waits for one writing phase and one voting in the background.
        setup.PictureMs = 3000;
        setup.VotingMs = 2000;
        setup.CaptionsMs = 1000;
        setup.EndingMs = 1500;
        return setup;
    }
    void SetUp() override
    {
        ASSERT_FALSE(FBus.Address().isEmpty()) << "dbus-daemon did not start";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", FBus.Address().toLocal8Bit().constData(), 1);
        FRecorder = std::make_unique<TNotificationRecorder>(FBus.Address());
        ASSERT_TRUE(FRecorder->Registered());
    }
    void TearDown() override
    {
        if (FBen.state() != QProcess::NotRunning) {
            FBen.write("!quit\n");
            if (!FBen.waitForFinished(5000))
                FBen.kill();
            FBen.waitForFinished(5000);
        }
        FRecorder.reset();
    }
    // A second player: oru-bot as a guest in the room, typing what the test gives it.
    void StartBen()
    {
        FBen.setProgram(QStringLiteral(ORU_BOT_PROGRAM));
        FBen.setArguments(
            { QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(FServer.GamePort()),
                QStringLiteral("--guest"), QStringLiteral("Ben"), QStringLiteral("--room"),
                QStringLiteral("Caption Corner"), QStringLiteral("--script") });
        FBen.start();
        ASSERT_TRUE(WaitFor([&] {
            FBenOutput += FBen.readAllStandardOutput();
            return FBenOutput.contains("\"event\":\"RoomJoined\"");
        })) << FBenOutput.toStdString();
    }
    void BenSays(const QString& line)
    {
        FBen.write((line + "\n").toUtf8());
        ASSERT_TRUE(WaitFor([&] { return ChatText().contains(line); })) << line.toStdString();
    }
    static bool Activate(QWidget* window)
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
    std::vector<TNotifyCall> CallsTitled(const QString& summary) const
    {
        std::vector<TNotifyCall> found;
        for (const TNotifyCall& call : FRecorder->Calls)
            if (call.Summary == summary)
                found.push_back(call);
        return found;
    }

    TServerProcess FServer { ServerSetup() };
    TClientHome FHome { FServer.Url("/hostsa.txt") };
    TSessionBus FBus;
    std::unique_ptr<TNotificationRecorder> FRecorder;
    QProcess FBen;
    QString FBenOutput;
};

TEST_F(Together, InTheBackgroundTheRoundAndAMentionCallTheUserAndTheFindBarWalksTheChat)
{
    const int status = RunClientWith([&] {
        ASSERT_TRUE(WaitFor(WizardOnStep1)) << FormLogon->lStep0Info->text().toStdString();
        ASSERT_NO_FATAL_FAILURE(EnterAsGuest(QStringLiteral("Ann")));
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(QStringLiteral("Caption Corner"), 2));
        ASSERT_NO_FATAL_FAILURE(StartBen());
        TFormMain& window = *FormMain;
        ASSERT_TRUE(Activate(&window));
        const QString title = window.windowTitle();

        // Another program in front: the round calls, the voting replaces the writing's notification.
        QWidget other;
        other.resize(300, 200);
        other.show();
        ASSERT_TRUE(Activate(&other));
        // The window may have gone to the background in any phase: the round's first writing phase
        // seen from there, and the voting after it.
        auto after = [&](const QString& summary, size_t from) {
            for (size_t i = from; i < FRecorder->Calls.size(); ++i)
                if (FRecorder->Calls[i].Summary == summary)
                    return i;
            return FRecorder->Calls.size();
        };
        const auto writingAt = [&] { return after(QStringLiteral("Write your caption"), 0); };
        ASSERT_TRUE(WaitFor([&] { return writingAt() < FRecorder->Calls.size(); }, 30000));
        const size_t w = writingAt();
        ASSERT_TRUE(WaitFor(
            [&] { return after(QStringLiteral("Time to vote"), w) < FRecorder->Calls.size(); }, 30000));
        const TNotifyCall writing = FRecorder->Calls[w];
        const TNotifyCall voting = FRecorder->Calls[after(QStringLiteral("Time to vote"), w)];
        EXPECT_EQ(writing.Body, QStringLiteral("A new picture in Caption Corner"));
        EXPECT_EQ(voting.Body, QStringLiteral("The captions of Caption Corner are in"));
        EXPECT_EQ(voting.ReplacesId, writing.Id);
        EXPECT_EQ(writing.AppIcon, QStringLiteral("wimblo"));

        BenSays(QStringLiteral("nice one, ann!"));
        ASSERT_TRUE(WaitFor([&] { return !CallsTitled(QStringLiteral("Ben mentioned you")).empty(); }));
        EXPECT_EQ(
            CallsTitled(QStringLiteral("Ben mentioned you")).front().Body, QStringLiteral("nice one, ann!"));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("(1) ") + title);
        EXPECT_GE(window.Attention->Alerts(), 3);
        Shot("mention-in-the-background");

        // In front again: the count goes; Ctrl+F finds both lines, F3 walks them, Esc gives the line
        // back.
        ASSERT_TRUE(Activate(&window));
        EXPECT_EQ(window.windowTitle(), title);
        const size_t calls = FRecorder->Calls.size();
        BenSays(QStringLiteral("ann, it is your turn"));
        EXPECT_EQ(window.windowTitle(), title);
        TChatView& chat = *window.ChatView;
        ASSERT_TRUE(Click(chat.eMessage));
        ASSERT_TRUE(Press(chat.eMessage, Qt::Key_F, Qt::ControlModifier));
        TChatFind& find = *chat.ChatFind;
        ASSERT_TRUE(find.isVisible());
        ASSERT_TRUE(find.eFind->hasFocus());
        QTest::keyClicks(find.eFind, QStringLiteral("ANN"));
        ASSERT_GE(find.Matches().size(), 2u);
        const int first = find.Current();
        ASSERT_TRUE(Press(find.eFind, Qt::Key_F3));
        EXPECT_NE(find.Current(), first);
        ASSERT_TRUE(Press(find.eFind, Qt::Key_F3, Qt::ShiftModifier));
        EXPECT_EQ(find.Current(), first);
        Shot("find-bar");
        ASSERT_TRUE(Press(find.eFind, Qt::Key_Escape));
        EXPECT_FALSE(find.isVisible());
        EXPECT_TRUE(chat.eMessage->hasFocus());
        EXPECT_EQ(FRecorder->Calls.size(), calls) << "nothing notifies while the window is active";
        window.aExit->trigger();
    });
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace oru::test
