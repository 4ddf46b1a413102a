/*
 * Opens the game window and checks how it reacts to its connection, how it keeps its placement and
 * layout, what it tells screen readers and how it takes on a skin. Tests that need an engine call
 * OpenConnected, which joins it to a loopback server and fills the globals FormLogon and FormMain;
 * the others build a TFormMain without a logon window. Stored sizes and the skin's name and
 * colours are read while the window is built, so tests set them before the constructor. The skin
 * tests also write their package beforehand and hold a TBoxAnswerer that collects the error boxes.
 */
#include "tests/ui/UiFixture.h"

#include "tests/ui/AccessibleNames.h"

#include "base/Clock.h"
#include "engine/OruClient.h"
#include "media/Sounds.h"
#include "media/ZPackage.h"
#include "platform/UserSettings.h"
#include "tests/support/LoopbackServer.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/Startup.h"
#include "ui/main/DigitDisplay.h"
#include "ui/main/FormMain.h"
#include "ui/main/SkinButton.h"
#include "ui/views/ChatView.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextBrowser>

namespace oru::test {
namespace {

class MainWindow : public TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        // Size and place outlast a window through the user's settings. Clearing them keeps the
        // placement left by one test from deciding the sizes expected in the next.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Oru")).clear();
    }
    // The engine connected to the loopback server, the logon window in the background, the game window.
    void OpenConnected()
    {
        // Connect is given only the host, so the port the server listens on has to be set before
        // it.
        OruClient->SetServerPort(FServer.Port());
        OruClient->Connect("127.0.0.1");
        OruClient->Start();
        ASSERT_TRUE(FServer.WaitForClient());
        FormLogon = new TFormLogon();
        FormMain = new TFormMain(FormLogon);
        FormMain->show();
    }
    // gtest builds a new fixture object for each test, so each one has a server and a port of its
    // own.
    TLoopbackServer FServer;
};

