#include "ui/logon/Startup.h"

#include "engine/OruClient.h"
#include "media/Sounds.h"
#include "ui/Text.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/OneInstance.h"
#include "ui/main/FormMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

// Resources of a static library are registered by name, outside any namespace.
static void RegisterUiResources()
{
#ifdef ORU_HAS_UI_RESOURCES
    Q_INIT_RESOURCE(ui);
#endif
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
} // namespace

int RunClient(int argc, char** argv)
{
    QApplication application(argc, argv);
    InitUiResources();
    application.setOrganizationName(QStringLiteral("Oru"));
    application.setApplicationName(QStringLiteral("wimblo"));
    application.setQuitOnLastWindowClosed(false);
    SetApplicationTitle(QStringLiteral("Wimblo - Multiplayer Game"));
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
