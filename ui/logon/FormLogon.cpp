/*
 * Runs the logon wizard, a window of four stacked pages: proxy settings, login data, logon
 * progress and an out-of-date notice. The first showing queues StartWizard, which fills the boxes
 * from the profile and the engine and runs the discovery; a logon then goes through Logon to
 * ShowStep2Result, and aNextExecute opens the game window. While the engine waits, OnWork pumps
 * events, so a click or a close can run one handler while another is still on the stack.
 * FServerFound and FClosed carry results back to the code that waited.
 */
#include "ui/logon/FormLogon.h"

#include "base/Clock.h"
#include "engine/Discovery.h"
#include "engine/OruClient.h"
#include "media/Sounds.h"
#include "platform/OpenUrl.h"
#include "profile/IniFile.h"
#include "profile/UserProfile.h"
#include "protocol/Codes.h"
#include "ui/base/Accessible.h"
#include "ui/base/Look.h"
#include "ui/base/Text.h"
#include "ui/logon/AccountLink.h"
#include "ui/logon/OneInstance.h"
#include "ui/logon/Startup.h"
#include "ui/logon/UpdateAnimation.h"
#include "ui/main/FormMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace oru {

namespace {

constexpr int DesignClientWidth = 473;
constexpr int DesignClientHeight = 338;

// A flat title bar with a border on three sides: the open side faces its partner bar.
class TTitleBar : public QLabel {
public:
    TTitleBar(const QString& text, QWidget* parent, bool openBelow)
        : QLabel(text, parent)
        , FOpenBelow(openBelow)
    {
        setAlignment(Qt::AlignCenter);
        setTextFormat(Qt::PlainText);
        SetBackground(this, DesignContentColor);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The label paints its text first; the border lines then go on top of it.
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QColor(0x80, 0x80, 0x80));
        const QRect r = rect().adjusted(0, 0, -1, -1);
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.drawLine(
            FOpenBelow ? r.topLeft() : r.bottomLeft(), FOpenBelow ? r.topRight() : r.bottomRight());
    }

private:
    bool FOpenBelow;
};

// The update page's link to the download page; style colours it.
QString DownloadLink(const QString& style)
{
    const QString page = QStringLiteral(ORU_DOWNLOAD_PAGE).toHtmlEscaped();
    // The page address serves as both the target and the visible text. A style is either empty or
    // begins with a space, because it follows the closing quote of the address.
    return QStringLiteral("<a href=\"%1\"%2>%1</a>").arg(page, style);
}

QLabel* MakeLabel(
    const QString& text, QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    return label;
}

// The two bars at the top of each page.
void AddTitleBars(QVBoxLayout* layout, QWidget* page, const QString& title, const QString& subtitle,
    QLabel*& lTitle, QLabel*& lSubtitle)
{
    lTitle = new TTitleBar(title, page, false);
    lTitle->setFont(ArialFont(24, true));
    lTitle->setFixedHeight(36);
    lSubtitle = new TTitleBar(subtitle, page, true);
    lSubtitle->setFont(ArialFont(13, false));
    lSubtitle->setFixedHeight(20);
    // The bars get a layout of their own with no spacing, so that they touch whatever spacing the
    // page's layout uses.
    auto* bars = new QVBoxLayout;
    bars->setSpacing(0);
    bars->addWidget(lTitle);
    bars->addWidget(lSubtitle);
    layout->addLayout(bars);
}

QWidget* MakePanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    // ApplySkinColours finds several of these panels by this name. A panel renamed here but not
    // there would keep its old background on a skin.
    panel->setObjectName(QLatin1String(name));
    return panel;
}

} // namespace