TEST(ConnectedTime, Texts)
{
    struct TCase {
        const char* Name;
        bool Connected;
        // Times counted in days, as doubles. DisconnectedAt is left at 0 while the connection
        // stands.
        double ConnectedAt, DisconnectedAt, Now;
        const char* Text;
    };
    const double at = 46000.25;
    // Adding seconds to a base as large as 46000.25 is not exact, yet the text has to come out on
    // the full second.
    const double second = 1.0 / 86400;
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds, so "1:02:03"; the day count appears only
    // from one full day on. In the last case the time stops at the loss: 600 seconds give 0:10:00,
    // although Now is five days after the start.
    const TCase cases[] = {
        { "just connected", true, at, 0, at, "Connected\r0:00:00" },
        { "an hour and a bit", true, at, 0, at + 3723 * second, "Connected\r1:02:03" },
        { "one day and five seconds", true, at, 0, at + 1 + 5 * second, "Connected\r1d 0:00:05" },
        { "three days", true, at, 0, at + 3 + 59 * 60 * second, "Connected\r3d 0:59:00" },
        { "frozen after a loss", false, at, at + 600 * second, at + 5, "Disonnecte\r0:10:00" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFormMain::ConnectedTimeText(c.Connected, c.ConnectedAt, c.DisconnectedAt, c.Now),
            QString::fromLatin1(c.Text))
            << c.Name;
}

TEST_F(MainWindow, StoredSizesOf32OrLessAreIgnoredPerDimension)
{
    struct TCase {
        // Each dimension is judged alone: with 32 x 700 the width falls back to 890 and the height
        // of 700 is kept. 33 is the first value that is taken.
        int Width, Height;
        QSize Expected;
    };
    // An empty size: the window's smallest.
    for (const TCase& c : { TCase { 32, 700, QSize(890, 700) }, TCase { 900, 20, QSize(900, 634) },
             TCase { 33, 33, QSize() } }) {
        // Written before the window is built, because the size is already checked on a window that
        // is never shown.
        WriteUserSetting("FormMain/bFormSize.Width", std::to_string(c.Width));
        WriteUserSetting("FormMain/bFormSize.Height", std::to_string(c.Height));
        TFormMain window(nullptr);
        // 33 x 33 is taken, and then held at the window's smallest size.
        EXPECT_EQ(window.size(), c.Expected.isEmpty() ? window.minimumSize() : c.Expected)
            << c.Width << " x " << c.Height;
    }
}

TEST_F(MainWindow, ConnectionLossShowsDisconnectedAndReturnsToTheWizard)
{
    OpenConnected();
    // The window deletes itself later in this test, and a QPointer turns null when that happens. A
    // plain pointer, or FormMain alone, could not show it.
    QPointer<TFormMain> window = FormMain;
    FServer.Reset();
    // The pointer is tested first on each turn of the wait, since the window may go away while
    // events run.
    ASSERT_TRUE(
        WaitFor([&] { return window && window->lConnected->text() == QStringLiteral("Disconnected"); }));
    EXPECT_TRUE(window->BackToLogon());
    EXPECT_EQ(window->lLocationInfo->text(), QStringLiteral("Lock"));
    // The window has taken its handler off the engine, so that no later event can call into a
    // window that is about to be deleted.
    EXPECT_FALSE(OruClient->OnDisconnected);
    // The next heartbeat closes the window and the wizard starts again with a fresh discovery.
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(FormMain, nullptr);
    // Visible alone is not enough: ServerFound() shows that the new discovery has also come to its
    // end.
    ASSERT_TRUE(WaitFor([] { return FormLogon->isVisible() && FormLogon->ServerFound(); }));
    EXPECT_TRUE(LogonWindowActive);
    EXPECT_EQ(FormLogon->pcSteps->currentWidget(), FormLogon->tsStep1);
}

TEST_F(MainWindow, ALossWhileTheWizardIsInChargeOnlyUpdatesTheLabel)
{
    OpenConnected();
    // This flag is the only difference from the test before: with the wizard in charge, the same
    // loss must not send the window back to the logon.
    LogonWindowActive = true;
    FServer.Reset();
    // The window lets go of the engine when it handles the loss and stays open; its heartbeat may
    // already have turned "Disconnected" into the frozen connected time.
    ASSERT_TRUE(WaitFor([] { return !OruClient->OnConnected; }));
    const QString text = FormMain->lConnected->text();
    // The label breaks its lines with "\n", whereas ConnectedTimeText returns "\r". Both texts are
    // accepted, as either may be showing by now.
    EXPECT_TRUE(text == QStringLiteral("Disconnected") || text.startsWith(QStringLiteral("Disonnecte\n")))
        << text.toStdString();
    EXPECT_FALSE(FormMain->BackToLogon());
}

TEST_F(MainWindow, BackWithoutARoomReturnsToTheWizardWithoutTheExitSound)
{
    OpenConnected();
    QPointer<TFormMain> window = FormMain;
    window->aBack->trigger();
    // The window can still be asked here, right after the trigger; its deletion is awaited below,
    // when events run again.
    EXPECT_EQ(window->ExitSound(), nullptr);
    EXPECT_FALSE(OruClient->IsConnected());
    ASSERT_TRUE(
        WaitFor([&] { return window.isNull() && FormLogon->isVisible() && FormLogon->ServerFound(); }));
}

TEST_F(MainWindow, ExitPlaysTheExitSoundAndClosesTheLogonWindow)
{
    OpenConnected();
    // After the exit FormMain is already null while the window object still exists, so the test
    // needs a pointer of its own to reach the sound.
    QPointer<TFormMain> window = FormMain;
    // OpenConnected leaves the logon window hidden. It is shown here so that its closing can be
    // seen.
    FormLogon->show();
    window->aExit->trigger();
    ASSERT_NE(window->ExitSound(), nullptr);
    EXPECT_EQ(window->ExitSound()->Name, "bling1.mp3");
    EXPECT_TRUE(window->ExitSound()->IsPlaying());
    EXPECT_FALSE(FormLogon->isVisible());
    EXPECT_EQ(FormMain, nullptr);
}

TEST_F(MainWindow, MaximiseUsesTheWorkAreaAndRestores)
{
    TFormMain window(nullptr);
    window.show();
    const QRect normal = window.geometry();
    window.btMaximize->click();
    EXPECT_TRUE(window.Maximized());
    // Checked without a wait, so the button has to set the geometry directly. The second click has
    // to bring back exactly the rectangle noted before the first.
    EXPECT_EQ(window.geometry(), window.screen()->availableGeometry());
    window.btMaximize->click();
    EXPECT_FALSE(window.Maximized());
    EXPECT_EQ(window.geometry(), normal);
}

TEST_F(MainWindow, QuitWhileMaximisedKeepsTheNormalPlacementForTheNextStart)
{
    QPointer<TFormMain> leaving = new TFormMain(nullptr);
    leaving->show();
    leaving->move(60, 40);
    ASSERT_TRUE(WaitFor([&] { return leaving->pos() == QPoint(60, 40); }));
    // The frame's corner together with the size inside the frame, the same pair that is compared
    // for the next window.
    const QRect normal(leaving->pos(), leaving->size());
    leaving->btMaximize->click();
    ASSERT_TRUE(leaving->Maximized());
    leaving->close();
    ASSERT_TRUE(WaitFor([&] {
        // Objects given to deleteLater are not removed by plain event processing outside their
        // loop, so these events are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return leaving.isNull();
    }));
    // Not shown: place and size have to be restored by the constructor already.
    TFormMain window(nullptr);
    EXPECT_EQ(QRect(window.pos(), window.size()), normal);
    EXPECT_FALSE(window.Maximized());
}

TEST_F(MainWindow, EveryControlHasANameAndARoleForScreenReaders)
{
    TFormMain window(nullptr);
    window.show();
    EXPECT_EQ(UnnamedControls(&window), QStringList());
    // The clock reads as text: its name says what it counts, its value the digits it shows.
    window.dgTimeLeft->SetText(QStringLiteral("42"));
    QAccessibleInterface* clock = QAccessible::queryAccessibleInterface(window.dgTimeLeft);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->role(), QAccessible::StaticText);
    EXPECT_EQ(clock->text(QAccessible::Name), QStringLiteral("Time left"));
    EXPECT_EQ(clock->text(QAccessible::Value), QStringLiteral("42"));
    // The picture buttons are buttons with their action's caption and hint.
    QAccessibleInterface* quit = QAccessible::queryAccessibleInterface(window.btQuit);
    EXPECT_EQ(quit->role(), QAccessible::Button);
    EXPECT_EQ(quit->text(QAccessible::Name), QStringLiteral("Exit"));
    EXPECT_EQ(quit->text(QAccessible::Description), QStringLiteral("Leave ORU"));
}

