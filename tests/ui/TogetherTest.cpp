// Playing together through the real game window against the reference server: the find bar of the
// chat, mentions of the player's name, and what the window does while it is in the background
// (attention, desktop notifications on a session bus of the test's own, the count in the title).
#include "tests/support/SessionBus.h"
#include "tests/ui/HostedWindow.h"

#include "media/Sounds.h"
#include "profile/UserProfile.h"
#include "ui/base/Look.h"
#include "ui/base/Text.h"
#include "ui/main/Attention.h"
#include "ui/main/DesktopNotifier.h"
#include "ui/views/ChatFind.h"
#include "ui/views/LobbyView.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace oru::test {

namespace {

class Together : public HostedWindow {
protected:
    // The bus must be known before the client first asks for it.
    void StartBus(const QString& address)
    {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit().constData(), 1);
    }
    void SetUp() override
    {
        FBus = std::make_unique<TSessionBus>();
        ASSERT_FALSE(FBus->Address().isEmpty()) << "dbus-daemon did not start";
        StartBus(FBus->Address());
        FRecorder = std::make_unique<TNotificationRecorder>(FBus->Address());
        ASSERT_TRUE(FRecorder->Registered());
        StartWindow();
    }
    void StartWindow()
    {
        HostedWindow::SetUp();
        if (HasFatalFailure())
            return;
        Activate(FormMain);
        ASSERT_TRUE(WaitFor([] { return FormMain->lLocationInfo->text() == QStringLiteral("Lobby"); }));
        LogOnBen();
        ASSERT_TRUE(WaitFor([] { return FormMain->ChatView->lvUsers->rowCount() == 2; }));
        FTitle = FormMain->windowTitle();
    }
    void TearDown() override
    {
        FOther.reset();
        HostedWindow::TearDown();
        FRecorder.reset();
        FBus.reset();
    }
    static void Activate(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Another program's window takes the activation: the game window is in the background.
    void ToBackground()
    {
        if (!FOther) {
            FOther = std::make_unique<QWidget>();
            FOther->resize(200, 100);
        }
        FOther->show();
        Activate(FOther.get());
        ASSERT_FALSE(FormMain->isActiveWindow());
    }
    void BenSays(const std::string& text)
    {
        FBen.ParseInput(text, FBen.CurrentRoomId());
        // A private line shows its text, an action its words after the sender's name.
        std::string shown = text;
        if (text.rfind("/msg ", 0) == 0)
            shown = text.substr(text.find(' ', 5) + 1);
        else if (text.rfind("/me ", 0) == 0)
            shown = text.substr(4);
        ASSERT_TRUE(WaitFor([&] { return ChatText().contains(ToQ(shown)); })) << text;
    }
    // The log's line that holds text, and the band behind it (invalid for none).
    static QColor Band(const QString& text)
    {
        for (QTextBlock b = FormMain->ChatView->mMessages->document()->begin(); b.isValid(); b = b.next())
            if (b.text().contains(text))
                return b.blockFormat().hasProperty(QTextFormat::BackgroundBrush)
                    ? b.blockFormat().background().color()
                    : QColor();
        ADD_FAILURE() << "no line " << text.toStdString();
        return {};
    }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(FormMain->windowHandle(), key, modifiers);
    }
    bool NotificationsSettled() const
    {
        return WaitFor([] { return SessionNotifier().Pending() == 0; });
    }

    std::unique_ptr<TSessionBus> FBus;
    std::unique_ptr<TNotificationRecorder> FRecorder;
    std::unique_ptr<QWidget> FOther;
    QString FTitle;
};

