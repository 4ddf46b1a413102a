#include "tests/support/UrlRecorder.h"
#include "tests/ui/UiFixture.h"

#include "ui/dialogs/DialogLook.h"
#include "ui/dialogs/FormAbout.h"
#include "ui/logon/FormLogon.h"

#include <QDesktopServices>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <cstdlib>
#include <string>

namespace oru::test {
namespace {

// The web links of the wizard and the about box, clicked as a user clicks them.
class WebLinks : public TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        for (const char* scheme : { "http", "https" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &FOpened, "Open");
    }
    void TearDown() override
    {
        for (const char* scheme : { "http", "https" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        ::unsetenv("ORU_WEB_SITE");
        TUiTest::TearDown();
    }

    // The wizard on the first page it stops at, the login page; its address list is not there, so the
    // discovery fails, and the link still leads to the list's server.
    TFormLogon* WizardAtItsLoginPage()
    {
        ::setenv("ORU_ADDRESS_LIST_URL", FHttp->Url("/missing").c_str(), 1);
        FormLogon = new TFormLogon();
        FormLogon->show();
        EXPECT_TRUE(WaitFor([] { return LogonWindowActive; }));
        EXPECT_EQ(FormLogon->pcSteps->currentWidget(), FormLogon->tsStep1);
        return FormLogon;
    }

    // Clicks the middle of a centred one-line link label: its link.
    std::vector<QUrl> Click(QLabel* link)
    {
        FOpened.Opened.clear();
        EXPECT_TRUE(WaitFor([&] { return link->isVisible(); }));
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        return FOpened.Opened;
    }

    std::string Site() const { return FHttp->Url("/"); }

    TUrlRecorder FOpened;
};

TEST_F(WebLinks, CreateAnAccountOpensTheRegistrationPageOfTheListsServer)
{
    TFormLogon* wizard = WizardAtItsLoginPage();
    auto* link = wizard->tsStep1->findChild<QLabel*>(QStringLiteral("lCreateAccount"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(QStringLiteral(">Create an account</a>")));
    const QUrl expected(QString::fromStdString(Site() + "register"));
    EXPECT_EQ(Click(link), std::vector<QUrl> { expected });
}

TEST_F(WebLinks, AboutOpensTheHomePageOfTheListsServerOrTheOverride)
{
    ::setenv("ORU_ADDRESS_LIST_URL", FHttp->Url("/hostsa.txt").c_str(), 1);
    {
        TFormAbout about(nullptr, PackagesFolder());
        about.show();
        EXPECT_TRUE(about.JvLinkLabel1->text().contains(QString::fromStdString(Site())));
        EXPECT_EQ(Click(about.JvLinkLabel1), std::vector<QUrl> { QUrl(QString::fromStdString(Site())) });
    }

    ::setenv("ORU_WEB_SITE", "https://publisher.example.org/games/", 1);
    {
        TFormAbout about(nullptr, PackagesFolder());
        about.show();
        EXPECT_EQ(Click(about.JvLinkLabel1),
            std::vector<QUrl> { QUrl(QStringLiteral("https://publisher.example.org/games/")) });
    }
    TFormLogon* wizard = WizardAtItsLoginPage();
    auto* link = wizard->tsStep1->findChild<QLabel*>(QStringLiteral("lCreateAccount"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(Click(link),
        std::vector<QUrl> { QUrl(QStringLiteral("https://publisher.example.org/games/register")) });
}

} // namespace
} // namespace oru::test
