/*
 * Drives the logon wizard and the game window against a loopback server and compares widgets,
 * client state and recorded frames with what each step should give. SetUp leaves the wizard on its
 * login page with a server found and a name and password filled in; a test then triggers actions,
 * sends keys, or lets the server speak or close. Wizard, game window and client are reached
 * through the globals FormLogon, FormMain and OruClient, and a null FormMain stands for no open
 * game window. The tests expect a logon to be finished when its trigger returns, while room
 * changes, disconnects and discovery are awaited with WaitFor.
 */
#include "tests/ui/UiFixture.h"

#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "protocol/Codes.h"
#include "protocol/Records.h"
#include "tests/support/FakeGame.h"
#include "tests/support/LoopbackServer.h"
#include "ui/dialogs/FormUserInfo.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/OneInstance.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"
#include "ui/main/SkinButton.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace oru::test {
namespace {

// The wizard against the loopback game server, found through the address list. The fake game answers
// everything; the logon reply's staff message is the one the test sets.
class Session : public TUiTest {
protected:
    // The responder and the address list are in place before the wizard is created, because its
    // discovery looks for the server named there.
    void SetUp() override
    {
        TUiTest::SetUp();
        FServer.SetResponder([this](const TOruCommand& frame) {
            std::vector<TOruCommand> answers = FGame.Answer(frame);
            // Only an answer that starts with a logon reply gets the staff message; a different
            // first frame, or no answer, goes out as the fake game made it.
            if (frame.Code() == csLogon && !answers.empty() && answers.front().Code() == scLogonReply) {
                auto reply = ReadRecord<TLogonReply>(answers.front());
                // Read when the logon request arrives, so a test may set FWelcome after SetUp but
                // must do so before it logs on.
                reply->WelcomeText = FWelcome;
                answers.front() = Frame(scLogonReply, WriteRecord(*reply));
            }
            if (frame.Code() == csWhois) {
                TFullUserRecord record;
                record.UserName = ReadRecord<TRequestText>(frame)->Text;
                // The id tells whose profile this is: bob gets OwnId and carl gets OwnId + 1,
                // which lets the client tell its own record from another player's.
                record.UserId = record.UserName == "bob" ? OwnId : OwnId + 1;
                record.AccountKind = akMember;
                answers.push_back(Frame(scUserInfo, WriteRecord(record)));
            }
            return answers;
        });
        ServeList(FServer.Port(), "1.5");
        FormLogon = new TFormLogon();
        FormLogon->show();
        ASSERT_TRUE(WaitFor([] { return LogonWindowActive && FormLogon->ServerFound(); }));
        // The blanks matter: the client logs on as "bob", while the profile remembers " bob " as
        // typed.
        FormLogon->cbUserName->setEditText(QStringLiteral(" bob "));
        FormLogon->ePassword->setText(QStringLiteral("secret"));
    }
    // Logs on through the wizard and goes into room A; the game window then shows the room's page.
    void LogOnAndJoinRoomA()
    {
        // Needs FWelcome unset: a staff message would hold the wizard on its second page, and
        // FormMain would still be null on the next line.
        FormLogon->aLogin->trigger();
        ASSERT_NE(FormMain, nullptr);
        OruClient->RequestRoomsList();
        // The join is sent only after the reply has filled the client's room list.
        ASSERT_TRUE(WaitFor([] { return OruClient->RoomCount() > 0; }));
        OruClient->JoinRoom(RoomA);
        ASSERT_TRUE(WaitFor([] { return FormMain->pcDesignTabs->currentWidget() == FormMain->tsRoom; }));
    }
    // Gives the kind in the first logon request recorded, or 0 when there is none. After a second
    // logon it would still report the first, so it suits tests that log on once.
    uint8_t SentAccountKind()
    {
        for (const TOruCommand& frame : FServer.Frames())
            if (frame.Code() == csLogon)
                return ReadRecord<TLogonRequest>(frame)->AccountKind;
        return 0;
    }