TFormLogon::TFormLogon(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormLogon"));
    // The guard comes before anything else: a second copy must not get as far as its window.
    FGuard = new TOneInstance(this);
    FGuard->InformUser = true;
    FGuard->RaisePriorInstance = true;
    FGuard->Loaded();

    setWindowTitle(QStringLiteral("Login to Wimblo - Multiplayer Game"));
    setWindowIcon(QIcon(QPixmap::fromImage(BuiltInPicture(QStringLiteral("icon_32")))));
    setFont(DesignFont());
    SetBackground(this, DesignPanelColor);
    // The actions must exist before the controls, because CreateControls hands them to the buttons
    // through SetAction.
    CreateActions();
    CreateControls();
    resize(DesignClientWidth, DesignClientHeight);
    FDesignWidth = width();
    FDesignHeight = height();
    // A fixed border: the user neither resizes nor maximises the window, and it never grows beyond its
    // size at creation.
    setFixedSize(FDesignWidth, FDesignHeight);
    FExitSound = nullptr;
    // This needs the finished controls, since it goes through them one by one. Without a skin name
    // the design colours set above stay.
    if (!UserProfile->Skin.empty())
        ApplySkinColours();
    // Without a stored placement the window is centred on the primary screen's free area. On a
    // free area of 1920x1040 at the origin, a window of 473x338 goes to 959 - 236 = 723 across and
    // 519 - 168 = 351 down.
    if (!FStorage.RestorePlacement(this)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

TFormLogon::~TFormLogon()
{
    LogonWindowActive = false;
    // The game window goes first, while the sound output still exists, and the global pointer is
    // cleared so that nothing finds the deleted window through it.
    delete FormMain;
    FormMain = nullptr;
    delete FGuard;
    FGuard = nullptr;
    // The exit sound is started just before the window closes, so it is heard out here, in steps
    // of 10 ms with events still handled. ShutdownSound must come after this wait or it would cut
    // the sound off.
    if (FExitSound) {
        while (FExitSound->IsPlaying()) {
            Clock().SleepMs(10);
            ProcessMessages();
        }
    }
    ShutdownSound();
}

bool TFormLogon::QuitRequested() const
{
    // Without a guard, as after the destructor has cleared it, the answer is false.
    return FGuard && FGuard->QuitRequested();
}

void TFormLogon::ProcessMessages()
{
    // User input is handled too, not just painting. That is what makes Cancel, Exit and the close
    // box work during a blocking engine call, and it means that member state may have changed
    // whenever this returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TFormLogon::CreateActions()
{
    // The action is taken by reference to its member pointer, so one call creates the action,
    // stores it, gives it its shortcut and connects its handler. An empty key sequence means no
    // shortcut.
    auto make = [this](QAction*& action, const QString& caption, const QKeySequence& shortcut, auto handler) {
        action = new QAction(caption, this);
        action->setShortcut(shortcut);
        // A shortcut belongs to the buttons that run its action (TActionButton), so it works on the page
        // that shows them and not, say, a logon from the server search or a second one while one runs.
        action->setShortcutContext(Qt::WindowShortcut);
        // ShowNeedUpdate disables every action through this list, so an action created elsewhere
        // would stay usable on the update page.
        alLogon.append(action);
        connect(action, &QAction::triggered, this, handler);
    };
    make(aLogin, QStringLiteral("&Login"), QKeySequence(Qt::ALT | Qt::Key_L), &TFormLogon::aLoginExecute);
    make(aGuestLogin, QStringLiteral("&Free Guest Access"), QKeySequence(Qt::ALT | Qt::Key_F),
        &TFormLogon::aGuestLoginExecute);
    make(aProxyShowHide, QStringLiteral("&Proxy settings"), QKeySequence(Qt::ALT | Qt::Key_P),
        &TFormLogon::aProxyShowHideExecute);
    make(aExit, QStringLiteral("E&xit"), QKeySequence(Qt::ALT | Qt::Key_X), &TFormLogon::aExitExecute);
    make(aBack, QStringLiteral("&Back"), QKeySequence(Qt::ALT | Qt::Key_B), &TFormLogon::aBackExecute);
    make(aCancel, QStringLiteral("&Cancel"), QKeySequence(), &TFormLogon::aCancelExecute);
    make(aNext, QStringLiteral("Next"), QKeySequence(), &TFormLogon::aNextExecute);
    make(aResolveIP, QStringLiteral("Resolve ORU address"), QKeySequence(), &TFormLogon::aResolveIPExecute);
    make(aToStep1, QStringLiteral("Continue"), QKeySequence(), &TFormLogon::aToStep1Execute);
    make(aToStep0, QStringLiteral("aToStep0"), QKeySequence(), &TFormLogon::aToStep0Execute);
    make(aToStep0a, QStringLiteral("aToStep0a"), QKeySequence(), &TFormLogon::aToStep0aExecute);
    make(aReconnect, QStringLiteral("&Reconnect"), QKeySequence(Qt::ALT | Qt::Key_R),
        &TFormLogon::aReconnectExecute);
    aReconnect->setToolTip(QStringLiteral("Log on again and go back to the room you were in"));
}

void TFormLogon::CreateControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pcSteps = new QStackedWidget(this);
    outer->addWidget(pcSteps);

    // The stretch comes before the buttons and so pushes them to the right edge of the row.
    auto buttonRow = [](QWidget* page, const char* name, std::initializer_list<QWidget*> buttons) {
        QWidget* panel = MakePanel(page, name);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch();
        // The cast below is not checked at run time: whatever is passed in this list must be a
        // push button.
        for (QWidget* button : buttons) {
            button->setMinimumWidth(88);
            // Enter presses the focused button, as in a dialog.
            static_cast<QPushButton*>(button)->setAutoDefault(true);
            row->addWidget(button);
        }
        return panel;
    };

    // Page 0: server retrieval and the proxy settings.
    tsStep0 = MakePanel(pcSteps, "tsStep0");
    {
        auto* page = new QVBoxLayout(tsStep0);
        page->setContentsMargins(8, 8, 8, 8);
        AddTitleBars(page, tsStep0, QStringLiteral("Starting"), QStringLiteral("Server retrieval"), lStep0,
            lStep0Descr);
        QWidget* space = MakePanel(tsStep0, "pStep0Space");
        auto* body = new QVBoxLayout(space);
        body->setContentsMargins(0, 4, 0, 0);
        lStep0Info = MakeLabel(QString(), space, Qt::AlignCenter);
        body->addWidget(lStep0Info);
        gbProxy = new QGroupBox(QStringLiteral(" Proxy settings "), space);
        auto* grid = new QGridLayout(gbProxy);
        grid->setVerticalSpacing(3);
        cbUseProxy = new QCheckBox(QStringLiteral("Use proxy"), gbProxy);
        grid->addWidget(cbUseProxy, 0, 0, 1, 2);
        lProxyServer = MakeLabel(QStringLiteral("Proxy server:"), gbProxy);
        eProxyserver = new QLineEdit(gbProxy);
        lProxyPort = MakeLabel(QStringLiteral("Proxy port:"), gbProxy);
        eProxyPort = new QLineEdit(gbProxy);
        eProxyPort->setMaximumWidth(80);
        lProxyNote
            = MakeLabel(QStringLiteral("Leave blank if not using a proxy username/password:"), gbProxy);
        lProxyUsername = MakeLabel(QStringLiteral("Proxy username:"), gbProxy);
        eProxyUsername = new QLineEdit(gbProxy);
        lProxyPassword = MakeLabel(QStringLiteral("Proxy password:"), gbProxy);
        eProxyPassword = new QLineEdit(gbProxy);
        eProxyPassword->setEchoMode(QLineEdit::Password);
        NameBy(lProxyServer, eProxyserver);
        NameBy(lProxyPort, eProxyPort);
        NameBy(lProxyUsername, eProxyUsername);
        NameBy(lProxyPassword, eProxyPassword);
        grid->addWidget(lProxyServer, 1, 0);
        grid->addWidget(eProxyserver, 1, 1);
        grid->addWidget(lProxyPort, 2, 0);
        grid->addWidget(eProxyPort, 2, 1, Qt::AlignLeft);
        grid->addWidget(lProxyNote, 3, 0, 1, 2);
        grid->addWidget(lProxyUsername, 4, 0);
        grid->addWidget(eProxyUsername, 4, 1);
        grid->addWidget(lProxyPassword, 5, 0);
        grid->addWidget(eProxyPassword, 5, 1);
        body->addWidget(gbProxy);
        body->addStretch();
        page->addWidget(space, 1);
        btStep0 = new TActionButton(tsStep0);
        btExit0 = new TActionButton(tsStep0);
        page->addWidget(buttonRow(tsStep0, "pStep0Buttons", { btStep0, btExit0 }));
        btStep0->SetAction(aToStep1);
        btExit0->SetAction(aExit);
        // The signal is clicked, not toggled, so only the user's own click arrives here. Code that
        // sets the check itself has to call cbUseProxyClick afterwards, as LoadLogonFields does.
        connect(cbUseProxy, &QCheckBox::clicked, this, &TFormLogon::cbUseProxyClick);
    }
    pcSteps->addWidget(tsStep0);

    // Page 1: the login information.
    tsStep1 = MakePanel(pcSteps, "tsStep1");
    {
        auto* page = new QVBoxLayout(tsStep1);
        page->setContentsMargins(8, 8, 8, 8);
        AddTitleBars(page, tsStep1, QStringLiteral("Step 1"), QStringLiteral("Enter login information"),
            lStep1, lStep1Descr);
        QWidget* space = MakePanel(tsStep1, "pSpace");
        auto* centre = new QHBoxLayout(space);
        QWidget* login = MakePanel(space, "pLogin");
        auto* grid = new QGridLayout(login);
        grid->setVerticalSpacing(8);
        lHost = MakeLabel(QStringLiteral("Host:"), login);
        eHost = new QComboBox(login);
        eHost->setMinimumWidth(180);
        btDetermineHost = new QToolButton(login);
        btDetermineHost->setArrowType(Qt::RightArrow);
        btDetermineHost->setToolTip(QStringLiteral("Refresh"));
        lUserName = MakeLabel(QStringLiteral("Username:"), login);
        cbUserName = new QComboBox(login);
        cbUserName->setEditable(true);
        // A typed name is not added to the list when Enter is pressed; the entries come from the
        // profile's login names in LoadLogonFields.
        cbUserName->setInsertPolicy(QComboBox::NoInsert);
        lPassword = MakeLabel(QStringLiteral("Password:"), login);
        ePassword = new QLineEdit(login);
        ePassword->setEchoMode(QLineEdit::Password);
        // The filter lets eventFilter turn Enter in this field into a login.
        ePassword->installEventFilter(this);
        cbRememberPassword = new QCheckBox(QStringLiteral("Remember password"), login);
        NameBy(lHost, eHost);
        NameBy(lUserName, cbUserName);
        NameBy(lPassword, ePassword);
        btDetermineHost->setAccessibleName(btDetermineHost->toolTip());
        grid->addWidget(lHost, 0, 0);
        grid->addWidget(eHost, 0, 1);
        grid->addWidget(btDetermineHost, 0, 2);
        grid->addWidget(lUserName, 1, 0);
        grid->addWidget(cbUserName, 1, 1);
        grid->addWidget(lPassword, 2, 0);
        grid->addWidget(ePassword, 2, 1);
        grid->addWidget(cbRememberPassword, 3, 1);
        grid->addWidget(MakeAccountLink(login), 4, 1, Qt::AlignLeft | Qt::AlignTop);
        btReconnect = new TActionButton(login);
        btReconnect->setObjectName(QStringLiteral("btReconnect"));
        btReconnect->SetAction(aReconnect);
        btReconnect->setMinimumWidth(88);
        // Hidden until ShowReconnectOffer finds that there is a lost session to go back to.
        btReconnect->hide();
        grid->addWidget(btReconnect, 5, 1, Qt::AlignLeft);
        centre->addStretch();
        centre->addWidget(login);
        centre->addStretch();
        page->addWidget(space, 1);
        btLogin = new TActionButton(tsStep1);
        btTrial = new TActionButton(tsStep1);
        btExit1 = new TActionButton(tsStep1);
        btProxy = new TActionButton(tsStep1);
        btTrial->setMinimumWidth(120);
        page->addWidget(buttonRow(tsStep1, "pButtons2", { btLogin, btTrial, btExit1, btProxy }));
        btLogin->SetAction(aLogin);
        btTrial->SetAction(aGuestLogin);
        btExit1->SetAction(aExit);
        btProxy->SetAction(aProxyShowHide);
        connect(btDetermineHost, &QToolButton::clicked, this, &TFormLogon::btDetermineHostClick);
    }
    pcSteps->addWidget(tsStep1);

    // Page 2: logging on.
    tsStep2 = MakePanel(pcSteps, "tsStep2");
    {
        auto* page = new QVBoxLayout(tsStep2);
        page->setContentsMargins(8, 8, 8, 8);
        AddTitleBars(
            page, tsStep2, QStringLiteral("Step 2"), QStringLiteral("Logon to server"), lStep2, lStep2Descr);
        QWidget* space = MakePanel(tsStep2, "pStep2Space");
        auto* body = new QVBoxLayout(space);
        body->setContentsMargins(12, 12, 12, 4);
        lStep2Info = MakeLabel(QString(), space, Qt::AlignCenter);
        lStep2Info->setFont(ArialFont(13, true));
        // The staff message comes from the server: shown as plain text, never as markup.
        lStep2ErrorInfo = MakeLabel(QString(), space, Qt::AlignHCenter | Qt::AlignTop);
        lStep2ErrorInfo->setWordWrap(true);
        body->addWidget(lStep2Info);
        body->addWidget(lStep2ErrorInfo, 1);
        page->addWidget(space, 1);
        btBack = new TActionButton(tsStep2);
        btExit2 = new TActionButton(tsStep2);
        btNextCancel = new TActionButton(tsStep2);
        page->addWidget(buttonRow(tsStep2, "pStep2Buttons", { btBack, btExit2, btNextCancel }));
        btBack->SetAction(aBack);
        btExit2->SetAction(aExit);
        // One button serves two actions in turn: ShowStep2Progress makes it Cancel while a logon
        // runs, and the result or a failure makes it Next again. Code that reacts to the button
        // must therefore ask which action it holds.
        btNextCancel->SetAction(aNext);
        // Enter anywhere else on the page presses Next while it is enabled (keyPressEvent).
        btNextCancel->setDefault(true);
    }
    pcSteps->addWidget(tsStep2);

    // Page 3: the client is out of date.
    tsNeedUpdate = MakePanel(pcSteps, "tsNeedUpdate");
    {
        auto* page = new QVBoxLayout(tsNeedUpdate);
        page->setContentsMargins(8, 8, 8, 8);
        AddTitleBars(page, tsNeedUpdate, QStringLiteral("Error"), QStringLiteral("Incorrect ORU version"),
            JvStaticText1, JvStaticText2);
        JvLabel1 = MakeLabel(
            QStringLiteral(
                "You are currently using an old version of this Game which is no longer supported."),
            tsNeedUpdate, Qt::AlignCenter);
        JvLabel1->setWordWrap(true);
        JvLabel2 = MakeLabel(
            QStringLiteral("There is a newer version of this Game for you to download.  Please visit:"),
            tsNeedUpdate, Qt::AlignCenter);
        JvLabel2->setWordWrap(true);
        JvLinkLabel1 = new QLabel(tsNeedUpdate);
        JvLinkLabel1->setTextFormat(Qt::RichText);
        JvLinkLabel1->setText(DownloadLink(QString()));
        JvLinkLabel1->setAlignment(Qt::AlignCenter);
        JvLinkLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(JvLinkLabel1, &QLabel::linkActivated, this,
            [](const QString& link) { OpenUrl(link.toStdString()); });
        lUpdTextEnd = MakeLabel(QString(), tsNeedUpdate, Qt::AlignCenter);
        page->addSpacing(6);
        page->addWidget(JvLabel1);
        page->addWidget(JvLabel2);
        page->addWidget(JvLinkLabel1);
        page->addWidget(lUpdTextEnd);
        Panel1 = MakePanel(tsNeedUpdate, "Panel1");
        // The pictures inside are placed by coordinates and not by a layout, so the panel has no
        // size of its own to offer and needs a fixed one.
        Panel1->setFixedSize(440, 116);
        auto picture = [this](const char* name, const QString& file, QPoint at) {
            auto* label = new QLabel(Panel1);
            label->setObjectName(QLatin1String(name));
            label->setPixmap(QPixmap::fromImage(BuiltInPicture(file)));
            // No layout sizes this label, so it has to take the size of its picture itself.
            label->adjustSize();
            label->move(at);
            return label;
        };
        Image4 = picture("Image4", QStringLiteral("update_image4"), QPoint(20, 102));
        Image3 = picture("Image3", QStringLiteral("update_image3"), QPoint(380, 4));
        Image1 = picture("Image1", QStringLiteral("update_image1"), QPoint(300, 14));
        Image6 = picture("Image6", QStringLiteral("update_image6"), QPoint(326, 14));
        Image5 = picture("Image5", QStringLiteral("update_image5"), QPoint(352, 14));
        Image2 = picture("Image2", QStringLiteral("update_image2"), QPoint(20, 62));
        page->addWidget(Panel1, 0, Qt::AlignHCenter);
        page->addStretch();
    }
    pcSteps->addWidget(tsNeedUpdate);
    pcSteps->setCurrentIndex(0);

    // Server and player texts are never read as markup; only the links, made as rich text, are.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->textFormat() != Qt::RichText && label->pixmap().isNull())
            label->setTextFormat(Qt::PlainText);
    // Brings the proxy fields into line with the box, which starts unchecked: they begin disabled.
    cbUseProxyClick();
}

void TFormLogon::ApplySkinColours()
{
    const TUserProfile& profile = *UserProfile;
    const QColor panel = ToQColor(profile.PanelColor);
    const QColor content = ToQColor(profile.ContentColor);
    const QColor text = ToQColor(profile.TextColor);
    const QColor text2 = ToQColor(profile.Text2Color);
    SetBackground(this, panel);
    // The list's type is spelled out because the members are pointers to different classes, from
    // which no common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*> { pcSteps, tsStep0, tsStep1, tsStep2, tsNeedUpdate,
             lStep0Info, lStep2Info, lStep2ErrorInfo, JvLabel1, JvLabel2, JvLinkLabel1, lUpdTextEnd,
             lProxyServer, cbRememberPassword, gbProxy })
        SetBackground(w, panel);
    // These panels have no member pointer and are reached by the object names given in
    // CreateControls. A name that is not found is passed over.
    for (const char* name :
        { "pStep0Space", "pStep0Buttons", "pSpace", "pLogin", "pButtons2", "pStep2Space", "pStep2Buttons" })
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            SetBackground(w, panel);
    SetTextColour(gbProxy, text2);
    const std::initializer_list<QLabel*> bars
        = { lStep0, lStep0Descr, lStep1, lStep1Descr, lStep2, lStep2Descr, JvStaticText1, JvStaticText2 };
    for (QLabel* bar : bars) {
        SetBackground(bar, content);
        SetTextColour(bar, text);
    }
    for (QWidget* w : std::initializer_list<QWidget*> {
             eProxyserver, eProxyPort, eProxyUsername, eProxyPassword, eHost, cbUserName, ePassword }) {
        SetBackground(w, content);
        SetTextColour(w, text);
    }
    for (QWidget* w : std::initializer_list<QWidget*> { lStep0Info, cbUseProxy, lProxyServer, lProxyPort,
             lProxyUsername, lProxyPassword, lProxyNote, lHost, lUserName, lPassword, cbRememberPassword,
             lStep2Info, lStep2ErrorInfo })
        SetTextColour(w, text);
    // The link label is made in another unit and is known here only by its object name.
    if (auto* link = findChild<QLabel*>(QStringLiteral("lCreateAccount")))
        ColourAccountLink(link, text, panel);
    // A link takes its own colour, not the label's: on a dark skin the default blue is unreadable.
    JvLinkLabel1->setText(
        DownloadLink(QStringLiteral(" style=\"color: %1\"").arg(ReadableOn(text, panel).name())));
}