TEST_F(MainWindow, DesignedLookWithoutASkin)
{
    // Created before the window, because the skin is loaded during construction and an error box
    // would come up there.
    TBoxAnswerer boxes;
    TFormMain window(nullptr);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // These designed sizes serve as the reference for the skin tests, where 50 x 36 and 134 x 24
    // mean that a part kept its own picture.
    EXPECT_EQ(window.imTimer->Picture().size(), QSize(50, 36));
    EXPECT_EQ(window.btBack->Glyph(TSkinButton::gInactive).size(), QSize(134, 24));
    EXPECT_EQ(window.pcDesignTabs->palette().color(QPalette::Window), QColor(0xD4, 0xD2, 0xD1));
    EXPECT_EQ(window.lLocationInfo->textFormat(), Qt::PlainText);
    EXPECT_TRUE(window.aSettings->isEnabled());
}

TEST_F(MainWindow, TheOwnPhotoKeepsItsProportionsCentred)
{
    TFormMain window(nullptr);
    window.show();
    QImage photo(100, 50, QImage::Format_RGB32);
    photo.fill(Qt::red);
    window.imUserPicture->SetPicture(photo);
    window.imUserPicture->show();
    // In 51 x 50 the photo takes the whole width and half the height, in the middle.
    ASSERT_EQ(window.imUserPicture->size(), QSize(51, 50));
    // The width limits the scale: 100 x 50 shrinks to 51 wide and 25 high, and of the 25 rows left
    // over 12 lie above. The photo therefore covers rows 12 to 36.
    EXPECT_EQ(window.imUserPicture->PictureRect(), QRect(0, 12, 51, 25));
    const QImage shown = window.imUserPicture->grab().toImage();
    auto red = [&](int x, int y) { return shown.pixelColor(x, y) == QColor(Qt::red); };
    // Probes the first and last row and column of the photo, then the rows 11 and 37 just outside
    // it and two near the edges of the control.
    EXPECT_TRUE(red(0, 24) && red(50, 24) && red(25, 12) && red(25, 36));
    EXPECT_FALSE(red(25, 11) || red(25, 37) || red(25, 2) || red(25, 47));
}