    TLoopbackServer FServer;
    TFakeGame FGame;
    std::string FWelcome;
};

TEST_F(Session, EnterInThePasswordBoxLogsOnAsAMemberAndShowsTheStaffMessage)
{
    FWelcome = "Server restarts at noon <b>today</b>";
    // Sent straight to the password box, the key needs neither an active window nor the focus, and
    // it does not pass through the wizard's shortcuts.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(FormLogon->ePassword, &enter);
    EXPECT_EQ(SentAccountKind(), akMember);
    EXPECT_EQ(OruClient->UserName(), "bob");
    EXPECT_EQ(FormLogon->pcSteps->currentWidget(), FormLogon->tsStep2);
    EXPECT_EQ(FormLogon->lStep2Info->text(), QStringLiteral("Important ORU Staff Message:"));
    // The label keeps the server's string as it came, tags included.
    EXPECT_EQ(FormLogon->lStep2ErrorInfo->text(), QStringLiteral("Server restarts at noon <b>today</b>"));
    EXPECT_EQ(FormLogon->btNextCancel->Action(), FormLogon->aNext);
    EXPECT_TRUE(FormLogon->aNext->isEnabled());
    // The staff message holds the game window back until Next is clicked.
    EXPECT_EQ(FormMain, nullptr);
    FormLogon->btNextCancel->click();
    ASSERT_NE(FormMain, nullptr);
    EXPECT_TRUE(FormMain->isVisible());
}

TEST_F(Session, AConnectionLostWhileTheStaffMessageWaitsOpensNoGameWindowAndTheWizardSaysWhy)
{
    FWelcome = "Server restarts at noon";
    FormLogon->aLogin->trigger();
    ASSERT_EQ(FormLogon->lStep2Info->text(), QStringLiteral("Important ORU Staff Message:"));
    // The text must go out before the close: the client keeps it as the reason for the disconnect,
    // and the wizard shows it below.
    FServer.SendFrame(Frame(scServerText, WriteRecord(TNoticeText { "The server is restarting" })));
    FServer.Close();
    // Next may be clicked only once the client has noticed the loss; clicked earlier, it would
    // still find a live connection and could open the game window.
    ASSERT_TRUE(WaitFor([] { return !OruClient->IsConnected() && !OruClient->DisconnectReason().empty(); }));
    FormLogon->btNextCancel->click();
    EXPECT_EQ(FormMain, nullptr);
    // Closing ended the session, but the address list still names the server, so the wizard finds
    // it again.
    ASSERT_TRUE(WaitFor([] { return FormLogon->isVisible() && FormLogon->ServerFound(); }));
    EXPECT_EQ(FormLogon->pcSteps->currentWidget(), FormLogon->tsStep1);
    EXPECT_EQ(FormLogon->lStep1->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(FormLogon->lStep1Descr->text(), QStringLiteral("The server is restarting"));
}

TEST_F(Session, AReconnectUnderWayWhenTheStaffMessageIsLeftGoesOnInTheGameWindow)
{
    // This setting makes the difference from the test before: with a reconnect running, Next opens
    // the game window although the connection is down.
    OruClient->SetAutoReconnect(true);
    FWelcome = "Server restarts at noon";
    FormLogon->aLogin->trigger();
    ASSERT_EQ(FormLogon->lStep2Info->text(), QStringLiteral("Important ORU Staff Message:"));
    FServer.Close();
    ASSERT_TRUE(WaitFor([] { return OruClient->Reconnecting(); }));
    FormLogon->btNextCancel->click();
    ASSERT_NE(FormMain, nullptr);
    EXPECT_TRUE(FormMain->isVisible());
    EXPECT_FALSE(FormLogon->isVisible());
    // Ends the attempt here so that it does not run on while the fixture is torn down.
    OruClient->CancelReconnect();
}

// Keys reach the wizard the way the window system delivers them: to the active window, whose shortcuts
// see them first.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    // The window handle exists only after the wizard has been shown, and shortcuts respond only
    // while the wizard is the active window, so callers activate it first.
    QTest::keyClick(FormLogon->windowHandle(), key, modifiers);
}

// Counts over all recorded frames, so callers compare the numbers before and after a key to see
// whether it sent exactly one logon.
int LogonsSent(const TLoopbackServer& server)
{
    int count = 0;
    for (const TOruCommand& frame : server.Frames())
        count += frame.Code() == csLogon;
    return count;
}

TEST_F(Session, EveryWizardKeyRunsItsActionOnThePageThatShowsItsButton)
{
    // Created before the first key, so that it also catches shortcut warnings from the earliest
    // presses.
    const TWarningLog warnings;
    FWelcome = "Welcome back";
    TFormLogon& f = *FormLogon;
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    auto page = [&] { return f.pcSteps->currentWidget(); };

    // Alt+P shows the proxy settings for editing; the logon keys do nothing on that page.
    Press(Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(page(), f.tsStep0);
    EXPECT_TRUE(f.btStep0->isEnabled());
    for (const Qt::Key key : { Qt::Key_L, Qt::Key_F, Qt::Key_B })
        Press(key, Qt::AltModifier);
    EXPECT_EQ(page(), f.tsStep0);
    EXPECT_EQ(LogonsSent(FServer), 0);
    // The click goes to the window at the button's centre, translated into wizard coordinates, so
    // it reaches whatever widget really lies there.
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, f.btStep0->mapTo(&f, f.btStep0->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return page() == f.tsStep1 && f.ServerFound(); }));

