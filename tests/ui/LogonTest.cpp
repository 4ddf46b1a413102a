/*
 * Drives the logon wizard through its real window and checks which page, texts and controls it
 * shows after each outcome of the server discovery. Start opens the window into the global
 * FormLogon and returns once LogonWindowActive is set, so whatever steers the discovery, such as
 * the address list or its URL, has to be in place before that call. The slow-discovery tests open
 * the window themselves, because they have to act while it is still waiting. Results are read from
 * the window's controls and from the global OruClient and UserProfile. A test that opens several
 * windows in turn deletes FormLogon and nulls it between them.
 */
#include "tests/ui/UiFixture.h"

#include "tests/ui/AccessibleNames.h"

#include "engine/OruClient.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/OneInstance.h"
#include "ui/logon/Startup.h"
#include "ui/logon/UpdateAnimation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>

namespace oru::test {
namespace {

class LogonWizard : public TUiTest {
protected:
    // Returns the same pointer it puts into the global. The wait is an EXPECT because gtest's
    // ASSERT macros need a void function; after a timeout the caller still gets the window, with
    // the failure recorded.
    TFormLogon* Start()
    {
        FormLogon = new TFormLogon();
        FormLogon->show();
        // The wizard runs from the event loop and blocks there until its discovery has ended.
        EXPECT_TRUE(WaitFor([] { return LogonWindowActive; }));
        return FormLogon;
    }
};

struct TDiscoveryCase {
    const char* Name;
    const char* List; // nullptr: the address list is not there
    // What ServerFound() has to report. It is false for a newer announced version too, although
    // that list does carry an address.
    bool Found;
    bool NeedsUpdate;
};

class Discovery : public LogonWizard, public ::testing::WithParamInterface<TDiscoveryCase> { };

TEST_P(Discovery, StartsAtOnceAndShowsTheOutcome)
{
    const TDiscoveryCase& c = GetParam();
    // An empty string is still a non-null pointer, so "list_empty" serves an empty list; only
    // nullptr takes the other branch and points the engine to a different path.
    if (c.List)
        FHttp->SetList(c.List);
    else
        ::setenv("ORU_ADDRESS_LIST_URL", FHttp->Url("/missing").c_str(), 1);
    TFormLogon* f = Start();
    EXPECT_EQ(f->ServerFound(), c.Found);
    // Tested before Found: the update case has Found false and would otherwise be checked against
    // the texts of a failed discovery.
    if (c.NeedsUpdate) {
        EXPECT_EQ(f->pcSteps->currentWidget(), f->tsNeedUpdate);
        EXPECT_EQ(f->lUpdTextEnd->text(), QStringLiteral("to download the latest version 1.5."));
        for (QAction* action : f->alLogon)
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    } else if (c.Found) {
        EXPECT_EQ(f->pcSteps->currentWidget(), f->tsStep1);
        EXPECT_EQ(f->eHost->currentText(), QStringLiteral("ORU Server 1"));
        EXPECT_EQ(f->eHost->count(), 1);
        EXPECT_FALSE(f->eHost->isEditable());
        EXPECT_EQ(f->lStep1->text(), QStringLiteral("Step 1"));
        EXPECT_EQ(f->lStep1Descr->text(), QStringLiteral("Enter login information"));
        EXPECT_EQ(OruClient->ServerHost(), "127.0.0.1");
    } else {
        // A failed discovery stays on the first step: the disabled host box carries the message,
        // and the button of step 0 becomes the way to try again.
        EXPECT_EQ(f->pcSteps->currentWidget(), f->tsStep1);
        EXPECT_EQ(
            f->lStep0Info->text(), QStringLiteral("Error retreiving ORU address! - Try clicking retry"));
        EXPECT_EQ(f->lStep1Descr->text(), QStringLiteral("Click the black host arrow to retry"));
        EXPECT_FALSE(f->eHost->isEnabled());
        EXPECT_EQ(f->eHost->currentText(), QStringLiteral("Unable to locate a server"));
        EXPECT_EQ(f->btStep0->text(), QStringLiteral("Retry"));
    }
}

// Announcing 1.2 or 1.5 lets the logon go on, while 1.51 asks for an update. The lambda at the end
// makes Name part of the test's name, so each has to be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Wizard, Discovery,
    ::testing::Values(TDiscoveryCase { "same_version", "127.0.0.1:8781\r\nclient_ver=1.5\r\n", true, false },
        TDiscoveryCase { "older_announced", "127.0.0.1:8781\r\nclient_ver=1.2\r\n", true, false },
        TDiscoveryCase { "newer_announced", "127.0.0.1:8781\r\nclient_ver=1.51\r\n", false, true },
        TDiscoveryCase { "list_missing", nullptr, false, false },
        TDiscoveryCase { "list_empty", "", false, false }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LogonWizard, TheUpdatePageMovesItsPictureUnlessMotionIsReduced)
{
    for (const bool reduced : { false, true }) {
        SCOPED_TRACE(reduced);
        // Set before the window exists, so that it is in force when the update page comes up.
        UserProfile->ReduceMotion = reduced;
        FHttp->SetList("127.0.0.1:8781\r\nclient_ver=1.6\r\n");
        TFormLogon* f = Start();
        ASSERT_EQ(f->pcSteps->currentWidget(), f->tsNeedUpdate);
        ASSERT_NE(f->Animation(), nullptr);
        if (reduced) {
            // The last picture at once: the mover at its final rest, every small picture shown, no timer.
            EXPECT_FALSE(f->Animation()->Running());
            EXPECT_EQ(f->Image2->pos(), QPoint(300, 224));
            for (QLabel* shown : { f->Image1, f->Image6, f->Image5 })
                EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();
        } else {
            EXPECT_TRUE(f->Animation()->Running());
            // Any change of position is enough, which keeps the check independent of the
            // animation's speed and path.
            const QPoint first = f->Image2->pos();
            EXPECT_TRUE(WaitFor([&] { return f->Image2->pos() != first; }));
            EXPECT_TRUE(f->Image5->isHidden());
        }
        // Start would overwrite the global and leave the first window open, so each round removes
        // its own. After the last round the null keeps the global from pointing to a deleted
        // window.
        delete FormLogon;
        FormLogon = nullptr;
    }
}

TEST_F(LogonWizard, RetryAfterAFailedDiscoveryFindsTheServer)
{
    ::setenv("ORU_ADDRESS_LIST_URL", FHttp->Url("/missing").c_str(), 1);
    TFormLogon* f = Start();
    // Without a failure first, the click below would prove nothing about retrying.
    ASSERT_FALSE(f->ServerFound());
    ::setenv("ORU_ADDRESS_LIST_URL", FHttp->Url("/hostsa.txt").c_str(), 1);
    // Nothing is waited for afterwards: the click has to return only when the second discovery has
    // ended.
    f->btStep0->click();
    EXPECT_TRUE(f->ServerFound());
    EXPECT_EQ(f->pcSteps->currentWidget(), f->tsStep1);
    EXPECT_EQ(f->btStep0->text(), QStringLiteral("Continue"));
    EXPECT_EQ(f->eHost->currentText(), QStringLiteral("ORU Server 1"));
}

struct TLeaveCase {
    const char* Name;
    // Run from the timer while the discovery is waiting, on the window that is to be left.
    std::function<void(TFormLogon&)> Leave;
};

// gtest finds this overload through the namespace of TLeaveCase and prints the name in its
// messages; the std::function has no readable form.
void PrintTo(const TLeaveCase& c, std::ostream* os)
{
    *os << c.Name;
}

class LeavingDuringASlowDiscovery : public LogonWizard, public ::testing::WithParamInterface<TLeaveCase> { };

TEST_P(LeavingDuringASlowDiscovery, EndsTheDiscoveryAtOnce)
{
    ::setenv("ORU_ADDRESS_LIST_URL", FHttp->Url("/slow").c_str(), 1);
    // Left alone, the wait would end only at this limit, the window long gone.
    OruClient->SetHttpLowSpeedLimit(1, 3);
    // The discovery's wait runs the event loop, so this timer sees the wizard while it waits.
    bool left = false;
    // Set by a tick after the one that left, if the searching text is still there. Once true it
    // stays true, so a later change of the text cannot hide it.
    bool waitedAfterLeaving = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The timer starts before the window is created, so a tick may find no window yet.
        if (!FormLogon)
            return;
        const bool discovering = FormLogon->lStep1->text() == QStringLiteral("Finding Game Servers...");
        if (left) {
            waitedAfterLeaving = waitedAfterLeaving || discovering;
        } else if (discovering && FHttp->SlowRequestHeld()) {
            // Set before Leave runs, so that a tick arriving during Leave cannot leave a second
            // time. Waiting for the held request makes sure that the discovery is really in
            // progress.
            left = true;
            GetParam().Leave(*FormLogon);
        }
    });
    poll.start();
    // Start is not used here, as it waits for LogonWindowActive; this test waits for the text of
    // the ended search instead.
    FormLogon = new TFormLogon();
    FormLogon->show();
    ASSERT_TRUE(
        WaitFor([] { return FormLogon->lStep1->text() == QStringLiteral("Unable to find game servers"); }));
    EXPECT_TRUE(left);
    EXPECT_FALSE(waitedAfterLeaving) << "the discovery went on after the window was left";
    EXPECT_FALSE(FormLogon->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Wizard, LeavingDuringASlowDiscovery,
    ::testing::Values(TLeaveCase { "ExitButton", [](TFormLogon& f) { f.aExit->trigger(); } },
        // The window's close box, and the end signals, which close the window.
        TLeaveCase { "CloseBox", [](TFormLogon& f) { f.close(); } }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LogonWizard, ProxyControlsFollowTheCheckBoxAndABadPortIsZero)
{
    TFormLogon* f = Start();
    f->aProxyShowHide->trigger();
    ASSERT_EQ(f->pcSteps->currentWidget(), f->tsStep0);
    const QList<QWidget*> controls = { f->lProxyServer, f->lProxyPort, f->lProxyUsername, f->lProxyPassword,
        f->lProxyNote, f->eProxyserver, f->eProxyPort, f->eProxyUsername, f->eProxyPassword };
    // The click below only toggles, so the box has to begin unchecked.
    ASSERT_FALSE(f->cbUseProxy->isChecked());
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    f->cbUseProxy->click();
    for (QWidget* w : controls)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    struct TPortCase {
        const char* Text;
        int Port;
    };
    // The whole text has to be a number: "80a" gives 0, not 80, and so does an empty field.
    for (const TPortCase c : { TPortCase { "8080", 8080 }, TPortCase { "80a", 0 }, TPortCase { "", 0 } }) {
        f->eProxyPort->setText(QString::fromLatin1(c.Text));
        f->ProxyFieldsToEngine();
        EXPECT_EQ(OruClient->ProxyPort(), c.Port) << c.Text;
    }
    // Still true from the last ProxyFieldsToEngine, which ran with the box checked.
    EXPECT_TRUE(OruClient->UseProxy());
    f->cbUseProxy->click();
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(LogonWizard, NeverGrowsBeyondItsDesignSize)
{
    TFormLogon* f = Start();
    const QSize design = f->size();
    EXPECT_EQ(design, QSize(473, 338));
    // Checked without waiting: the size limit has to hold at once, not after a round of the event
    // loop.
    f->resize(900, 700);
    EXPECT_EQ(f->size(), design);
}

TEST_F(LogonWizard, ComesBackWhereItWasLeftAndKeepsItsFixedSize)
{
    TFormLogon* f = Start();
    const QSize design = f->size();
    // The frame belongs to the platform, so position and frame are compared only once the window
    // is really on screen.
    ASSERT_TRUE(WaitFor([&] { return f->windowHandle() && f->windowHandle()->isExposed(); }));
    f->move(140, 90);
    ASSERT_TRUE(WaitFor([&] { return f->pos() == QPoint(140, 90); }));
    // The frame's corner goes where it was, start after start: the window does not creep down by its
    // title bar's height.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        // In Qt pos() is the corner of the frame and geometry() starts inside it. Mixing the two
        // when storing and restoring would move the window at each start, and three rounds let
        // such a shift add up.
        EXPECT_NE(f->geometry().topLeft(), f->pos()) << "the platform draws no frame: nothing to tell apart";
        f->close();
        delete FormLogon;
        FormLogon = nullptr;
        f = Start();
        ASSERT_TRUE(WaitFor([&] { return f->windowHandle() && f->windowHandle()->isExposed(); }));
        EXPECT_TRUE(WaitFor([&] { return f->pos() == QPoint(140, 90); }))
            << f->pos().x() << "," << f->pos().y();
        EXPECT_EQ(f->size(), design);
    }

    // The border is fixed: no resizing, no maximising; what is stored is always the normal placement.
    f->resize(300, 200);
    EXPECT_EQ(f->size(), design);
    f->setWindowState(Qt::WindowMaximized);
    // The window has to undo the maximising by itself, which may take a few events.
    EXPECT_TRUE(WaitFor([&] { return !f->isMaximized() && f->size() == design; }));
    f->close();
    delete FormLogon;
    FormLogon = nullptr;
    f = Start();
    EXPECT_TRUE(WaitFor([&] { return f->pos() == QPoint(140, 90); })) << f->pos().x() << "," << f->pos().y();
    EXPECT_FALSE(f->isMaximized());
    EXPECT_EQ(f->size(), design);
}

TEST_F(LogonWizard, EveryControlOnEveryPageHasANameAndARoleForScreenReaders)
{
    TFormLogon* f = Start();
    // Compared with an empty list, so that a failure prints the controls that lack a name or role.
    EXPECT_EQ(UnnamedControls(f), QStringList());
    // The names a screen reader says for the boxes are those of their labels.
    struct TNamed {
        QWidget* Control;
        const char* Name;
    };
    for (const TNamed n : { TNamed { f->cbUserName, "Username:" }, TNamed { f->ePassword, "Password" },
             TNamed { f->eHost, "Host:" }, TNamed { f->eProxyPort, "Proxy port" },
             TNamed { f->btDetermineHost, "Refresh" }, TNamed { f->btLogin, "Login" } })
        EXPECT_EQ(SpokenName(n.Control), QString::fromLatin1(n.Name));
}

TEST_F(LogonWizard, SavesTheLoginFieldsAtHandOverAndForgetsAnUnrememberedPassword)
{
    UserProfile->RememberPassword = true;
    UserProfile->Password = "old";
    TFormLogon* f = Start();
    // The remembered password is filled in first, so the box still holds "old" when the profile's
    // copy has to be emptied.
    EXPECT_EQ(f->ePassword->text(), QStringLiteral("old"));
    f->cbUserName->setEditText(QString::fromUtf8("J\xC3\xBCrgen"));
    f->cbRememberPassword->setChecked(false);
    f->SaveLogonFields();
    // The profile holds one byte per character here: the two UTF-8 bytes C3 BC typed above are
    // stored as the single byte FC.
    EXPECT_EQ(UserProfile->LastUserName, "J\xFCrgen");
    EXPECT_FALSE(UserProfile->RememberPassword);
    EXPECT_EQ(UserProfile->Password, "");
}

TEST_F(LogonWizard, ServerTextsAreNeverReadAsMarkup)
{
    TFormLogon* f = Start();
    f->ShowStep2Result(
        QStringLiteral("Login successful!"), QStringLiteral("<b>Hi</b> <img src=\"http://x/y.png\">"));
    EXPECT_EQ(f->lStep2Info->text(), QStringLiteral("Important ORU Staff Message:"));
    // With a QLabel's automatic format these tags would be taken as rich text; as plain text they
    // appear as typed and no image is requested.
    EXPECT_EQ(f->lStep2ErrorInfo->textFormat(), Qt::PlainText);
    EXPECT_TRUE(f->aBack->isEnabled());
    EXPECT_EQ(f->btNextCancel->Action(), f->aNext);
}

TEST_F(LogonWizard, ASecondCopyIsStoppedWithTheExactText)
{
    Start();
    // The owner's object name returns in the error text for a duplicate, "duplicated in
    // FormSecond".
    QObject owner;
    owner.setObjectName(QStringLiteral("FormSecond"));
    auto* guard = new TOneInstance(&owner);
    guard->InformUser = true;
    // Has to exist before Loaded, which brings up the message box whose text it collects.
    TBoxAnswerer boxes;
    guard->Loaded();
    EXPECT_TRUE(guard->QuitRequested());
    EXPECT_FALSE(guard->OwnsMutex());
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts().front(),
        QStringLiteral(
            "Another instance of this application appears to be running. You must \r\nclose any previous "
            "instances before continuing. "));
    // A second guard on the same owner throws from its constructor. The inner catch checks the
    // text and rethrows, so that EXPECT_THROW can check the type.
    EXPECT_THROW(
        {
            try {
                TOneInstance again(&owner);
            } catch (const EOneInstance& error) {
                EXPECT_STREQ(error.what(), "OneInstance component duplicated in FormSecond");
                throw;
            }
        },
        EOneInstance);
}

} // namespace
} // namespace oru::test