// The part of a control inside every control around it, in its own coordinates.
QRect ShownPart(const QWidget* control)
{
    QRect shown = control->rect();
    // Cuts the rectangle down by one ancestor per round, up to the window, which has no parent. A
    // 70 x 28 button whose parent ends 10 rows above the button's lower edge gives 70 x 18. Only
    // clipping by ancestors is seen, not a sibling lying on top.
    for (const QWidget* w = control; w->parentWidget(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        // The parent's corner in the control's coordinates: for a control at (5, 3) in its parent
        // this is (-5, -3).
        shown &= QRect(control->mapFrom(parent, QPoint()), parent->size());
    }
    return shown;
}

TEST_F(MainWindow, TheWindowKeepsEveryPartWholeDownToItsSmallestSize)
{
    // Set before ApplySettings, which has to bring the button up; a hidden button would make the
    // checks of its size and place meaningless.
    UserProfile->ShowSendButton = true;
    TFormMain window(nullptr);
    window.show();
    window.ApplySettings();
    ASSERT_TRUE(window.btSend->isVisible());
    struct TCase {
        const char* Name;
        QSize Asked;
        int UpperArea; // asked of the upper area, as a tall round picture does; 0 leaves it
    };
    // 200 x 200 asks for less than the window allows, so it ends at its smallest size. 10000 is
    // higher than the window itself and forces the upper area to be limited.
    for (const TCase& c : { TCase { "designed size", QSize(890, 634), 0 },
             TCase { "a tall picture", QSize(890, 634), 10000 }, TCase { "smallest", QSize(200, 200), 0 },
             TCase { "smallest with a tall picture", QSize(200, 200), 10000 } }) {
        SCOPED_TRACE(c.Name);
        window.resize(c.Asked);
        // Layouts settle through posted events, so sizes are read only after these have run.
        QCoreApplication::processEvents();
        if (c.UpperArea > 0) {
            window.SetUpperAreaHeight(c.UpperArea);
            QCoreApplication::processEvents();
        }
        EXPECT_GE(window.pcDesignTabs->height(), 180);
        // The title's left and right parts side by side.
        EXPECT_LE(window.imTopLeft->mapTo(&window, QPoint(window.imTopLeft->width(), 0)).x(),
            window.imTopRight->mapTo(&window, QPoint()).x());
        EXPECT_GE(window.pChat->height(), 64);
        // The message line and the whole send button above the frame's bottom edge, and a line of the
        // log above them.
        QWidget* message = window.ChatView->pMessage;
        // The row just below the message line, in window coordinates. It may equal the top of the
        // bottom bevel, as the two then touch without overlapping.
        const int bottom = message->mapTo(&window, QPoint(0, message->height())).y();
        EXPECT_LE(bottom, window.imBevelBottom->mapTo(&window, QPoint()).y());
        EXPECT_EQ(ShownPart(message), message->rect());
        // Both checks are needed: a button squeezed by the layout would still lie wholly inside
        // its parents, and a full-sized one could be cut off by them.
        EXPECT_EQ(window.btSend->size(), QSize(70, 28));
        EXPECT_EQ(ShownPart(window.btSend), window.btSend->rect());
        // The log keeps what it needs to show a line and its scroll bar.
        const QTextBrowser* log = window.ChatView->mMessages;
        EXPECT_GE(log->height(), std::max(log->minimumSizeHint().height(), log->fontMetrics().lineSpacing()));
    }
}

// ---- Skins ---------------------------------------------------------------------------------------

std::vector<uint8_t> Bitmap(const QColor& colour)
{
    // 10 x 10 matches none of the designed sizes checked here, so the size of a picture alone
    // tells whether it came from the skin.
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::string> SkinEntries()
{
    std::vector<std::string> names = { "panel_top_left.bmp", "panel_top_middle.bmp", "panel_top_right.bmp",
        "panel_buttons.bmp", "bevel_lt.bmp", "bevel_rt.bmp", "bevel_lb.bmp", "bevel_rb.bmp", "bevel_top.bmp",
        "bevel_bottom.bmp", "bevel_left.bmp", "bevel_right.bmp", "panel_title_left.bmp",
        "panel_title_middle.bmp", "panel_title_right.bmp", "timer.bmp" };
    // Eleven buttons with four pictures each. With the 16 frame and panel parts above and the
    // extra disabled picture of the send button, that makes 61 entries.
    for (const char* b : { "back", "refresh", "next", "settings", "myinfo", "about", "quit", "minimize",
             "maximize", "close", "send" })
        for (const char* s : { "active", "inactive", "pushed", "mask" })
            names.push_back(std::string("bt_") + b + "_" + s + ".bmp");
    names.push_back("bt_send_disabled.bmp");
    return names;
}

// Writes skins/<name>.dat beside the test program: every entry a 10 x 10 bitmap unless told otherwise.
void WriteSkin(const std::string& name, const std::map<std::string, std::vector<uint8_t>>& special)
{
    TZPackageWriter writer;
    for (const std::string& entry : SkinEntries()) {
        // Three cases: a name not in special gets the red bitmap, a name with bytes gets these
        // bytes, and a name with an empty vector is left out of the package.
        const auto it = special.find(entry);
        if (it == special.end())
            writer.Add(entry, Bitmap(Qt::red));
        else if (!it->second.empty())
            writer.Add(entry, it->second);
    }
    // Built from the program's own folder, so the result does not depend on the directory the
    // tests are started in.
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("skins"));
    QDir().mkpath(folder);
    writer.Save(
        (folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".dat")).toStdString(),
        true, SkinPackageKey);
}