    // Alt+L logs on as a member, Alt+B goes back, Alt+F logs on as a guest.
    struct TLogon {
        Qt::Key Key;
        uint8_t Kind;
    };
    // The count goes from 0 to 1 for the member and from 1 to 2 for the guest, so a key that did
    // nothing or logged on twice would show.
    for (const TLogon logon : { TLogon { Qt::Key_L, akMember }, TLogon { Qt::Key_F, akGuest } }) {
        SCOPED_TRACE(logon.Kind);
        const int before = LogonsSent(FServer);
        Press(logon.Key, Qt::AltModifier);
        ASSERT_EQ(LogonsSent(FServer), before + 1);
        // Relies on the logon request being the latest frame recorded, with nothing sent by the
        // client after it.
        EXPECT_EQ(ReadRecord<TLogonRequest>(FServer.Frames().back())->AccountKind, logon.Kind);
        ASSERT_EQ(page(), f.tsStep2);
        EXPECT_EQ(f.lStep2Info->text(), QStringLiteral("Important ORU Staff Message:"));
        // The guest round stays on the staff message, because the Enter below needs Next to be
        // showing.
        if (logon.Key == Qt::Key_F)
            break;
        Press(Qt::Key_B, Qt::AltModifier);
        EXPECT_EQ(page(), f.tsStep1);
        // Back also drops the connection; the guest logon must start from a disconnected client.
        EXPECT_TRUE(WaitFor([] { return !OruClient->IsConnected(); }));
    }

    // Enter presses the default button, Next, which hands over to the game window.
    EXPECT_TRUE(f.btNextCancel->isDefault());
    Press(Qt::Key_Return);
    ASSERT_NE(FormMain, nullptr);
    EXPECT_TRUE(FormMain->isVisible());
    // Qt logs an ambiguous shortcut when two enabled actions claim the same key, and then triggers
    // neither of them normally.
    EXPECT_EQ(warnings.Containing(QStringLiteral("Ambiguous")), QStringList());
}