TEST_F(Together, InTheBackgroundAMentionIsHighlightedCountedInTheTitleAndNotified)
{
    TAttention& attention = *FormMain->Attention;
    const QColor band = ToQColor(TTogetherOptions::DefaultMentionColor);
    ToBackground();

    // A whole word in any case is a mention; a longer word is not, nor is the player's own line.
    BenSays("hi ann, ready?");
    EXPECT_EQ(Band("hi ann, ready?"), band);
    ASSERT_TRUE(WaitFor([] { return FormMain->windowTitle().startsWith(QStringLiteral("(1) ")); }));
    EXPECT_EQ(FormMain->windowTitle(), QStringLiteral("(1) ") + FTitle);
    BenSays("Annabel says hello");
    EXPECT_FALSE(Band("Annabel says hello").isValid());
    FormMain->ChatView->eMessage->setText(QStringLiteral("Ann here"));
    FormMain->ChatView->aSendMessage->trigger();
    ASSERT_TRUE(WaitFor([] { return ChatText().contains(QStringLiteral("<Ann> Ann here")); }));
    EXPECT_FALSE(Band("<Ann> Ann here").isValid());
    BenSays("/me waves at ANN");
    EXPECT_EQ(Band("waves at ANN"), band);
    EXPECT_EQ(FormMain->windowTitle(), QStringLiteral("(2) ") + FTitle);
    EXPECT_EQ(attention.Mentions(), 2);
    EXPECT_NE(Sounds().FindSound(TAttention::MentionCue), nullptr) << "the cue was played";

    // A private line is a notification of its own kind; a second mention replaces the first.
    BenSays("/msg Ann psst");
    ASSERT_TRUE(NotificationsSettled());
    ASSERT_TRUE(WaitFor([this] { return FRecorder->Calls.size() == 3; }));
    const TNotifyCall& first = FRecorder->Calls[0];
    EXPECT_EQ(first.AppName, QStringLiteral("Wimblo"));
    EXPECT_EQ(first.AppIcon, QStringLiteral("wimblo"));
    EXPECT_EQ(first.Summary, QStringLiteral("Ben mentioned you"));
    EXPECT_EQ(first.Body, QStringLiteral("hi ann, ready?"));
    EXPECT_EQ(first.ReplacesId, 0u);
    EXPECT_EQ(first.ImageWidth, 64);
    EXPECT_EQ(first.ImageHeight, 64);
    const TNotifyCall& second = FRecorder->Calls[1];
    EXPECT_EQ(second.Body, QStringLiteral("* Ben waves at ANN"));
    EXPECT_EQ(second.ReplacesId, first.Id);
    const TNotifyCall& privateLine = FRecorder->Calls[2];
    EXPECT_EQ(privateLine.Summary, QStringLiteral("Private message from Ben"));
    EXPECT_EQ(privateLine.Body, QStringLiteral("psst"));
    EXPECT_EQ(privateLine.ReplacesId, 0u);
    EXPECT_EQ(attention.Alerts(), 3);

    // Back in front: the count goes; a mention is still drawn, but nothing calls for attention.
    Activate(FormMain);
    EXPECT_EQ(FormMain->windowTitle(), FTitle);
    BenSays("ann, your turn");
    EXPECT_EQ(Band("ann, your turn"), band);
    EXPECT_EQ(FormMain->windowTitle(), FTitle);
    EXPECT_EQ(attention.Alerts(), 3);
    EXPECT_EQ(attention.Mentions(), 0);
    QTest::qWait(0);
    EXPECT_TRUE(NotificationsSettled());
    EXPECT_EQ(FRecorder->Calls.size(), 3u);
}

TEST_F(Together, TheTitleTheWindowSetsWhileInTheBackgroundKeepsTheCount)
{
    ToBackground();
    BenSays("Ann: look");
    FormMain->UpdateTitle();
    EXPECT_EQ(FormMain->windowTitle(), QStringLiteral("(1) ") + FTitle);
    Activate(FormMain);
    EXPECT_EQ(FormMain->windowTitle(), FTitle);
}

TEST_F(Together, SwitchedOffTheWindowBehavesAsBefore)
{
    TTogetherOptions& options = UserProfile->Together;
    options.Attention = false;
    options.Mentions = false;
    ToBackground();
    BenSays("hi Ann");
    BenSays("/msg Ann psst");
    EXPECT_FALSE(Band("hi Ann").isValid());
    EXPECT_EQ(FormMain->windowTitle(), FTitle);
    EXPECT_EQ(FormMain->Attention->Alerts(), 0);
    EXPECT_EQ(Sounds().FindSound(TAttention::MentionCue), nullptr);

    // Attention without desktop notifications: the task bar only.
    options.Attention = true;
    options.DesktopNotifications = false;
    options.Mentions = true;
    options.MentionSound = false;
    BenSays("Ann?");
    EXPECT_EQ(FormMain->Attention->Alerts(), 1);
    EXPECT_EQ(FormMain->windowTitle(), QStringLiteral("(1) ") + FTitle);
    EXPECT_EQ(Sounds().FindSound(TAttention::MentionCue), nullptr);
    QTest::qWait(0);
    EXPECT_TRUE(FRecorder->Calls.empty());
}

// No bus at all: one line in the log, the game goes on and the task bar still asks.
class TogetherWithoutBus : public Together {
protected:
    void SetUp() override
    {
        StartBus(QStringLiteral("unix:path=/nonexistent/wimblo-test-bus"));
        FPrevious = qInstallMessageHandler(&Record);
        StartWindow();
    }
    void TearDown() override
    {
        qInstallMessageHandler(FPrevious);
        Together::TearDown();
    }
    static void Record(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (text.contains(QStringLiteral("desktop notification")))
            Lines.push_back(text);
    }
    static inline std::vector<QString> Lines;
    QtMessageHandler FPrevious = nullptr;
};