TEST_F(MainWindow, SkinWithoutTimerLeavesTheTimerEmptyAndAppliesEverythingElse)
{
    // The empty vector leaves timer.bmp out of the package altogether, unlike the next test, where
    // the entry exists but is no picture.
    WriteSkin("NoTimer", { { "timer.bmp", {} } });
    // The spaces are deliberate: the name has to be trimmed before the package "NoTimer" is looked
    // up.
    UserProfile->Skin = " NoTimer ";
    // The lowest byte is red: 0x00332211 becomes the colour 11, 22, 33 in the order red, green,
    // blue.
    UserProfile->PanelColor = 0x00332211;
    TBoxAnswerer boxes;
    TFormMain window(nullptr);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // A missing entry empties the timer; the designed 50 x 36 picture does not stay.
    EXPECT_TRUE(window.imTimer->Picture().isNull());
    EXPECT_EQ(window.imTopLeft->Picture().size(), QSize(10, 10));
    EXPECT_EQ(window.btClose->Glyph(TSkinButton::gMask).size(), QSize(10, 10));
    EXPECT_EQ(window.btSend->Glyph(TSkinButton::gDisabled).size(), QSize(10, 10));
    // The chat view uses the window's own send button, so the skin's pictures reach both through
    // one object.
    EXPECT_EQ(window.ChatView->btSend, window.btSend);
    EXPECT_EQ(window.pcDesignTabs->palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
}

TEST_F(MainWindow, SkinWhoseTimerIsNoBitmapStopsThereWithTheErrorBox)
{
    const std::string text = "not a picture";
    WriteSkin("BadTimer", { { "timer.bmp", std::vector<uint8_t>(text.begin(), text.end()) } });
    UserProfile->Skin = "BadTimer";
    UserProfile->PanelColor = 0x00332211;
    TBoxAnswerer boxes;
    TFormMain window(nullptr);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts().front(),
        QStringLiteral("Error while loading skin with message: \nBitmap image is not valid"));
    // Loading stops at the timer: the title and bevel parts already have their 10 x 10 pictures,
    // while the timer, the buttons and the panel colour keep the designed look.
    EXPECT_EQ(window.imPanelCaptionsTitle_Right->Picture().size(), QSize(10, 10));
    EXPECT_EQ(window.imBevelRight->Picture().size(), QSize(10, 10));
    EXPECT_EQ(window.imTimer->Picture().size(), QSize(50, 36));
    EXPECT_EQ(window.btBack->Glyph(TSkinButton::gInactive).size(), QSize(134, 24));
    EXPECT_EQ(window.pcDesignTabs->palette().color(QPalette::Window), QColor(0xD4, 0xD2, 0xD1));
}