TEST_F(Session, AltXLeavesTheWizardFromEveryPage)
{
    struct TCase {
        const char* Name;
        std::function<void(TFormLogon&)> ToPage;
        // A pointer to member rather than a widget, since the wizard is deleted after each case
        // and the page must be looked up in the new one.
        QWidget* TFormLogon::*Page;
    };
    const TCase cases[] = {
        { "proxy settings", [](TFormLogon& f) { f.aProxyShowHide->trigger(); }, &TFormLogon::tsStep0 },
        { "login information", [](TFormLogon&) {}, &TFormLogon::tsStep1 },
        { "logon failed",
            [](TFormLogon& f) {
                f.cbUserName->setEditText(QStringLiteral("refused"));
                f.aLogin->trigger();
            },
            &TFormLogon::tsStep2 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TWarningLog warnings;
        // The first case uses the wizard from SetUp; the later ones find FormLogon null and build
        // their own.
        if (!FormLogon) {
            // Alt+X in the case before left the client stopped, and that state outlives the
            // wizard, so it is cleared before a new one starts its discovery.
            OruClient->SetStopped(false);
            FormLogon = new TFormLogon();
            FormLogon->show();
            ASSERT_TRUE(WaitFor([] { return LogonWindowActive && FormLogon->ServerFound(); }));
        }
        TFormLogon& f = *FormLogon;
        c.ToPage(f);
        ASSERT_EQ(f.pcSteps->currentWidget(), f.*c.Page);
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        Press(Qt::Key_X, Qt::AltModifier);
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(OruClient->Stopped());
        EXPECT_EQ(warnings.Containing(QStringLiteral("Ambiguous")), QStringList());
        // Deleting and clearing belong together: the check at the top of the loop reads the
        // pointer to decide whether a new wizard is needed.
        delete FormLogon;
        FormLogon = nullptr;
    }
}

TEST_F(Session, TheUserNameHasTheFocusWhenTheWizardOpensAndEnterInThePasswordLogsOn)
{
    TFormLogon& f = *FormLogon;
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(f.pcSteps->currentWidget(), f.tsStep1);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // An editable combo box may hand the focus to its inner line edit, so a descendant with the
    // focus counts as well.
    EXPECT_TRUE(QApplication::focusWidget() == f.cbUserName
        || f.cbUserName->isAncestorOf(QApplication::focusWidget()));

    // Typing goes into the user name; Tab leads to the password, where Enter logs on.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    // The x lands behind the trailing blank, which shows that the cursor stood at the end and
    // nothing was selected.
    EXPECT_EQ(f.cbUserName->currentText(), QStringLiteral(" bob x"));
    f.cbUserName->setEditText(QStringLiteral("bob"));
    Press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f.ePassword);
    Press(Qt::Key_Return);
    EXPECT_EQ(SentAccountKind(), akMember);
    ASSERT_NE(FormMain, nullptr);
}

TEST_F(Session, EnterOnTheLogonPagePressesOnlyAnEnabledNext)
{
    TFormLogon& f = *FormLogon;
    f.cbUserName->setEditText(QStringLiteral("refused"));
    f.aLogin->trigger();
    ASSERT_EQ(f.pcSteps->currentWidget(), f.tsStep2);
    ASSERT_FALSE(f.btNextCancel->isEnabled());
    // The application reports a focus widget only for its active window, so activation has to come
    // before the check on Back.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // After a failure the focus is on Back: Enter goes back, never into the game.
    EXPECT_EQ(QApplication::focusWidget(), f.btBack);
    Press(Qt::Key_Return);
    EXPECT_EQ(f.pcSteps->currentWidget(), f.tsStep1);
    EXPECT_EQ(FormMain, nullptr);
}