void TFormLogon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FFirstActivation)
        return;
    // The window is hidden and shown again around the game window. The flag keeps those later
    // showings from queuing the wizard once more.
    FFirstActivation = false;
    OruClient->OnWork = [](int, int) { ProcessMessages(); };
    // The wizard starts once the window is on the screen, from the message loop.
    QMetaObject::invokeMethod(this, &TFormLogon::StartWizard, Qt::QueuedConnection);
}

void TFormLogon::closeEvent(QCloseEvent* event)
{
    // The placement is stored while the window is still on the screen, before the base class
    // handles the event.
    FStorage.SavePlacement(this);
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        // StartWizard may still be waiting in the discovery further down the stack. It looks at
        // this flag when it gets control back, so as not to show the closed window again.
        FClosed = true;
        // Closing the window ends the client as Exit does, so a blocking wait in progress (the discovery
        // of a slow address list, the logon) ends too, rather than keeping the hidden process alive.
        if (OruClient)
            OruClient->SetStopped(true);
        QCoreApplication::quit();
    }
}

void TFormLogon::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A window manager may offer to maximise any window; this one keeps its fixed size.
    static constexpr Qt::WindowStates Large = Qt::WindowMaximized | Qt::WindowFullScreen;
    // The state is put back from the message loop, after this change has been fully handled. Only
    // the two large states are removed, so a minimised window stays minimised.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Large))
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Large); }, Qt::QueuedConnection);
}

