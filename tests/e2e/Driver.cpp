/*
 * Runs the whole client inside the test process and plays the user at its windows. A run begins
 * with a prepared home folder; RunClientWith then stores a script, which starts from the message
 * loop once the client has made its application object. The script works through waits that keep
 * that loop turning and through input helpers that refuse hidden or disabled widgets, and the
 * session steps are built from both. The windows are reached through the client's globals, which
 * can be null before logon or after a disconnect, so the waits test them first.
 */
#include "tests/e2e/Driver.h"

#include "engine/OruClient.h"
#include "tests/platform/TempHome.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"
#include "ui/main/SkinButton.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>

#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>

namespace fs = std::filesystem;

namespace oru::test {

namespace {

// Holds the script from RunClientWith until an application object is made; taking it out empties
// it, so a later application in the same process does not run it again.
std::function<void()> PendingScript;
// Set only when the closing timer had to end the client; RunClientWith then returns -1 whatever
// the client's own status was.
bool ForcedEnd = false;

std::string WidgetName(const QWidget* widget)
{
    if (!widget)
        return "(none)";
    const QString name = widget->objectName();
    return std::string(widget->metaObject()->className()) + (name.isEmpty() ? "" : " " + name.toStdString());
}

// Checks in the order missing, hidden, disabled, since a null widget cannot be asked for its
// state. The failure is non-fatal, so callers must look at the result to stop.
bool Usable(const QWidget* widget)
{
    if (widget && widget->isVisible() && widget->isEnabled())
        return true;
    ADD_FAILURE() << WidgetName(widget) << " cannot be used: "
                  << (!widget                       ? "missing"
                             : !widget->isVisible() ? "hidden"
                                                    : "disabled");
    return false;
}

// Whatever the user looks at: a dialog in front, else the game window, else the wizard.
QWidget* FrontWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (FormMain && FormMain->isVisible())
        return FormMain;
    if (FormLogon && FormLogon->isVisible())
        return FormLogon;
    return nullptr;
}

void CloseAfterScript()
{
    // A client the script left running (a failed step) is ended: dialogs first, then the loop.
    const int grace = ::testing::Test::HasFailure() ? 0 : 20000;
    // After a failure the client is ended at once; otherwise it has 20 s to finish by itself, for
    // example after a click on Exit. With qApp as context, the timer dies with the application and
    // cannot reach into a later run.
    QTimer::singleShot(grace, qApp, [] {
        ForcedEnd = true;
        while (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            QCoreApplication::processEvents();
            // A dialog that is still in front after its close was processed has refused it;
            // without this break the loop would never end.
            if (QApplication::activeModalWidget() == modal)
                break;
        }
        QCoreApplication::exit(1);
    });
}

// Called while the application object is being constructed, before the message loop runs. The zero
// timer therefore puts the script off until the loop turns, and the closing timer is armed only
// after the script has returned.
void StartPendingScript()
{
    if (!PendingScript)
        return;
    QTimer::singleShot(0, qApp, [script = std::exchange(PendingScript, nullptr)] {
        script();
        CloseAfterScript();
    });
}

} // namespace

// The address list and the dummy audio driver replace what the environment holds, while a
// QT_QPA_PLATFORM that is already set is kept, so a run can be shown on a real display.
TClientHome::TClientHome(const std::string& addressListUrl)
{
    const std::string home = TempHome().Path();
    ::setenv("ORU_ADDRESS_LIST_URL", addressListUrl.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    FStoreFolder = NewFolder();
    // As if the user had chosen the folder after a save error: the client keeps its files there.
    std::ofstream settings(home + "/XDG_CONFIG_HOME/Oru.conf");
    settings << "[config]\nStoreFolder=" << FStoreFolder << "\n";
}

std::string TClientHome::OruIni() const
{
    return ReadFile(FStoreFolder + "oru.ini");
}

void TClientHome::WriteOruIni(const std::string& text) const
{
    WriteFile(FStoreFolder + "oru.ini", text);
}

int RunClientWith(std::function<void()> script)
{
    PendingScript = std::move(script);
    // Cleared for each run, because one test process runs the client several times.
    ForcedEnd = false;
    // Every application made from now on calls the routine; it runs a script only once.
    static const bool registered = (qAddPreRoutine(&StartPendingScript), true);
    (void)registered;
    // Qt keeps pointers into argv and may change it, so the name is a writable string that
    // outlives the RunClient call.
    std::string name = "wimblo";
    char* argv[] = { name.data(), nullptr };
    const int status = RunClient(1, argv);
    return ForcedEnd ? -1 : status;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return Eventually(condition, timeoutMs, [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    });
}

// Measures real time, so a test that speeds up the client's clock does not shorten the pause.
void Pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
}