TEST_F(Session, AGuestLogonWithoutStaffMessageGoesStraightToTheGameWindow)
{
    FormLogon->aGuestLogin->trigger();
    // The same page and name as for a member; only the account kind in the request differs.
    EXPECT_EQ(SentAccountKind(), akGuest);
    ASSERT_NE(FormMain, nullptr);
    EXPECT_TRUE(FormMain->isVisible());
    EXPECT_FALSE(FormLogon->isVisible());
    EXPECT_FALSE(LogonWindowActive);
    // The wizard fills in this line even though its second page is passed over.
    EXPECT_EQ(FormLogon->lStep2Info->text(), QStringLiteral("Guest Account login successful!"));
    EXPECT_EQ(FormMain->lUserInfo->text(), QStringLiteral("User: bob"));
    EXPECT_EQ(FormMain->lRankInfo->text(), QStringLiteral("Rank: Newbie"));
    EXPECT_EQ(FormMain->windowTitle(), QStringLiteral("Tavrin - bob"));
    // The application's title is the game's, and no window's title is changed by it: Qt would append an
    // application display name to every title, dialogs' included.
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Tavrin - bob"));
    // With no display name set, Qt returns the application name, so equality shows that none was
    // set.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(FormMain->lLocationInfo->text(), QStringLiteral("Lock"));
    // The profile keeps the name untrimmed, unlike the labels and titles above.
    EXPECT_EQ(UserProfile->LastUserName, " bob ");
}

TEST_F(Session, AtItsNarrowestTheGameWindowShowsTheUserAndRankWholeBesideTheClock)
{
    // A twelve-letter name needs far more room than bob and puts the narrow layout to the test.
    FormLogon->cbUserName->setEditText(QStringLiteral("quillfeather"));
    FormLogon->aGuestLogin->trigger();
    ASSERT_NE(FormMain, nullptr);
    // Qt raises a width below the window's minimum to that minimum, so a small number gives the
    // narrowest window.
    FormMain->resize(200, FormMain->height());
    QApplication::processEvents();
    const QRect clock(FormMain->pTimeLeft->mapTo(FormMain, QPoint()), FormMain->pTimeLeft->size());
    for (const QLabel* text : { FormMain->lUserInfo, FormMain->lRankInfo }) {
        SCOPED_TRACE(text->text().toStdString());
        const int needed = text->fontMetrics().horizontalAdvance(text->text());
        EXPECT_GE(text->width(), needed);
        // A label can be wider than its parent and be cut off by it, so its own width alone proves
        // nothing.
        EXPECT_GE(text->parentWidget()->width(), needed);
        // Covers just the width of the text, not the whole label, whose empty remainder may reach
        // under the clock.
        const QRect shown(text->mapTo(FormMain, QPoint()), QSize(needed, text->height()));
        EXPECT_FALSE(shown.intersects(clock));
    }
}

TEST_F(Session, ALogonFailureShowsTheErrorAndLeavesOnlyBackAndExit)
{
    struct TCase {
        const char* Name;
        bool ClosedPort;
        const char* Error; // nullptr: any socket error text
    };
    for (const TCase& c : { TCase { "refused", false, "Wrong password" }, TCase { "bob", true, nullptr } }) {
        // Replaces the port that discovery found with one where the test server does not listen,
        // so the failure comes from the socket and not from a reply.
        if (c.ClosedPort)
            OruClient->SetServerPort(1);
        FormLogon->cbUserName->setEditText(QString::fromLatin1(c.Name));
        FormLogon->aLogin->trigger();
        EXPECT_EQ(FormLogon->lStep2Info->text(), QStringLiteral("Could not connect to server")) << c.Name;
        if (c.Error)
            EXPECT_EQ(FormLogon->lStep2ErrorInfo->text(), QString::fromLatin1(c.Error)) << c.Name;
        else
            EXPECT_FALSE(FormLogon->lStep2ErrorInfo->text().isEmpty()) << c.Name;
        EXPECT_FALSE(OruClient->IsConnected()) << c.Name;
        EXPECT_EQ(FormLogon->btNextCancel->Action(), FormLogon->aNext) << c.Name;
        EXPECT_FALSE(FormLogon->btNextCancel->isEnabled()) << c.Name;
        EXPECT_TRUE(FormLogon->btBack->isEnabled()) << c.Name;
        EXPECT_EQ(FormMain, nullptr) << c.Name;
        // Also prepares the next case, which has to start on the login page.
        FormLogon->btBack->click();
        EXPECT_EQ(FormLogon->pcSteps->currentWidget(), FormLogon->tsStep1) << c.Name;
    }
}