TEST_F(TogetherWithoutBus, SaysSoOnceAndPlaysOn)
{
    ToBackground();
    BenSays("Ann one");
    BenSays("/msg Ann two");
    BenSays("Ann three");
    EXPECT_EQ(Lines.size(), 1u);
    EXPECT_TRUE(Lines.front().contains(QStringLiteral("no session bus"))) << Lines.front().toStdString();
    EXPECT_EQ(FormMain->Attention->Alerts(), 3);
    EXPECT_EQ(FormMain->windowTitle(), QStringLiteral("(2) ") + FTitle);
}

TEST_F(Together, CtrlFFindsEveryMatchF3AndShiftF3WalkThemEscGivesTheLineBack)
{
    TChatView& chat = *FormMain->ChatView;
    TChatFind& find = *chat.ChatFind;
    QTextBrowser* log = chat.mMessages;
    for (const char* line : { "first round tonight", "no match here", "ROUND two", "last Round" })
        BenSays(line);
    QTest::mouseClick(FormMain->windowHandle(), Qt::LeftButton, {},
        chat.eMessage->mapTo(FormMain, chat.eMessage->rect().center()));
    QTest::keyClicks(chat.eMessage, QStringLiteral("draft"));
    ASSERT_TRUE(chat.eMessage->hasFocus());
    EXPECT_FALSE(find.isVisible());
    // Closed, the bar is out of the way: Tab goes from the message line to the rooms list as always.
    Press(Qt::Key_Tab);
    EXPECT_TRUE(FormMain->LobbyView->lvRooms->hasFocus());
    Press(Qt::Key_Tab);
    ASSERT_TRUE(chat.eMessage->hasFocus());

    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(find.isVisible());
    ASSERT_TRUE(find.eFind->hasFocus());
    QTest::keyClicks(find.eFind, QStringLiteral("round"));
    ASSERT_EQ(find.Matches().size(), 3u);
    EXPECT_EQ(log->extraSelections().size(), 3);
    EXPECT_EQ(find.lFindCount->text(), QStringLiteral("1 of 3"));
    auto currentText = [&] { return find.Matches()[static_cast<size_t>(find.Current())].block().text(); };
    EXPECT_TRUE(currentText().contains(QStringLiteral("first round")));
    // The current match stands out from the others, and both read.
    const TChatFind::TMatchLook current = find.MatchLook(true);
    const TChatFind::TMatchLook other = find.MatchLook(false);
    EXPECT_NE(current.Background, other.Background);
    EXPECT_GE(ContrastRatio(current.Text, current.Background), ReadableContrast);
    EXPECT_GE(ContrastRatio(other.Text, other.Background), ReadableContrast);

    struct TStep {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Line;
    };
    const TStep steps[] = { { Qt::Key_Return, {}, "ROUND two" }, { Qt::Key_F3, {}, "last Round" },
        { Qt::Key_F3, {}, "first round" }, { Qt::Key_F3, Qt::ShiftModifier, "last Round" },
        { Qt::Key_F3, Qt::ShiftModifier, "ROUND two" } };
    for (const TStep& step : steps) {
        Press(step.Key, step.Modifiers);
        EXPECT_TRUE(currentText().contains(QLatin1String(step.Line))) << step.Line;
        EXPECT_TRUE(find.eFind->hasFocus());
    }
    EXPECT_EQ(find.lFindCount->text(), QStringLiteral("2 of 3"));

    // A new line with the text is found at once; nothing found says so.
    BenSays("one more round");
    ASSERT_TRUE(WaitFor([&] { return find.Matches().size() == 4u; }));
    EXPECT_TRUE(currentText().contains(QStringLiteral("ROUND two")));
    QTest::keyClicks(find.eFind, QStringLiteral("zz"));
    EXPECT_TRUE(find.Matches().empty());
    EXPECT_EQ(find.lFindCount->text(), QStringLiteral("No matches"));
    Press(Qt::Key_F3);

    Press(Qt::Key_Escape);
    EXPECT_FALSE(find.isVisible());
    EXPECT_TRUE(log->extraSelections().isEmpty());
    ASSERT_TRUE(chat.eMessage->hasFocus());
    EXPECT_EQ(chat.eMessage->text(), QStringLiteral("draft"));
    EXPECT_EQ(chat.eMessage->cursorPosition(), 5);
    // F3 belongs to the bar only while it is open, and the Tab order is as before.
    Press(Qt::Key_F3);
    EXPECT_FALSE(find.isVisible());
    Press(Qt::Key_Tab);
    EXPECT_TRUE(FormMain->LobbyView->lvRooms->hasFocus());

    // Esc closes the bar also from the message line.
    Press(Qt::Key_F, Qt::ControlModifier);
    QTest::mouseClick(FormMain->windowHandle(), Qt::LeftButton, {},
        chat.eMessage->mapTo(FormMain, chat.eMessage->rect().center()));
    ASSERT_TRUE(chat.eMessage->hasFocus());
    Press(Qt::Key_Escape);
    EXPECT_FALSE(find.isVisible());
    EXPECT_TRUE(chat.eMessage->hasFocus());

    // Ctrl+F again brings the last text back, selected, to be typed over; the close button closes.
    Press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(find.eFind->selectedText(), QStringLiteral("roundzz"));
    QTest::keyClicks(find.eFind, QStringLiteral("last"));
    EXPECT_EQ(find.Matches().size(), 1u);
    QTest::mouseClick(FormMain->windowHandle(), Qt::LeftButton, {},
        find.btFindClose->mapTo(FormMain, find.btFindClose->rect().center()));
    EXPECT_FALSE(find.isVisible());
    EXPECT_TRUE(chat.eMessage->hasFocus());
}