bool Click(QWidget* widget, QPoint at)
{
    if (!Usable(widget))
        return false;
    // A negative x, as in the default point, means the middle of the widget. True says that the
    // click was sent, not that it had an effect.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.x() < 0 ? widget->rect().center() : at);
    return true;
}

bool DoubleClick(QWidget* widget, QPoint at)
{
    if (!Usable(widget))
        return false;
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

bool TypeInto(QWidget* widget, const QString& text)
{
    // An editable combo box takes its text in its inner line edit, so that is the widget checked
    // and typed into.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        widget = combo->lineEdit();
    if (!Usable(widget))
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    return true;
}

bool Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!Usable(widget))
        return false;
    QTest::keyClick(widget, key, modifiers);
    return true;
}

fs::path ShotsFolder()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return fs::path(ORU_E2E_SHOTS_DIR)
        / (test ? std::string(test->test_suite_name()) + "." + test->name() : "run");
}

void Shot(const std::string& name)
{
    static std::map<std::string, int> counters;
    const fs::path folder = ShotsFolder();
    const int number = ++counters[folder.string()];
    // The first picture of a test removes the folder left by an earlier run. Later ones count on:
    // the third picture, named "about", becomes 03-about.png.
    if (number == 1) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::create_directories(folder);
    QWidget* window = FrontWindow();
    ASSERT_NE(window, nullptr) << "no window for the picture " << name;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", number);
    const fs::path file = folder / (prefix + name + ".png");
    EXPECT_TRUE(window->grab().save(QString::fromStdString(file.string()))) << file;
}

bool WizardOnStep1()
{
    return FormLogon && FormLogon->isVisible() && LogonWindowActive && FormLogon->ServerFound()
        && FormLogon->pcSteps->currentWidget() == FormLogon->tsStep1;
}

void IntoGameWindow()
{
    ASSERT_TRUE(WaitFor([] {
        // Either the game window is already there, or the wizard waits on its last page with the
        // logon done; only the second case needs the click on Next.
        return FormMain
            || (FormLogon->pcSteps->currentWidget() == FormLogon->tsStep2 && OruClient->LoggedOn());
    })) << FormLogon->lStep2ErrorInfo->text().toStdString();
    if (!FormMain) {
        Shot("staff-message");
        ASSERT_TRUE(Click(FormLogon->btNextCancel));
    }
    ASSERT_TRUE(WaitFor([] { return FormMain && FormMain->isVisible() && FormMain->LobbyShowing(); }));
}

void EnterAsGuest(const QString& name)
{
    ASSERT_TRUE(WaitFor(WizardOnStep1)) << FormLogon->lStep0Info->text().toStdString();
    ASSERT_TRUE(TypeInto(FormLogon->cbUserName, name));
    ASSERT_TRUE(Click(FormLogon->btTrial));
    IntoGameWindow();
}