TEST_F(Session, BackInTheLobbyReturnsToTheWizardAtTheNextTickWithoutTheExitSound)
{
    FormLogon->aLogin->trigger();
    // The pointer turns null when the window is destroyed, which is how the test sees the deferred
    // closing.
    QPointer<TFormMain> window = FormMain;
    ASSERT_TRUE(window);
    OruClient->JoinRoom(0);
    ASSERT_TRUE(WaitFor([&] { return window->lLocationInfo->text() == QStringLiteral("Lobby"); }));
    window->aBack->trigger();
    // The trigger only marks the window for going back; it is still open here and goes away later,
    // from the event loop.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->BackToLogon());
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    ASSERT_TRUE(WaitFor([] { return FormLogon->isVisible() && FormLogon->ServerFound(); }));
    // A logon has succeeded in this run and the connection is gone: the titles say so.
    EXPECT_EQ(FormLogon->lStep1->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(FormLogon->lStep0->text(), QStringLiteral("Disconnected"));
}

TEST_F(Session, TheServersLastTextShowsOnTheWizardWhenItEndsTheSession)
{
    FormLogon->aLogin->trigger();
    QPointer<TFormMain> window = FormMain;
    ASSERT_TRUE(window);
    OruClient->JoinRoom(0);
    ASSERT_TRUE(WaitFor([&] { return window->lLocationInfo->text() == QStringLiteral("Lobby"); }));
    std::vector<uint8_t> lastWords;
    // The second frame reports the client's own id as having left, which ends its session right
    // after the text.
    for (TOruCommand frame :
        { Frame(scServerText, WriteRecord(TNoticeText { "You have been kicked off the server" })),
            Frame(scUserLeft, {}, 0, OwnId) }) {
        const auto bytes = frame.BuildBytes();
        lastWords.insert(lastWords.end(), bytes.begin(), bytes.end());
    }
    // Both frames go out in one piece with the close directly behind them, so the wizard must keep
    // the text although the session ends at once.
    FServer.Send(lastWords);
    FServer.Close();
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    ASSERT_TRUE(WaitFor([] { return FormLogon->isVisible() && FormLogon->ServerFound(); }));
    EXPECT_EQ(FormLogon->pcSteps->currentWidget(), FormLogon->tsStep1);
    EXPECT_EQ(FormLogon->lStep1->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(FormLogon->lStep1Descr->text(), QStringLiteral("You have been kicked off the server"));

    // A new discovery asks for the login information again.
    FormLogon->btDetermineHost->click();
    ASSERT_TRUE(WaitFor([] { return FormLogon->ServerFound(); }));
    EXPECT_EQ(FormLogon->lStep1Descr->text(), QStringLiteral("Enter login information"));
}

struct EndWithoutServerCase {
    const char* name;
    const char* lastText; // the server's text before it closes; nullptr: it closes without one
    const char* shown; // the wizard's line under "Disconnected"
};

// GoogleTest finds this through the argument's namespace and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const EndWithoutServerCase& c, std::ostream* os)
{
    *os << c.name;
}

// Session is already a GoogleTest fixture, so only the parameter interface is added.
class SessionEndedWithTheServerGone : public Session,
                                      public ::testing::WithParamInterface<EndWithoutServerCase> { };

TEST_P(SessionEndedWithTheServerGone, TheWizardSaysWhyOrHowToRetry)
{
    const EndWithoutServerCase& c = GetParam();
    FormLogon->aLogin->trigger();
    QPointer<TFormMain> window = FormMain;
    ASSERT_TRUE(window);
    // The server's address list goes with it, so the wizard's discovery fails once it is back.
    FHttp->SetList("");
    if (c.lastText)
        FServer.Send(Frame(scServerText, WriteRecord(TNoticeText { c.lastText })).BuildBytes());
    FServer.Close();
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    // Waits for the title, not for ServerFound as elsewhere, because discovery has an empty list
    // and cannot succeed.
    ASSERT_TRUE(WaitFor([] {
        return FormLogon->isVisible() && FormLogon->lStep1->text() == QStringLiteral("Disconnected");
    })) << FormLogon->lStep1->text().toStdString();
    EXPECT_FALSE(FormLogon->ServerFound());
    EXPECT_EQ(FormLogon->pcSteps->currentWidget(), FormLogon->tsStep1);
    EXPECT_EQ(FormLogon->lStep1Descr->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(FormLogon->eHost->currentText(), QStringLiteral("Unable to locate a server"));
}

// The last argument turns each case's name into the test's suffix, as in ShutdownNotice, so names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Wizard, SessionEndedWithTheServerGone,
    ::testing::Values(EndWithoutServerCase { "ShutdownNotice", "The server is shutting down",
                          "The server is shutting down" },
        EndWithoutServerCase { "NoText", nullptr, "Click the black host arrow to retry" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, JoiningAGameRoomShowsTheRoomPage)
{
    ASSERT_NO_FATAL_FAILURE(LogOnAndJoinRoomA());
    EXPECT_EQ(FormMain->lLocationInfo->text(), QStringLiteral("Room: Main Hall"));
    EXPECT_FALSE(FormMain->btRefresh->isEnabled());
    // From a room, Back leads to the lobby; from the lobby it leads to the wizard.
    FormMain->aBack->trigger();
    ASSERT_TRUE(WaitFor([] { return FormMain->pcDesignTabs->currentWidget() == FormMain->tsLobby; }));
}

TEST_F(Session, ARoomTitleTooLongForItsPlaceEndsInAnEllipsisAndShowsWholeAsATip)
{
    ASSERT_NO_FATAL_FAILURE(LogOnAndJoinRoomA());
    QLabel* title = FormMain->lLocationInfo;
    // Measured from the label's full text, which stays whole even while a shortened form is drawn.
    const int needed = title->fontMetrics().horizontalAdvance(title->text());
    for (const int width : { 200, 890 }) {
        SCOPED_TRACE(width);
        FormMain->resize(width, FormMain->height());
        QApplication::processEvents();
        // Renders the label at once, so the tip is checked after a paint at the new width.
        title->grab();
        const bool fits = title->contentsRect().width() >= needed;
        // Makes sure the two widths lie on either side of the limit: 200 must be too narrow and
        // 890 wide enough.
        EXPECT_EQ(fits, width == 890);
        EXPECT_EQ(title->toolTip(), fits ? QString() : QStringLiteral("Room: Main Hall"));
    }
    EXPECT_EQ(title->text(), QStringLiteral("Room: Main Hall"));
}

TEST_F(Session, EachProfileReplyOpensTheProfileDialogEditableOnlyForTheOwnRecord)
{
    FormLogon->aLogin->trigger();
    ASSERT_NE(FormMain, nullptr);
    struct TSeen {
        std::string Title;
        bool Editable;
    };
    std::vector<TSeen> seen;
    // Declared after the list it fills, so it is destroyed first and no tick can reach a dead
    // list.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Ticks also come before a dialog opens and after it has closed; those are ignored.
        if (!FormUserInfo || !FormUserInfo->isVisible())
            return;
        // Asks whether the button would show within the dialog, and must be read before the dialog
        // is closed.
        seen.push_back(
            { FormUserInfo->windowTitle().toStdString(), FormUserInfo->btOK->isVisibleTo(FormUserInfo) });
        FormUserInfo->aClose->trigger();
    });
    closer.start(5);
    // The own name gives OwnId and an editable record; carl's id differs, so the second dialog
    // offers no OK button.
    FormMain->aMyInfo->trigger();
    OruClient->RequestUserInfo("carl");
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].Title, "Whois - bob");
    EXPECT_TRUE(seen[0].Editable);
    EXPECT_EQ(seen[1].Title, "Whois - carl");
    EXPECT_FALSE(seen[1].Editable);
    EXPECT_EQ(FormUserInfo, nullptr);
}

} // namespace
} // namespace oru::test
