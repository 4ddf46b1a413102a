// Saves pictures of the logon wizard's pages, the game window and its dialogs, as a user sees them, into the
// folder given as the only argument. The address list comes from ORU_ADDRESS_LIST_URL; its game server
// must be running.
#include "engine/OruClient.h"
#include "media/Sounds.h"
#include "profile/UserProfile.h"
#include "ui/dialogs/FormAbout.h"
#include "ui/dialogs/FormEnterPassword.h"
#include "ui/dialogs/FormSettings.h"
#include "ui/dialogs/FormUserInfo.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/OneInstance.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace oru;

namespace {

QString OutFolder;

void Wait(int ms, const std::function<bool()>& until = {})
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && !(until && until())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool Save(QWidget* window, const char* name)
{
    window->raise();
    Wait(300);
    const QString file = QDir(OutFolder).filePath(QLatin1String(name));
    if (!window->grab().save(file)) {
        std::fprintf(stderr, "oru-shots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// The dialogs of the game window, each shown as its button opens it; suffix names the look.
bool SaveDialogs(const std::string& suffix)
{
    bool ok = true;
    const auto name = [&suffix](const char* stem) { return std::string(stem) + suffix + ".png"; };
    {
        TFormSettings settings(FormMain);
        settings.LoadFromProfile();
        settings.show();
        ok = Save(&settings, name("settings-fonts").c_str()) && ok;
        settings.pcMain->setCurrentWidget(settings.tsSounds);
        ok = Save(&settings, name("settings-sound").c_str()) && ok;
    }
    {
        TFormAbout about(FormMain);
        about.ShowAsGuest();
        about.show();
        ok = Save(&about, name("about").c_str()) && ok;
    }
    {
        // The own profile as the server sends it, taken here instead of by the game window's queue.
        TFullUserRecord record = OruClient->User().ToFullRecord();
        bool arrived = false;
        const auto queue = OruClient->OnUserInfo;
        OruClient->OnUserInfo = [&](const TFullUserRecord& r) {
            record = r;
            arrived = true;
        };
        OruClient->RequestUserInfo(OruClient->UserName());
        Wait(3000, [&] { return arrived; });
        OruClient->OnUserInfo = queue;
        TFormUserInfo profile(*OruClient, FormMain);
        profile.ShowUser(record, &FormMain->ilRanks, true);
        profile.show();
        profile.LoadPhotoFile(QStringLiteral(ORU_ASSETS_DIR "/pictures/04_cat_fishbowl.jpg"));
        ok = Save(&profile, name("profile").c_str()) && ok;
    }
    if (suffix.empty()) {
        TFormEnterPassword prompt(FormMain);
        prompt.show();
        prompt.ePassword->setText(QStringLiteral("secret"));
        ok = Save(&prompt, "password-prompt.png") && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: oru-shots OUT-FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    InitUiResources();
    application.setOrganizationName(QStringLiteral("Oru"));
    application.setQuitOnLastWindowClosed(false);
    SetApplicationTitle(QStringLiteral("Wimblo - Multiplayer Game"));
    OutFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(OutFolder);

    TProfileQuestions questions;
    Sounds();
    if (!StartUserProfile(&questions, QCoreApplication::applicationDirPath().toStdString()))
        return 1;
    UserProfile->ShowConnectedTime = true;
    UserProfile->LoginNames = { "bob", "carol" };
    UserProfile->LastUserName = "bob";
    OruClient = std::make_unique<TOruClient>();
    OruClient->LoadConnectionSettings();
    TEngineTimer engineTimer;

    bool ok = true;
    FormLogon = new TFormLogon();
    FormLogon->show();
    Wait(10000, [] { return LogonWindowActive && FormLogon->ServerFound(); });
    if (!FormLogon->ServerFound()) {
        std::fprintf(stderr, "oru-shots: the address list did not lead to a server\n");
        return 1;
    }
    ok = Save(FormLogon, "logon-step1.png") && ok;
    FormLogon->aProxyShowHide->trigger();
    FormLogon->cbUseProxy->click();
    FormLogon->eProxyserver->setText(QStringLiteral("proxy.example.net"));
    FormLogon->eProxyPort->setText(QStringLiteral("3128"));
    ok = Save(FormLogon, "logon-step0-proxy.png") && ok;
    FormLogon->cbUseProxy->click();
    FormLogon->eProxyserver->clear();
    FormLogon->aToStep1->trigger();

    // A guest logon on the game server: the server's staff message, then the game window.
    FormLogon->cbUserName->setEditText(QStringLiteral("Ann"));
    FormLogon->aGuestLogin->trigger();
    if (!OruClient->LoggedOn()) {
        std::fprintf(stderr, "oru-shots: the guest logon failed: %s\n",
            qPrintable(FormLogon->lStep2ErrorInfo->text()));
        return 1;
    }
    ok = Save(FormLogon, "logon-step2-staff.png") && ok;
    if (!FormMain)
        FormLogon->aNext->trigger();
    Wait(2000);
    ok = Save(FormMain, "main-window.png") && ok;
    ok = SaveDialogs("") && ok;

    // Another skin, loaded into the open window: its package beside the program, its colour file in the
    // store folder.
    const QString store = QString::fromStdString(UserProfile->StoreFolder);
    QDir().mkpath(store + QStringLiteral("skins"));
    QFile::copy(
        QStringLiteral(ORU_ASSETS_DIR "/skins/Midnight.ini"), store + QStringLiteral("skins/Midnight.ini"));
    UserProfile->Skin = "Midnight";
    UserProfile->Save(ProfileFileName, false);
    UserProfile->Load(ProfileFileName);
    FormMain->LoadSkin();
    ok = Save(FormMain, "main-window-midnight.png") && ok;
    ok = SaveDialogs("-midnight") && ok;
    UserProfile->Skin.clear();
    UserProfile->Save(ProfileFileName, false);
    delete FormMain;
    FormMain = nullptr;
    OruClient->Disconnect();
    FormLogon->show();
    FormLogon->StartWizard();

    // Last: a list announcing a newer client turns the wizard into the update page for good.
    if (const char* newer = std::getenv("ORU_SHOTS_NEWER_LIST_URL")) {
        ::setenv("ORU_ADDRESS_LIST_URL", newer, 1);
        FormLogon->btDetermineHost->click();
        Wait(3500);
        ok = Save(FormLogon, "logon-update.png") && ok;
    }

    delete FormLogon;
    FormLogon = nullptr;
    OruClient.reset();
    ShutdownUserProfile();
    FreeSounds();
    return ok ? 0 : 1;
}