void WaitForRoomWithBots(const QString& room, int bots)
{
    TFormMain& window = *FormMain;
    EXPECT_TRUE(WaitFor([&] { return window.lLocationInfo->text() == QStringLiteral("Lobby"); }));
    QTableWidget* rooms = window.LobbyView->lvRooms;
    const QString users = QString::number(bots);
    // The lobby shows the list it asked for on opening; bots that sit down later appear after a
    // refresh, which the user presses as often as the button allows.
    ASSERT_TRUE(WaitFor([&] {
        // The row is looked up anew on each try, as a refresh may change the table. The count must
        // match exactly: with 2 bots expected, a room showing 3 users is not accepted.
        const int row = RowOf(rooms, TLobbyView::colName, room);
        if (row >= 0 && rooms->item(row, TLobbyView::colUsers)->text() == users)
            return true;
        if (window.btRefresh->isEnabled())
            Click(window.btRefresh);
        // Runs the message loop inside the condition, which gives the refreshed list time to
        // arrive before the next try.
        Pause(300);
        return false;
    })) << "the room with its bots is not listed";
}

void JoinBotRoom(const QString& room, int bots, QStringList* botNames)
{
    // A fatal failure in a helper only leaves that helper; the macro ends this step too, so no
    // click follows on a room that was not found.
    ASSERT_NO_FATAL_FAILURE(WaitForRoomWithBots(room, bots));
    TFormMain& window = *FormMain;
    QTableWidget* rooms = window.LobbyView->lvRooms;
    const int row = RowOf(rooms, TLobbyView::colName, room);
    // Cells are drawn on the table's viewport and CellCentre gives viewport coordinates, so the
    // click goes there and not to the table itself.
    ASSERT_TRUE(Click(rooms->viewport(), CellCentre(rooms, row, TLobbyView::colName)));
    ASSERT_EQ(rooms->selectionModel()->selectedRows().size(), 1);
    ASSERT_TRUE(Click(window.btNext));
    ASSERT_TRUE(WaitFor([&] { return window.pcDesignTabs->currentWidget() == window.tsRoom; }));
    EXPECT_EQ(window.lLocationInfo->text(), QStringLiteral("Room: %1").arg(room));
    QTableWidget* members = window.ChatView->lvUsers;
    // The list also holds the user: with 2 bots it must reach 3 rows. The own name is left out of
    // botNames below.
    ASSERT_TRUE(WaitFor([&] { return members->rowCount() == bots + 1; }));
    if (!botNames)
        return;
    const QString self = QString::fromStdString(OruClient->UserName());
    for (int i = 0; i < members->rowCount(); ++i)
        if (members->item(i, TChatView::ucName)->text() != self)
            *botNames << members->item(i, TChatView::ucName)->text();
}

int RowOf(QTableWidget* table, int column, const QString& text)
{
    // Cells without an item are skipped, here and in RowNotOf, so an empty cell never counts as
    // another text.
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, column) && table->item(row, column)->text() == text)
            return row;
    return -1;
}

int RowNotOf(QTableWidget* table, int column, const QString& text)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, column) && table->item(row, column)->text() != text)
            return row;
    return -1;
}

// Being in the picture phase is not enough: with minMs 4000 the page counts as open only while at
// least 4 s remain, so that the caller can finish typing.
bool CaptionPageOpen(int minMs)
{
    const TOruClientRoom* room = OruClient->CurrentRoom();
    if (!FormMain || !room)
        return false;
    const TGameView& game = *FormMain->GameView;
    return room->Phase() == gpPicture && room->TimeLeft() >= minMs
        && game.pcCaptions->currentWidget() == game.tsEnterCaption && game.eCaption->isEnabled();
}

QPoint CellCentre(QTableWidget* table, int row, int column)
{
    return table->visualItemRect(table->item(row, column)).center();
}

QString ChatText()
{
    // Empty without a game window, so a wait for a chat line can go on polling while the window is
    // closed.
    return FormMain ? FormMain->ChatView->mMessages->toPlainText() : QString();
}

void Say(const QString& line)
{
    QLineEdit* edit = FormMain->ChatView->eMessage;
    // Typing replaces whatever stood in the message line, so exactly this line is sent.
    ASSERT_TRUE(TypeInto(edit, line));
    ASSERT_TRUE(Press(edit, Qt::Key_Return));
}

} // namespace oru::test
