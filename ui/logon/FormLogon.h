#pragma once

#include "ui/base/ActionButton.h"
#include "ui/base/FormStorage.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace oru {

class TOneInstance;
class TSound;
class TUpdateAnimation;

// The logon window: finds the server, takes the login information, logs on and hands over to the game
// window. The application's main window: closing it ends the client.
class TFormLogon : public QWidget {
    Q_OBJECT
public:
    explicit TFormLogon(QWidget* parent = nullptr);
    ~TFormLogon() override;

    // True when the single-instance check decided that this copy ends.
    bool QuitRequested() const;

    void StartWizard();
    void LoadLogonFields();
    void SaveLogonFields();
    void ProxyFieldsToEngine();
    void ShowStep0(bool autoContinue);
    void ShowStep1();
    void ShowStep2Progress(const QString& text);
    void ShowStep2Result(const QString& text, const QString& welcomeText);
    void ShowNeedUpdate();
    void ShowFindingServers();

    // Action handlers.
    void aLoginExecute();
    void aGuestLoginExecute();
    void aProxyShowHideExecute();
    void aExitExecute();
    void aBackExecute();
    void aCancelExecute();
    void aNextExecute();
    void aResolveIPExecute();
    void aToStep1Execute();
    void aToStep0Execute();
    void aToStep0aExecute();
    // After a lost connection: the same logon again, then back into the room it was in.
    void aReconnectExecute();
    void cbUseProxyClick();
    void btDetermineHostClick();

    bool ServerFound() const { return FServerFound; }
    TSound* ExitSound() const { return FExitSound; }
    TUpdateAnimation* Animation() const { return FAnimation; }

    // Controls and actions, by the names the rest of the client and the tests use.
    QStackedWidget* pcSteps;
    QWidget *tsStep0, *tsStep1, *tsStep2, *tsNeedUpdate;
    QLabel *lStep0, *lStep0Descr, *lStep0Info;
    QGroupBox* gbProxy;
    QCheckBox* cbUseProxy;
    QLabel *lProxyServer, *lProxyPort, *lProxyUsername, *lProxyPassword, *lProxyNote;
    QLineEdit *eProxyserver, *eProxyPort, *eProxyUsername, *eProxyPassword;
    TActionButton *btStep0, *btExit0;
    QLabel *lStep1, *lStep1Descr, *lHost, *lUserName, *lPassword;
    QComboBox *eHost, *cbUserName;
    QToolButton* btDetermineHost;
    QLineEdit* ePassword;
    QCheckBox* cbRememberPassword;
    TActionButton *btLogin, *btTrial, *btExit1, *btProxy, *btReconnect;
    QLabel *lStep2, *lStep2Descr, *lStep2Info, *lStep2ErrorInfo;
    TActionButton *btBack, *btExit2, *btNextCancel;
    QLabel *JvStaticText1, *JvStaticText2, *JvLabel1, *JvLabel2, *JvLinkLabel1, *lUpdTextEnd;
    QWidget* Panel1;
    QLabel *Image1, *Image2, *Image3, *Image4, *Image5, *Image6;

    QAction *aLogin, *aGuestLogin, *aProxyShowHide, *aExit, *aBack, *aCancel, *aNext, *aResolveIP, *aToStep1,
        *aToStep0, *aToStep0a, *aReconnect;
    QList<QAction*> alLogon;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateActions();
    void ApplySkinColours();
    // Connects and runs logon (which blocks and throws), showing the progress and the outcome on page 2;
    // the server's staff message keeps the page until Next when showWelcome is set.
    void Logon(const QString& progressText, const QString& successText, const std::function<void()>& logon,
        bool showWelcome = true);
    void ShowReconnectOffer();
    static void ProcessMessages();

    TOneInstance* FGuard = nullptr;
    bool FFirstActivation = true;
    // The window has been closed: the client is ending, and nothing shows it again.
    bool FClosed = false;
    int FDesignWidth = 0;
    int FDesignHeight = 0;
    TSound* FExitSound = nullptr;
    bool FServerFound = false;
    TUpdateAnimation* FAnimation = nullptr;
    TFormStorage FStorage { QStringLiteral("FormLogon") };
};

} // namespace oru