TEST_F(MainWindow, MissingSkinPackageShowsTheErrorBoxOnce)
{
    UserProfile->Skin = "NoSuchSkin";
    TBoxAnswerer boxes;
    TFormMain window(nullptr);
    ASSERT_EQ(boxes.Texts().size(), 1);
    // Only the start is compared, since the rest of the message depends on how opening the package
    // failed.
    EXPECT_TRUE(
        boxes.Texts().front().startsWith(QStringLiteral("Error while loading skin with message: \n")));
    EXPECT_EQ(window.imTopLeft->Picture().size(), QSize(186, 100));
}

TEST_F(MainWindow, SwitchingTheSkinOffKeepsTheWholeLookUntilTheNextStart)
{
    // A dark skin: its package beside the program, its colours in the profile.
    WriteSkin("Dusk", {});
    UserProfile->Skin = "Dusk";
    // Lowest byte red again: the panel is 20, 30, 40 and the content 18, 24, 30, as spelled out in
    // the two QColor values below.
    UserProfile->PanelColor = 0x00403020;
    UserProfile->ContentColor = 0x00302418;
    UserProfile->TextColor = 0x00F0E0E0;
    TBoxAnswerer boxes;
    TFormMain window(nullptr);
    ASSERT_TRUE(boxes.Texts().isEmpty());
    const QColor content(0x18, 0x24, 0x30);
    const QColor panel(0x20, 0x30, 0x40);
    QWidget* lists[] = { window.ChatView->lvUsers, window.ChatView->mMessages, window.ChatView->eMessage };
    // Makes sure that the skin's colour has arrived. Otherwise the same comparison after LoadSkin
    // would not show that anything was kept.
    for (QWidget* list : lists)
        ASSERT_EQ(list->palette().color(QPalette::Base), content) << list->objectName().toStdString();

    // "<default>" chosen in the settings: nothing is loaded, the lists keep the skin's colours like the
    // pictures and panels do.
    UserProfile->Skin = "";
    // Called on the open window with an empty name: it has to leave pictures and colours alone and
    // bring up no error box.
    window.LoadSkin();
    for (QWidget* list : lists)
        EXPECT_EQ(list->palette().color(QPalette::Base), content) << list->objectName().toStdString();
    EXPECT_EQ(window.pcDesignTabs->palette().color(QPalette::Window), panel);
    EXPECT_EQ(window.imTopLeft->Picture().size(), QSize(10, 10));
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

} // namespace
} // namespace oru::test
