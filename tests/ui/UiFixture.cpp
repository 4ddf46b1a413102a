/*
 * Sets up what the interface tests share: one application object for the whole run and, around
 * each test, an address-list server, a profile and an engine. The server starts first so that its
 * address is in the environment before the engine is made, and teardown removes the windows before
 * the objects behind them. Two scoped helpers watch Qt meanwhile: one hooks the message handler to
 * collect warnings, the other polls for modal message boxes and ends them.
 */
#include "tests/ui/UiFixture.h"

#include "engine/OruClient.h"
#include "media/Sounds.h"
#include "profile/UserProfile.h"
#include "tests/platform/TempHome.h"
#include "tests/support/Wait.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/OneInstance.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>

namespace oru::test {

namespace {
// The application object lives from before the first test to after the last, and goes before the
// program's static objects do.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        TempHome();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        FApplication = std::make_unique<QApplication>(FArgc, FArgv);
        FApplication->setOrganizationName(QStringLiteral("Oru"));
        FApplication->setApplicationName(QStringLiteral("ui_tests"));
        FApplication->setQuitOnLastWindowClosed(false);
        SetApplicationTitle(QStringLiteral("Wimblo - Multiplayer Game"));
        InitUiResources();
    }
    void TearDown() override { FApplication.reset(); }

private:
    // QApplication keeps a reference to the argument count and uses the argument array while it
    // lives, so these are members, not locals of SetUp.
    int FArgc = 1;
    char FName[9] = "ui_tests";
    char* FArgv[2] = { FName, nullptr };
    std::unique_ptr<QApplication> FApplication;
};

[[maybe_unused]] ::testing::Environment* const QtEnvironment
    = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);
} // namespace

void TUiTest::SetUp()
{
    FHttp = std::make_unique<THttpTestServer>();
    ::setenv("ORU_ADDRESS_LIST_URL", FHttp->Url("/hostsa.txt").c_str(), 1);
    ServeList(8781, "1.5");
    UserProfile = std::make_unique<TUserProfile>();
    UserProfile->StoreFolder = NewFolder();
    OruClient = std::make_unique<TOruClient>();
    FEngineTimer = std::make_unique<TEngineTimer>();
    LogonWindowActive = false;
}

void TUiTest::TearDown()
{
    // Deleting a null window is harmless, so tests that opened none pass through here too.
    // Deferred deletions are flushed while the main window, engine and profile still exist.
    delete FormLogon;
    FormLogon = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete FormMain;
    FormMain = nullptr;
    FEngineTimer.reset();
    OruClient.reset();
    UserProfile.reset();
    FreeSounds();
    FHttp.reset();
}

void TUiTest::ServeList(int gamePort, const char* clientVersion)
{
    FHttp->SetList("127.0.0.1:" + std::to_string(gamePort) + "\r\nclient_ver=" + clientVersion + "\r\n");
}

bool TUiTest::WaitFor(const std::function<bool()>& condition)
{
    return Eventually(condition, 5000, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
}

namespace {
QStringList& Warnings()
{
    static QStringList warnings;
    return warnings;
}
QtMessageHandler PreviousHandler = nullptr;

void KeepWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        Warnings().append(text);
    if (PreviousHandler)
        PreviousHandler(type, context, text);
}
} // namespace

TWarningLog::TWarningLog()
{
    // The list is shared by the whole program, so a new log starts by emptying it.
    Warnings().clear();
    FPrevious = qInstallMessageHandler(&KeepWarning);
    PreviousHandler = FPrevious;
}

TWarningLog::~TWarningLog()
{
    qInstallMessageHandler(FPrevious);
    PreviousHandler = nullptr;
}

QStringList TWarningLog::Containing(const QString& part) const
{
    return Warnings().filter(part);
}

TBoxAnswerer::TBoxAnswerer()
    : FTexts(std::make_shared<QStringList>())
    , FTimer(new QTimer)
{
    // The callback holds its own reference to the list and does not touch this object.
    auto texts = FTexts;
    QObject::connect(FTimer, &QTimer::timeout, [texts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts->append(box->text());
            box->done(QMessageBox::Ok);
        }
    });
    // A modal box runs its own event loop, which still delivers this timer, so the box is answered
    // while the code that opened it waits.
    FTimer->start(20);
}

TBoxAnswerer::~TBoxAnswerer()
{
    delete FTimer;
}

} // namespace oru::test