void TFormLogon::keyPressEvent(QKeyEvent* event)
{
    // A key no control took: Enter on the logon page is its default button, Next, while that is enabled.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad arrives with the keypad modifier, which is masked out, so it counts
    // as plain Enter while Ctrl+Enter does not. While the button holds Cancel the test fails, so a
    // stray Enter that reaches the page does not break off the logon.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && pcSteps->currentWidget() == tsStep2 && btNextCancel->Action() == aNext
        && btNextCancel->isEnabled()) {
        btNextCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFormLogon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ePassword && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            aLogin->trigger();
            // The key is used up here, so the field does not handle the same Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormLogon::StartWizard()
{
    LogonWindowActive = true;
    // The sound output's libraries load now that the window is up, while the wizard waits for the
    // discovery, rather than when the game window starts its sounds.
    QMetaObject::invokeMethod(
        this, [] { AudioOutput(); }, Qt::QueuedConnection);
    // A game window that went away has detached the engine; the discovery's wait needs the handler.
    OruClient->OnWork = [](int, int) { ProcessMessages(); };
    // The boxes must be filled before the discovery starts, because aResolveIPExecute copies them
    // into the engine. Blank boxes would replace the engine's proxy settings with nothing.
    LoadLogonFields();
    // This returns only when the discovery is over, whether it succeeded or not, so FServerFound
    // is valid from here on.
    ShowStep0(true);
    // These texts come after the discovery because ShowStep1 and aResolveIPExecute write the same
    // bars and would wipe them.
    if (!OruClient->NeverLoggedOn() && !OruClient->IsConnected()) {
        lStep1->setText(QStringLiteral("Disconnected"));
        lStep0->setText(QStringLiteral("Disconnected"));
        // Why the server ended the session (its last text, such as a kick), where the player looks next.
        // The server's own text is shown even when the server can no longer be found (it shut down): it
        // says why, and the host box beside the arrow still says that no server was found. A loss without
        // such a text leaves the retry hint in place.
        const QString reason = ToQ(OruClient->DisconnectReason());
        if ((FServerFound || OruClient->DisconnectReasonIsServerText()) && !reason.isEmpty()) {
            lStep1Descr->setText(reason);
            // The bar is a single line of fixed height, so a long reason can be cut off there; the
            // tooltip holds all of it.
            lStep1Descr->setToolTip(reason);
        }
    }
    // After a failed discovery the last ShowStep1 ran before FServerFound was cleared, so the
    // button's visibility is worked out again from the final value.
    ShowReconnectOffer();
    // Closed while the discovery waited (Exit, the close box, an end signal): the client is ending.
    if (FClosed)
        return;
    // When the wizard starts again from aNextExecute or after a game, the window may be hidden; at
    // the first start this changes nothing.
    show();
}

void TFormLogon::ShowReconnectOffer()
{
    // Offered once a session was lost rather than ended, while the server can be reached.
    btReconnect->setVisible(FServerFound && !OruClient->NeverLoggedOn() && OruClient->CanLogonAgain());
}

void TFormLogon::LoadLogonFields()
{
    const TUserProfile& profile = *UserProfile;
    cbUserName->clear();
    for (const std::string& name : profile.LoginNames)
        cbUserName->addItem(ToQ(name));
    // The first entry added to an empty combo box becomes its current text. The last name used is
    // therefore set after the list is filled, and it need not be in the list.
    cbUserName->setEditText(ToQ(profile.LastUserName));
    cbRememberPassword->setChecked(profile.RememberPassword);
    // The password box is filled only if the profile says to remember it; otherwise it is emptied,
    // even if something had been typed.
    ePassword->setText(profile.RememberPassword ? ToQ(profile.Password) : QString());
    cbUseProxy->setChecked(OruClient->UseProxy());
    // Setting the check in code does not send clicked, so the fields' enabled state is brought up
    // to date by hand.
    cbUseProxyClick();
    eProxyserver->setText(ToQ(OruClient->ProxyServer()));
    eProxyPort->setText(QString::number(OruClient->ProxyPort()));
    eProxyUsername->setText(ToQ(OruClient->ProxyUsername()));
    eProxyPassword->setText(ToQ(OruClient->ProxyPassword()));
}

void TFormLogon::SaveLogonFields()
{
    TUserProfile& profile = *UserProfile;
    // Called from aNextExecute. A logon that throws leaves Next disabled, so a name that failed
    // there is not stored.
    profile.SetLastUserName(FromQ(cbUserName->currentText()));
    profile.RememberPassword = cbRememberPassword->isChecked();
    // Unticking the box also wipes a password kept from earlier, since an empty string replaces
    // it.
    profile.Password = profile.RememberPassword ? FromQ(ePassword->text()) : std::string();
}

void TFormLogon::ProxyFieldsToEngine()
{
    OruClient->SetUseProxy(cbUseProxy->isChecked());
    OruClient->SetProxyServer(FromQ(eProxyserver->text()));
    OruClient->SetProxyUsername(FromQ(eProxyUsername->text()));
    OruClient->SetProxyPassword(FromQ(eProxyPassword->text()));
    bool ok = false;
    // Blanks around the number are accepted, so " 8080 " gives 8080. An empty field or text such
    // as "80a" is not a number and gives 0.
    const int port = eProxyPort->text().trimmed().toInt(&ok);
    OruClient->SetProxyPort(ok ? port : 0);
}

void TFormLogon::cbUseProxyClick()
{
    const bool on = cbUseProxy->isChecked();
    // The labels are switched along with their fields, so the whole block greys out together.
    for (QWidget* w : std::initializer_list<QWidget*> { lProxyServer, lProxyPort, lProxyUsername,
             lProxyPassword, lProxyNote, eProxyserver, eProxyPort, eProxyUsername, eProxyPassword })
        w->setEnabled(on);
}

void TFormLogon::ShowStep0(bool autoContinue)
{
    pcSteps->setCurrentWidget(tsStep0);
    // A failed discovery leaves this button as "Retry" with another action; showing the page again
    // gives it back its "Continue" action.
    btStep0->SetAction(aToStep1);
    lStep0Info->clear();
    ProcessMessages();
    if (autoContinue) {
        // With autoContinue the page only passes by: the discovery runs inside the next call, and
        // the disabled button cannot start a second one while events are pumped. Without it the
        // page stays, for the proxy settings to be edited.
        btStep0->setEnabled(false);
        aToStep1Execute();
    } else {
        btStep0->setEnabled(true);
    }
}

void TFormLogon::ShowStep1()
{
    // The offer depends on FServerFound and the engine's session, either of which may have changed
    // since the page was last shown.
    ShowReconnectOffer();
    // The user name is what the page asks for first; shown again, the page keeps the focus where it is.
    const bool entering = pcSteps->currentWidget() != tsStep1;
    pcSteps->setCurrentWidget(tsStep1);
    if (entering)
        cbUserName->setFocus(Qt::OtherFocusReason);
    // The bars are reset each time, including a disconnect reason and its tooltip. A caller that
    // wants another text there must set it after this call.
    lStep1->setText(QStringLiteral("Step 1"));
    lStep1Descr->setText(QStringLiteral("Enter login information"));
    lStep1Descr->setToolTip(QString());
    ProcessMessages();
}

void TFormLogon::ShowFindingServers()
{
    pcSteps->setCurrentWidget(tsStep1);
    lStep1->setText(QStringLiteral("Finding Game Servers..."));
    lStep1Descr->setText(QStringLiteral("(Please wait)"));
    eHost->setEnabled(false);
    // Only an editable combo box can show free text, so it is made editable before the text is
    // set. Being disabled, it still cannot be typed into.
    eHost->setEditable(true);
    eHost->setEditText(QStringLiteral("Finding host address.."));
    ProcessMessages();
}

void TFormLogon::aToStep0aExecute()
{
    ShowFindingServers();
}

void TFormLogon::aToStep1Execute()
{
    // The login page comes up first, so that the user sees it with its "Finding" texts while the
    // discovery blocks.
    ShowStep1();
    aResolveIPExecute();
    // A client that is out of date also leaves FServerFound false. ShowStep1 must not run in that
    // case, as it would replace the update page that aResolveIPExecute has just put up.
    if (FServerFound) {
        ShowStep1();
        return;
    }
    // The button on page 0 now leads through aToStep0 to ShowStep0(true), which repeats the whole
    // discovery. The action's own caption is just its name, so the button gets a readable one.
    btStep0->SetAction(aToStep0);
    btStep0->SetCaption(QStringLiteral("Retry"));
}

void TFormLogon::aToStep0Execute()
{
    ShowStep0(true);
}

void TFormLogon::btDetermineHostClick()
{
    aToStep1->trigger();
}

void TFormLogon::aResolveIPExecute()
{
    lStep1->setText(QStringLiteral("Finding Game Servers..."));
    lStep1Descr->setText(QStringLiteral("(Please wait)"));
    eHost->setEnabled(false);
    eHost->setEditable(true);
    eHost->setEditText(QStringLiteral("Finding host adress.."));
    // The engine looks for the server with the proxy settings it holds, so the current boxes go in
    // before the search.
    ProxyFieldsToEngine();
    // Cleared before events are pumped, so that a handler running during the search does not act
    // on the result of an earlier one.
    FServerFound = false;
    lStep0Info->setText(QStringLiteral("Finding host address..."));
    // Lets the texts above be painted before the search blocks.
    ProcessMessages();
    bool found = false;
    // An exception and a plain false end the same way: found stays false and the retry hint is
    // shown.
    try {
        // A list without a line names no server: that is a failed discovery too.
        found = OruClient->ResolveServerAddress();
    } catch (const std::exception&) {
    }
    if (!found) {
        lStep0Info->setText(QStringLiteral("Error retreiving ORU address! - Try clicking retry"));
        lStep1->setText(QStringLiteral("Unable to find game servers"));
        lStep1Descr->setText(QStringLiteral("Click the black host arrow to retry"));
        eHost->setEnabled(false);
        eHost->setEditable(true);
        eHost->setEditText(QStringLiteral("Unable to locate a server"));
        return;
    }
    // Leaving the editable state takes away the free text used for messages and makes the box a
    // plain list again.
    eHost->setEditable(false);
    eHost->setEnabled(true);
    eHost->clear();
    // The entry is only a label. The address found stays in the engine, and Logon takes it from
    // ServerHost.
    eHost->addItem(QStringLiteral("ORU Server 1"));
    eHost->setCurrentIndex(0);
    // Only a strictly newer version leads to the update page: with 2.1 announced, a client at 2.0
    // stops here, while one at 2.1 or 2.2 goes on to log in.
    if (OruClient->LatestClientVersion() > ClientVersion) {
        ShowNeedUpdate();
    } else {
        FServerFound = true;
        ShowStep1();
    }
    // Replaces the "Finding" texts on the login page, also when the update page, which has bars of
    // its own, is the one showing.
    lStep1->setText(QStringLiteral("Step 1"));
    lStep1Descr->setText(QStringLiteral("Enter login information"));
}

void TFormLogon::ShowStep2Progress(const QString& text)
{
    btNextCancel->SetAction(aCancel);
    // aCancelExecute disables the action when it is used, so each new logon has to enable it
    // again.
    aCancel->setEnabled(true);
    // Back would disconnect the engine in the middle of the logon that is still on the stack;
    // Cancel is the way out until there is a result.
    aBack->setEnabled(false);
    pcSteps->setCurrentWidget(tsStep2);
    // The focus leaves the page the logon began on; a second Enter may cancel, never end the client.
    btNextCancel->setFocus(Qt::OtherFocusReason);
    lStep2Info->setText(text);
    lStep2ErrorInfo->clear();
    ProcessMessages();
}

void TFormLogon::Logon(const QString& progressText, const QString& successText,
    const std::function<void()>& logon, bool showWelcome)
{
    // The common course of the member, guest and reconnect logons, which differ in their texts and
    // in the function passed as logon. It blocks until the engine has an answer, and each failure
    // that arrives as a standard exception ends on the same error page.
    ShowStep2Progress(progressText);
    btReconnect->hide();
    try {
        // Whatever is left of an earlier session is put down before a new one begins: disconnect,
        // a pause of 50 ms with events handled, stop, and disconnect again. Connect then opens a
        // new connection to the host the discovery found.
        OruClient->Disconnect();
        Clock().SleepMs(50);
        ProcessMessages();
        OruClient->Stop();
        OruClient->Disconnect();
        // The game window may have taken the handler away. Without it no events would be handled
        // during the wait, and Cancel could not be pressed.
        OruClient->OnWork = [](int, int) { ProcessMessages(); };
        OruClient->Connect(OruClient->ServerHost());
        OruClient->Start();
        // The request goes out only after Connect and Start, and inside the try, so a refusal
        // reported by an exception is shown like a failed connection.
        logon();
    } catch (const std::exception& error) {
        lStep2Info->setText(QStringLiteral("Could not connect to server"));
        lStep2ErrorInfo->setText(ToQ(error.what()));
        // Disconnecting may throw as well. That must not escape, because the lines below still
        // have to bring back a button the user can press.
        try {
            OruClient->Disconnect();
        } catch (const std::exception&) {
        }
        btNextCancel->SetAction(aNext);
        // There is no session to go on with, so Next is blocked, and Back and Exit remain.
        aNext->setEnabled(false);
        aBack->setEnabled(true);
        btBack->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Outside the try on purpose of order: this call can go straight on into the game window, and
    // an error there is not to be shown as a failed connection.
    ShowStep2Result(successText, showWelcome ? ToQ(OruClient->WelcomeText()) : QString());
}

void TFormLogon::aLoginExecute()
{
    Logon(QStringLiteral("Connecting..."), QStringLiteral("Login successful!"), [this] {
        // The boxes are read when Logon calls this function, after the connection is made, and not
        // at the click. Blanks around the name and password are dropped, so " Ann " logs on as
        // "Ann".
        OruClient->Logon(Trim(FromQ(cbUserName->currentText())), Trim(FromQ(ePassword->text())), akMember);
    });
}

void TFormLogon::aGuestLoginExecute()
{
    Logon(
        QStringLiteral("Connecting as guest..."), QStringLiteral("Guest Account login successful!"), [this] {
            // Takes the same two boxes as a member logon; the account kind is what makes it a
            // guest's.
            OruClient->Logon(Trim(FromQ(cbUserName->currentText())), Trim(FromQ(ePassword->text())), akGuest);
        });
}

void TFormLogon::aReconnectExecute()
{
    // The button may have been on show for a while, so the engine is asked again. If the session
    // can no longer be resumed, nothing is touched.
    if (!OruClient->CanLogonAgain())
        return;
    // One click: the staff message was read at the session's first logon, so the way goes straight on
    // into the game window.
    Logon(
        QStringLiteral("Reconnecting..."), QStringLiteral("Reconnected"), [] { OruClient->LogonAgain(); },
        false);
}

void TFormLogon::ShowStep2Result(const QString& text, const QString& welcomeText)
{
    btNextCancel->SetAction(aNext);
    // A disabled action ignores trigger, and an earlier failure may have left this one disabled,
    // so it is enabled before it is triggered below.
    aNext->setEnabled(true);
    pcSteps->setCurrentWidget(tsStep2);
    lStep2Info->setText(text);
    // A message of blanks alone counts as none. A real message stops the wizard here until the
    // user presses Next, or gives up the session with Back; without one the function goes on by
    // itself.
    if (!welcomeText.trimmed().isEmpty()) {
        lStep2Info->setText(QStringLiteral("Important ORU Staff Message:"));
        lStep2ErrorInfo->setText(welcomeText);
        aBack->setEnabled(true);
        btNextCancel->setFocus(Qt::OtherFocusReason);
        ProcessMessages();
        return;
    }
    lStep2ErrorInfo->setText(QStringLiteral("Loading ORU client..."));
    ProcessMessages();
    // Opens the game window within this call, so Logon returns to its caller only after
    // aNextExecute has finished.
    aNext->trigger();
}

void TFormLogon::aNextExecute()
{
    // The boxes are stored before the connection is checked, because StartWizard reloads them from
    // the profile and the engine and would otherwise lose what was typed.
    SaveLogonFields();
    ProxyFieldsToEngine();
    // The connection ended while the staff message waited for Next: no game window opens on a dead
    // connection; the wizard starts again and says why, as it does when the game window loses it. A
    // reconnect under way goes on in the game window, which shows it.
    if (!OruClient->IsConnected() && !OruClient->Reconnecting()) {
        StartWizard();
        return;
    }
    // An existing game window is used again; a new one is made only when there is none.
    if (!FormMain)
        FormMain = new TFormMain(this);
    LogonWindowActive = false;
    // The wizard is hidden and not closed, since closeEvent would end the program.
    hide();
    FormMain->show();
}

void TFormLogon::aBackExecute()
{
    // The login page is shown first and the session dropped after it. This also covers Back from
    // the staff message, where the logon had already succeeded.
    ShowStep1();
    OruClient->Disconnect();
}

void TFormLogon::aCancelExecute()
{
    // One press is enough: the action stays off until ShowStep2Progress starts another logon.
    aCancel->setEnabled(false);
    // This only tells the engine to stop. The page changes when the waiting Logon gets control
    // back and shows its outcome.
    OruClient->SetStopped(true);
}

void TFormLogon::aProxyShowHideExecute()
{
    // Stays on the settings page; its "Continue" button then runs the discovery with the edited
    // values.
    ShowStep0(false);
}

void TFormLogon::aExitExecute()
{
    // A missing or failing sound must not keep the user from leaving: the pointer is then null and
    // the destructor skips its wait.
    try {
        ReinitSound(nullptr);
        FExitSound = Sounds().PlaySound("bling1.mp3", SoundKind::Sfx);
    } catch (const std::exception&) {
        FExitSound = nullptr;
    }
    // Ends a discovery or logon that is still waiting further down the stack, so that the program
    // can finish.
    OruClient->SetStopped(true);
    btExit2->setEnabled(false);
    btExit1->setEnabled(false);
    // Goes through closeEvent, which stores the placement and quits the application.
    close();
}

void TFormLogon::ShowNeedUpdate()
{
    // The version is shown with one decimal, so 3 reads "3.0".
    lUpdTextEnd->setText(
        QString::asprintf("to download the latest version %.1f.", OruClient->LatestClientVersion()));
    pcSteps->setCurrentWidget(tsNeedUpdate);
    // From now on no action of the window runs; the user can only close it.
    for (QAction* action : alLogon)
        action->setEnabled(false);
    // The discovery can end here more than once, so the animation is built the first time and then
    // only started again.
    if (!FAnimation)
        FAnimation = new TUpdateAnimation(Panel1, tsNeedUpdate, Image2, Image1, Image6, Image5);
    FAnimation->Start(UserProfile->ReduceMotion);
}

} // namespace oru