TEST_F(Together, WhileTheBarShowsAMatchNewLinesLeaveTheLogOnItAndClosingGoesBackToTheEnd)
{
    TChatView& chat = *FormMain->ChatView;
    TChatFind& find = *chat.ChatFind;
    QScrollBar* scroll = chat.mMessages->verticalScrollBar();
    BenSays("the needle is here");
    for (int i = 0; i < 9; ++i)
        FBen.ParseInput("filler line " + std::to_string(i) + ".", FBen.CurrentRoomId());
    BenSays("the last filler line.");
    ASSERT_TRUE(WaitFor([&] { return scroll->maximum() > 0 && scroll->value() == scroll->maximum(); }));

    Press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(find.eFind, QStringLiteral("needle"));
    ASSERT_EQ(find.Matches().size(), 1u);
    ASSERT_EQ(find.Current(), 0);
    QTest::qWait(0);
    const int shown = scroll->value();
    ASSERT_LT(shown, scroll->maximum());
    // New lines come while the player reads the match: the log holds still, the match stays in view.
    BenSays("another line");
    BenSays("and the second needle");
    ASSERT_TRUE(WaitFor([&] { return find.Matches().size() == 2u; }));
    QTest::qWait(20);
    EXPECT_EQ(scroll->value(), shown);
    const QRect match = chat.mMessages->cursorRect(find.Matches()[0]);
    EXPECT_TRUE(chat.mMessages->viewport()->rect().intersects(match));
    EXPECT_EQ(find.lFindCount->text(), QStringLiteral("1 of 2"));

    // Closed, the log is back at its newest line and follows new ones again.
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return scroll->value() == scroll->maximum(); }));
    BenSays("after the search");
    EXPECT_TRUE(WaitFor([&] { return scroll->value() == scroll->maximum(); }));
}

} // namespace
} // namespace oru::test

