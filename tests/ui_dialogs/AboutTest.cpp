/*
 * Checks the about box and the password prompt through their widgets. The about box is built anew
 * for each profile state, because the skin and colours are set in the profile before the
 * constructor runs. Skin packages are written into the test's own program folder, one usable and
 * others each broken in a different way. The password prompt is run modally, with a watcher typing
 * into it from inside its event loop.
 */
#include "media/ZPackage.h"
#include "tests/ui/AccessibleNames.h"
#include "tests/ui_dialogs/DialogTest.h"
#include "ui/dialogs/FormAbout.h"
#include "ui/dialogs/FormEnterPassword.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace oru;
using namespace oru::test;

namespace {

class About : public ::testing::Test, public TDialogTest { };

TEST_F(About, MemberAndGuestLinesExcludeEachOther)
{
    TFormAbout form(nullptr, AppFolder());
    EXPECT_EQ(form.lVersion->text().toStdString(), "1.5");
    form.show();
    EXPECT_FALSE(form.lGuestInfo->isVisible());
    EXPECT_FALSE(form.lMemberInfo->isVisible());
    // The name comes in as single bytes, where F6 is the o with two dots, and must reach the label
    // as Unicode. Plain text format keeps the "<b>" visible instead of turning it into markup.
    form.ShowAsMember("B\xf6rk <b>");
    EXPECT_TRUE(form.lMemberInfo->isVisible());
    EXPECT_FALSE(form.lGuestInfo->isVisible());
    EXPECT_EQ(form.lMemberInfo->text(), QString::fromUtf8("Member: Börk <b>"));
    EXPECT_EQ(form.lMemberInfo->textFormat(), Qt::PlainText);
    form.ShowAsGuest();
    EXPECT_FALSE(form.lMemberInfo->isVisible());
    EXPECT_TRUE(form.lGuestInfo->isVisible());
    EXPECT_EQ(form.lGuestInfo->text().toStdString(), "Register a nickname FREE at the website below:");
}

TEST_F(About, WithoutSkinTheDesignedLookStays)
{
    // A skin name of blanks counts as no skin, and the panel colour set beside it must then have
    // no effect.
    Profile().Skin = "  ";
    Profile().PanelColor = 0x0000FF;
    TFormAbout form(nullptr, AppFolder());
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xD4, 0xD2, 0xD1));
    EXPECT_EQ(form.Panel1->palette().color(QPalette::Window), QColor(0xEE, 0xED, 0xED));
    ASSERT_FALSE(form.ProgramIcon->pixmap().isNull());
    EXPECT_EQ(form.ProgramIcon->pixmap().size(), QSize(80, 60));
}

TEST_F(About, SkinGivesColoursAndLogoAndABrokenSkinRefusesTheBox)
{
    QImage logo(40, 30, QImage::Format_RGB32);
    logo.fill(Qt::magenta);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "BMP");
    const std::vector<uint8_t> logoBytes(bmp.begin(), bmp.end());
    WritePackage(Folder() / "skins" / "Red.dat", { { "logo.bmp", logoBytes } }, SkinPackageKey);
    WritePackage(Folder() / "skins" / "NoLogo.dat", { { "timer.bmp", logoBytes } }, SkinPackageKey);
    WritePackage(Folder() / "skins" / "BadLogo.dat", { { "logo.bmp", { 1, 2, 3 } } }, SkinPackageKey);
    WritePackage(Folder() / "skins" / "WrongKey.dat", { { "logo.bmp", logoBytes } }, 12345);

    Profile().Skin = "Red";
    // Profile colours hold red in the lowest byte: 0x0000FF is expected as red, 0x00FF00 as green
    // and 0xFF0000 as blue.
    Profile().PanelColor = 0x0000FF;
    Profile().ContentColor = 0x00FF00;
    Profile().TextColor = 0xFF0000;
    TFormAbout form(nullptr, AppFolder());
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(form.Panel1->palette().color(QPalette::Window), QColor(Qt::green));
    EXPECT_EQ(form.lProgrammer->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(form.ProgramIcon->pixmap().toImage().pixelColor(5, 5), QColor(Qt::magenta));

    // In turn: no package file, a package without logo.bmp, a logo of three bytes that is no
    // picture, and a good logo saved under another key. The constructor must throw for each, so no
    // box exists afterwards.
    for (const char* skin : { "Missing", "NoLogo", "BadLogo", "WrongKey" }) {
        Profile().Skin = skin;
        EXPECT_THROW(TFormAbout(nullptr, AppFolder()), std::runtime_error) << skin;
    }
}

class PasswordPrompt : public ::testing::Test, public TDialogTest { };

TEST_F(About, EveryControlOfTheAboutBoxAndThePasswordPromptHasANameAndARole)
{
    TFormAbout about(nullptr, AppFolder());
    EXPECT_EQ(UnnamedControlsText(&about), "");
    TFormEnterPassword prompt;
    EXPECT_EQ(UnnamedControlsText(&prompt), "");
}

TEST_F(PasswordPrompt, StartsEmptyOnEveryShowAndReportsItsButton)
{
    TFormEnterPassword prompt;
    EXPECT_EQ(prompt.ePassword->echoMode(), QLineEdit::Password);
    const std::pair<Qt::Key, QDialog::DialogCode> closings[]
        = { { Qt::Key_Return, QDialog::Accepted }, { Qt::Key_Escape, QDialog::Rejected } };
    // The same prompt is shown twice. "secret" typed in the first round must be gone when the
    // second opens, yet Password() still returns it after closing, even by Escape.
    for (const auto& [key, result] : closings) {
        int shown = 0;
        WhileAnswering([&] { EXPECT_EQ(prompt.exec(), result); },
            [&](QWidget* modal) {
                ++shown;
                EXPECT_EQ(modal, &prompt);
                EXPECT_TRUE(prompt.ePassword->text().isEmpty());
                QTest::keyClicks(prompt.ePassword, "secret");
                QTest::keyClick(prompt.ePassword, key);
            });
        // Proves that the checks inside the callback ran, once for each showing.
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(prompt.Password().toStdString(), "secret");
    }
}

} // namespace
