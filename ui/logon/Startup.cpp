#include "ui/logon/Startup.h"

#include "engine/OruClient.h"
#include "media/Sounds.h"
#include "ui/base/Text.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/InstallCheck.h"
#include "ui/logon/OneInstance.h"
#include "ui/main/FormMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <utility>

// Resources of a static library are registered by name, outside any namespace.
static void RegisterUiResources()
{
    Q_INIT_RESOURCE(ui);
}

namespace oru {

std::unique_ptr<TOruClient> OruClient;
TFormLogon* FormLogon = nullptr;
TFormMain* FormMain = nullptr;
bool LogonWindowActive = false;

void InitUiResources()
{
    RegisterUiResources();
}

TEngineTimer::TEngineTimer()
    : FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(TOruClient::MainTimerIntervalMs);
    QObject::connect(FTimer.get(), &QTimer::timeout, [] {
        if (OruClient && OruClient->MainTimerEnabled())
            OruClient->tmMainTimer();
    });
    FTimer->start();
}

TEngineTimer::~TEngineTimer() = default;

bool TProfileQuestions::Confirm(const std::string& text)
{
    return QMessageBox::question(
               nullptr, ApplicationTitle(), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

std::optional<std::string> TProfileQuestions::ChooseFolder(const std::string& current)
{
    const QString folder
        = QFileDialog::getExistingDirectory(nullptr, QString(), QString::fromStdString(current));
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}

void TProfileQuestions::ShowError(const std::string& text)
{
    QMessageBox::critical(nullptr, ApplicationTitle(), QString::fromStdString(text), QMessageBox::Ok);
}

namespace {
void ShowErrorBox(const std::string& message)
{
    QMessageBox::critical(nullptr, ApplicationTitle(), ToQ(message), QMessageBox::Ok);
}

int EndSignalPipe[2] = { -1, -1 };

void OnEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(EndSignalPipe[1], &byte, 1);
}

// Ctrl+C, a closed terminal and the session's SIGTERM end the client the way its Exit does: open dialogs
// closed, the windows closed in order, the settings saved. The handler only wakes the message loop.
class TEndSignals {
public:
    TEndSignals()
    {
        if (::pipe2(EndSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        FNotifier = std::make_unique<QSocketNotifier>(EndSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { End(); });
        struct sigaction action { };
        action.sa_handler = &OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : Signals)
            ::sigaction(signal, &action, nullptr);
    }
    ~TEndSignals()
    {
        Restore();
        FNotifier.reset();
        for (int& fd : EndSignalPipe)
            if (fd >= 0)
                ::close(std::exchange(fd, -1));
    }
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

private:
    static constexpr int Signals[] = { SIGINT, SIGTERM, SIGHUP };

    static void Restore()
    {
        for (const int signal : Signals)
            std::signal(signal, SIG_DFL);
    }
    void End()
    {
        char bytes[16];
        while (::read(EndSignalPipe[0], bytes, sizeof bytes) > 0) { }
        // A second signal ends the program at once, should the orderly way hang.
        Restore();
        for (int i = 0; i < 8; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                break;
            modal->close();
            QCoreApplication::processEvents();
        }
        if (FormMain)
            FormMain->close();
        else if (FormLogon)
            FormLogon->close();
        if (!FormMain && !(FormLogon && FormLogon->isVisible()))
            QCoreApplication::quit();
    }

    std::unique_ptr<QSocketNotifier> FNotifier;
};
} // namespace

int RunClient(int argc, char** argv)
{
    QApplication application(argc, argv);
    InitUiResources();
    if (application.arguments().contains(QStringLiteral("--check-install"))) {
        const int status = CheckInstallation(std::cout);
        FreeSounds();
        return status;
    }
    application.setOrganizationName(QStringLiteral("Oru"));
    application.setApplicationName(QStringLiteral("wimblo"));
    application.setQuitOnLastWindowClosed(false);
    SetApplicationTitle(QStringLiteral("Wimblo - Multiplayer Game"));
    const TEndSignals endSignals;
    TProfileQuestions questions;
    std::unique_ptr<TEngineTimer> engineTimer;
    bool quit = false;

    // 1. The sound engine, its output not started yet.
    Sounds();
    // 2. The profile, loaded and saved back at once.
    if (!StartUserProfile(&questions, QCoreApplication::applicationDirPath().toStdString()))
        quit = true;
    // 3. The engine with its connection settings.
    if (!quit) {
        OruClient = std::make_unique<TOruClient>();
        engineTimer = std::make_unique<TEngineTimer>();
        OruClient->OnSettingsError = [](const std::string& message) { ShowErrorBox(message); };
        try {
            OruClient->LoadConnectionSettings();
        } catch (const std::exception& error) {
            ShowErrorBox(error.what());
            quit = true;
        }
    }
    // 5. The logon window; its guard may find another instance running.
    if (!quit) {
        FormLogon = new TFormLogon();
        quit = FormLogon->QuitRequested();
    }
    // 6. The message loop; the wizard starts when the window is first shown.
    if (!quit) {
        FormLogon->show();
        application.exec();
        // Windows closed in the last turn of the loop are freed now, so their exit sounds are waited for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shutdown, in order: the windows, the engine, the profile, the sound engine.
    delete FormLogon;
    FormLogon = nullptr;
    if (OruClient) {
        OruClient->SaveProxySettings();
        engineTimer.reset();
        OruClient.reset();
    }
    if (UserProfile)
        ShutdownUserProfile();
    FreeSounds();
    return 0;
}

} // namespace oru