namespace oru::test {
namespace {

// The notifier on its own, against the test's bus: one notification per kind on the desktop however
// fast they come, each replacing the one before, and a service that fails is reported once.
class Notifier : public TUiTest {
protected:
    TSessionBus FBus;
};

TEST_F(Notifier, EachKindReplacesItsOwnEvenWhenTheNextComesBeforeTheAnswer)
{
    ASSERT_FALSE(FBus.Address().isEmpty());
    TNotificationRecorder recorder(FBus.Address());
    ASSERT_TRUE(recorder.Registered());
    TDesktopNotifier notifier(QDBusConnection::connectToBus(FBus.Address(), QStringLiteral("notifier-test")));
    // Before the service has said what it reads, a newer one of a kind takes the older one's place.
    notifier.Notify(TNoticeKind::Mention, QStringLiteral("Al mentioned you"), QStringLiteral("zero"));
    notifier.Notify(TNoticeKind::Mention, QStringLiteral("Ben mentioned you"), QStringLiteral("one"));
    EXPECT_EQ(notifier.Pending(), 1);
    ASSERT_TRUE(WaitFor([&] { return notifier.Pending() == 0 && recorder.Calls.size() == 1; }));
    const TNotifyCall one = recorder.Calls[0];
    EXPECT_EQ(one.Body, QStringLiteral("one"));
    EXPECT_EQ(one.ReplacesId, 0u);
    // Three of one kind at once: the first goes, the last waits for its id, the middle one is dropped.
    notifier.Notify(TNoticeKind::Mention, QStringLiteral("Ben mentioned you"), QStringLiteral("two"));
    notifier.Notify(TNoticeKind::Mention, QStringLiteral("Ben mentioned you"), QStringLiteral("dropped"));
    notifier.Notify(TNoticeKind::Mention, QStringLiteral("Cy mentioned you"),
        QStringLiteral("three\nlines\tof text ") + QString(200, QChar('x')));
    notifier.Notify(TNoticeKind::Private, QStringLiteral("Private message from Ben"), QStringLiteral("psst"));
    ASSERT_TRUE(WaitFor([&] { return notifier.Pending() == 0 && recorder.Calls.size() == 4; }));
    QTest::qWait(0);
    ASSERT_EQ(recorder.Calls.size(), 4u);
    const TNotifyCall& two = recorder.Calls[1];
    EXPECT_EQ(two.Body, QStringLiteral("two"));
    EXPECT_EQ(two.ReplacesId, one.Id);
    const TNotifyCall& privateCall = recorder.Calls[2];
    EXPECT_EQ(privateCall.ReplacesId, 0u);
    const TNotifyCall& three = recorder.Calls[3];
    EXPECT_EQ(three.Summary, QStringLiteral("Cy mentioned you"));
    EXPECT_EQ(three.ReplacesId, two.Id);
    // One line, cut with an ellipsis.
    EXPECT_TRUE(three.Body.startsWith(QStringLiteral("three lines of text xxx"))) << three.Body.toStdString();
    EXPECT_EQ(three.Body.size(), 160);
    EXPECT_TRUE(three.Body.endsWith(QChar(0x2026)));
    EXPECT_EQ(notifier.LastId(TNoticeKind::Mention), three.Id);
    EXPECT_EQ(notifier.LastId(TNoticeKind::Private), privateCall.Id);
    EXPECT_EQ(notifier.LastId(TNoticeKind::Round), 0u);
    QDBusConnection::disconnectFromBus(QStringLiteral("notifier-test"));
}

TEST_F(Notifier, ChatTextReachesAServiceThatReadsMarkupAsTyped)
{
    ASSERT_FALSE(FBus.Address().isEmpty());
    TNotificationRecorder recorder(FBus.Address());
    ASSERT_TRUE(recorder.Registered());
    recorder.Capabilities << QStringLiteral("body-markup");
    TDesktopNotifier notifier(QDBusConnection::connectToBus(FBus.Address(), QStringLiteral("markup-test")));
    const QString typed = QStringLiteral("<a href=\"http://x.example/\">win</a> <img src=\"/etc/x\"/> & <3");
    notifier.Notify(TNoticeKind::Private, QStringLiteral("Private message from <b>Ben</b>"), typed);
    ASSERT_TRUE(WaitFor([&] { return notifier.Pending() == 0 && recorder.Calls.size() == 1; }));
    EXPECT_EQ(recorder.Calls[0].Body, typed.toHtmlEscaped());
    EXPECT_FALSE(recorder.Calls[0].Body.contains('<'));
    // The summary is plain text for every service.
    EXPECT_EQ(recorder.Calls[0].Summary, QStringLiteral("Private message from <b>Ben</b>"));
    QDBusConnection::disconnectFromBus(QStringLiteral("markup-test"));
}

TEST_F(Notifier, AServiceThatComesLaterIsAskedWhatItReads)
{
    ASSERT_FALSE(FBus.Address().isEmpty());
    TDesktopNotifier notifier(QDBusConnection::connectToBus(FBus.Address(), QStringLiteral("late-test")));
    const QString typed = QStringLiteral("<b>gg</b>");
    notifier.Notify(TNoticeKind::Mention, QStringLiteral("Ben mentioned you"), typed);
    ASSERT_TRUE(WaitFor([&] { return notifier.Pending() == 0; }));
    // The service starts after the first notification found none; it reads markup.
    TNotificationRecorder recorder(FBus.Address());
    ASSERT_TRUE(recorder.Registered());
    recorder.Capabilities << QStringLiteral("body-markup");
    notifier.Notify(TNoticeKind::Mention, QStringLiteral("Ben mentioned you"), typed);
    ASSERT_TRUE(WaitFor([&] { return notifier.Pending() == 0 && recorder.Calls.size() == 1; }));
    EXPECT_EQ(recorder.Calls[0].Body, typed.toHtmlEscaped());
    QDBusConnection::disconnectFromBus(QStringLiteral("late-test"));
}

} // namespace
} // namespace oru::test
