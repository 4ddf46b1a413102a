/*
 * Runs the user info dialog against a server started by the fixture: one test submits a changed
 * own profile and looks up the result in the server's accounts, the other compares the logon date
 * in the dialog with the client's own. Both log on, request a user record, wait for it to arrive
 * through OnUserInfo and hand it to the dialog. The tests have no running main loop, so they call
 * tmMainTimer themselves, through OnWork during client calls and from the polling loop afterwards.
 */
#include "engine/OruClient.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/Wait.h"
#include "tests/ui_dialogs/DialogTest.h"
#include "ui/base/ActionButton.h"
#include "ui/dialogs/FormEnterPassword.h"
#include "ui/dialogs/FormUserInfo.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <optional>
#include <thread>

namespace oru::test {
namespace {

// The whole own-profile submit with a new password and a new photo against a real oru-server.
class ProfileAgainstServer : public TServerFixture {
protected:
    // Polls the condition with a limit of 10000 ms. Each step runs the client's timer and then the
    // Qt events, because the wait may be for a client callback or for something the dialog does;
    // the 2 ms sleep keeps the loop from spinning.
    bool Until(const std::function<bool()>& cond)
    {
        return Eventually(cond, 10000, [this] {
            Client.tmMainTimer();
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }

    // Declared in the derived fixture, so it is destroyed before the members of the base fixture.
    TOruClient Client;
};

TEST_F(ProfileAgainstServer, SubmitWithNewPasswordAndPhotoIsStoredByTheServer)
{
    App();
    UserProfile = std::make_unique<TUserProfile>();
    // The slash is added by hand because path::string() gives none at the end.
    UserProfile->StoreFolder = (FServer->Dir() / "store").string() + "/";
    std::filesystem::create_directories(FServer->Dir() / "store");
    Client.SetServerHost("127.0.0.1");
    Client.SetServerPort(FServer->Port());
    // Set before Connect and Logon, since LoggedOn is checked right after Logon returns, with no
    // polling loop in between.
    Client.OnWork = [this](int, int64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Client.tmMainTimer();
    };
    Client.Connect();
    Client.Start();
    Client.Logon("Bob", Password, akMember);
    ASSERT_TRUE(Client.LoggedOn());

    // The optional tells "no reply yet" from a record that has arrived. The callback holds a
    // reference to this local, so the client is stopped before the test body ends.
    std::optional<TFullUserRecord> record;
    Client.OnUserInfo = [&](const TFullUserRecord& r) { record = r; };
    Client.RequestUserInfo("Bob");
    ASSERT_TRUE(Until([&] { return record.has_value(); }));

    {
        TFormUserInfo form(Client);
        form.ShowUser(*record, nullptr, true);
        // Photos go to the server's HTTP port, which is separate from the port the client logs on
        // to.
        form.SetUploadUrl("http://127.0.0.1:" + std::to_string(FServer->HttpPort()) + "/oru/uploadphoto.php");
        form.show();
        QImage picture(300, 150, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString file = QString::fromStdString((FServer->Dir() / "me.png").string());
        ASSERT_TRUE(picture.save(file));
        ASSERT_TRUE(form.LoadPhotoFile(file));
        form.eFullName->setText("Bob the Builder");
        form.cbNewPassword->setChecked(true);
        form.eNewPassword->setText("fresh1");
        form.eNewPassword2->setText("fresh1");
        // The click does not return while the modal password prompt is open, so the second
        // function answers it from inside. It types the current password; "fresh1" is the new one.
        WhileAnswering([&] { form.btOK->click(); },
            [&](QWidget* modal) {
                auto* prompt = qobject_cast<TFormEnterPassword*>(modal);
                ASSERT_NE(prompt, nullptr);
                QTest::keyClicks(prompt->ePassword, Password);
                prompt->aOK->trigger();
            });
        // The submit goes on after the click returns, so the test waits for the dialog to hide. On
        // a timeout the status label's text is printed as the reason.
        ASSERT_TRUE(Until([&] { return !form.isVisible(); })) << form.lSubmitInfo->text().toStdString();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.lSubmitInfo->text().toStdString(), "profile is submitted, photo is uploaded");
    }
    // Read from the server's own accounts, not through the client, so a value held only on the
    // client side cannot pass. The password is kept as a hash and has to be checked through
    // CheckPassword.
    const auto member = FServer->Accounts().Find("Bob");
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(member->FullName, "Bob the Builder");
    EXPECT_FALSE(member->PhotoUrl.empty());
    EXPECT_TRUE(TAccountStore::CheckPassword(*FServer->Accounts().PasswordHash("Bob"), "fresh1"));
    Client.Stop();
    Client.Disconnect();
    UserProfile.reset();
}

// The "Last logged" of the own profile, as the dialog shows it, for a guest and for a member's first
// session: the logon reply's date, never the empty date of 30 December 1899.
TEST_F(ProfileAgainstServer, TheOwnProfileShowsTheDateOfTheLogonForAGuestAndAFirstSession)
{
    App();
    UserProfile = std::make_unique<TUserProfile>();
    UserProfile->StoreFolder = (FServer->Dir() / "store").string() + "/";
    std::filesystem::create_directories(FServer->Dir() / "store");
    const QLocale locale;
    // What the label would read for a zero date, made with the same locale and format so that the
    // texts can be compared directly.
    const QString noDate = locale.toString(DateTimeToQ(0), QLocale::ShortFormat);
    // The guest logs on with an empty password, the member with the fixture's. Each pass has a
    // client of its own, so nothing carries over from the first logon.
    for (const auto& [name, kind] : { std::pair { "Visitor", akGuest }, std::pair { "Carol", akMember } }) {
        TOruClient client;
        client.SetServerHost("127.0.0.1");
        client.SetServerPort(FServer->Port());
        client.OnWork = [&client](int, int64_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            client.tmMainTimer();
        };
        client.Connect();
        client.Start();
        client.Logon(name, kind == akGuest ? "" : Password, kind);
        ASSERT_TRUE(client.LoggedOn()) << name;
        std::optional<TFullUserRecord> record;
        client.OnUserInfo = [&](const TFullUserRecord& r) { record = r; };
        client.RequestUserInfo(name);
        Eventually([&] { return record.has_value(); }, 10000,
            [&client] {
                client.tmMainTimer();
                QApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
        ASSERT_TRUE(record.has_value()) << name;
        TFormUserInfo form(client);
        form.ShowUser(*record, nullptr, true);
        const QString shown = form.lDateLastLogged->text();
        // Needed beside the next check, which would also pass if the label and the client both
        // held the zero date.
        EXPECT_NE(shown.toStdString(), noDate.toStdString()) << name;
        EXPECT_EQ(shown.toStdString(),
            locale.toString(DateTimeToQ(client.User().LastLogged()), QLocale::ShortFormat).toStdString())
            << name;
        client.Stop();
        client.Disconnect();
    }
    UserProfile.reset();
}

} // namespace
} // namespace oru::test
