/*
 * Drives the profile dialog through a logged-on client against a loopback server and checks what
 * the dialog shows, asks and sends. A test logs on, builds a record with Record(), hands it to
 * Open() in read-only or editable mode, then works the dialog's own controls. A modal box blocks
 * the call that opens it, so such calls run inside WhileAnswering, which answers the box
 * meanwhile. Network results show up as the engine is pumped, which Until() does. The server
 * stores decoded updates in Updates and replies with ProfileAnswer, so a test that wants another
 * reply sets that member before it submits.
 */
#include "tests/engine/HttpPeers.h"
#include "tests/engine/SessionFixture.h"
#include "tests/ui/AccessibleNames.h"
#include "tests/ui_dialogs/DialogTest.h"
#include "ui/base/ActionButton.h"
#include "ui/base/Look.h"
#include "ui/dialogs/FormEnterPassword.h"
#include "ui/dialogs/FormUserInfo.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <memory>

using namespace oru;
using namespace oru::test;

namespace {

// Builds a filled record under the id OwnId and leaves just the name and the account kind to the
// caller. Tests compare the dialog with these literals, so a value changed here must be changed in
// the expectations too.
TFullUserRecord Record(const std::string& name, uint8_t kind)
{
    TFullUserRecord r;
    r.UserId = OwnId;
    r.AccountKind = kind;
    r.UserName = name;
    r.FullName = "Bob Builder";
    r.ContactInfo = "bob@example.org";
    // The tags are deliberate: the dialog has to show them literally, not turn the word bold.
    r.About = "Likes <b>puns</b>";
    r.Tokens = 12;
    r.Points = 340;
    // Counts from 0 in the list given to ShowUser, so 1 picks the second pixmap of Ranks.
    r.RankIndex = 1;
    r.RankName = "Apprentice";
    r.Online = 1;
    r.CaptionsSent = 55;
    r.CaptionsWon = 9;
    // Both dates count days, with the time of day as the fraction. 45000.75 falls on 15 March 2023
    // at 18:00 and 46000.5 on 9 December 2025 at 12:00, the values the format test expects.
    r.Registered = 45000.75;
    r.LastLogged = 46000.5;
    return r;
}

// The profile dialog over a logged-on engine; the loopback server answers a profile update with
// ProfileAnswer.
class UserInfo : public SessionTest {
protected:
    UserInfo()
    {
        // Must precede the next line, because a QPixmap cannot be made before the GUI application
        // object exists.
        App();
        Ranks = { QPixmap(16, 16), QPixmap(16, 16) };
        // The lambda reads ProfileAnswer when a frame arrives, not when it is installed, so a test
        // may replace the answer after construction. Its return type is deduced, which obliges
        // both branches to return the same type.
        Server.SetResponder([this](const TOruCommand& frame) {
            if (frame.Code() == csProfile) {
                Updates.push_back(*ReadRecord<TProfileUpdate>(frame));
                return ProfileAnswer;
            }
            return Game.Answer(frame);
        });
    }

    // The dialog gets a pointer to the fixture's Ranks, not a list of its own, so the fixture has
    // to outlive the form. The form is filled but not shown; tests that check isVisible() call
    // show() themselves.
    std::unique_ptr<TFormUserInfo> Open(const TFullUserRecord& record, bool editable)
    {
        auto form = std::make_unique<TFormUserInfo>(Client);
        form->ShowUser(record, &Ranks, editable);
        return form;
    }

    // Presses Submit and answers the password prompt with password.
    void Submit(TFormUserInfo& form, const QString& password)
    {
        // The click does not return until the prompt is closed, hence the second callback that
        // fills in and accepts the prompt while the first is still running.
        const int answered = WhileAnswering([&] { form.btOK->click(); },
            [&](QWidget* modal) {
                auto* prompt = qobject_cast<TFormEnterPassword*>(modal);
                // ASSERT leaves this callback only, not the test; a wrong kind of box is then
                // reported here without a null pointer being used.
                ASSERT_NE(prompt, nullptr);
                QTest::keyClicks(prompt->ePassword, password);
                prompt->aOK->trigger();
            });
        EXPECT_EQ(answered, 1);
    }

    // Runs the engine until cond holds.
    bool Until(const std::function<bool()>& cond)
    {
        // Both pumps are needed on each round: the client's timer handler is called by hand, and
        // the dialog gets its turn through the Qt events.
        return Eventually([&] {
            Client.tmMainTimer();
            QApplication::processEvents();
            return cond();
        });
    }

    QList<QPixmap> Ranks;
    std::vector<TOruCommand> ProfileAnswer { Frame(scProfileSaved) };
    std::vector<TProfileUpdate> Updates;
};

TEST_F(UserInfo, EveryControlHasANameAndARoleForScreenReaders)
{
    LogOn();
    // Both modes are checked because they do not present the same controls: Submit and the
    // new-password box are hidden in the read-only one.
    for (const bool editable : { false, true }) {
        auto form = Open(Record("bob", akMember), editable);
        EXPECT_EQ(UnnamedControlsText(form.get()), "") << editable;
    }
}

TEST_F(UserInfo, ShowsTheRecordAsPlainTextInTheSystemFormats)
{
    LogOn();
    // Open() passes the address of Ranks, so the fill has to happen before it. The red pixel
    // checked below then proves that RankIndex 1 chose this picture and not the untouched one at
    // 0.
    Ranks[1].fill(Qt::red);
    auto form = Open(Record("bob", akMember), false);
    EXPECT_EQ(form->windowTitle().toStdString(), "Whois - bob");
    EXPECT_EQ(form->lStatus->text().toStdString(), "User is Online");
    EXPECT_EQ(form->lUserType->text().toStdString(), "Registered user");
    EXPECT_EQ(form->lRank->text().toStdString(), "(Apprentice)");
    EXPECT_EQ(form->imRank->pixmap().toImage().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(form->lTokens->text().toStdString(), "12");
    EXPECT_EQ(form->lCaptionsWon->text().toStdString(), "9");
    EXPECT_EQ(form->eAbout->toPlainText().toStdString(), "Likes <b>puns</b>");
    // The expected text is built from the system locale, so the test holds on machines with
    // different date formats. Registration shows the date alone and drops the 18:00; the last
    // log-on keeps its time.
    EXPECT_EQ(
        form->lDateRegistered->text(), QLocale::system().toString(QDate(2023, 3, 15), QLocale::ShortFormat));
    EXPECT_EQ(form->lDateLastLogged->text(),
        QLocale::system().toString(QDateTime(QDate(2025, 12, 9), QTime(12, 0)), QLocale::ShortFormat));
    EXPECT_TRUE(form->eFullName->isReadOnly());
    // The form was never shown, so isVisible() would be false for any child. isHidden() tells
    // whether the control itself was hidden.
    EXPECT_TRUE(form->btOK->isHidden());
    EXPECT_TRUE(form->cbNewPassword->isHidden());
    EXPECT_EQ(form->btCancel->text().toStdString(), "Close");
    // A label left to detect its format would render markup that comes from a user's record.
    // Labels inside the photo pad are exempt.
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (!form->opdPhoto->isAncestorOf(label)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }

    // Kind 9 has no text of its own and the rank name is cleared, so both labels have to end up
    // empty, without bare brackets around a missing rank.
    TFullUserRecord offline = Record("x", 9);
    offline.Online = 0;
    offline.RankName.clear();
    auto other = Open(offline, false);
    EXPECT_EQ(other->lStatus->text().toStdString(), "User if Offline");
    EXPECT_EQ(other->lUserType->text().toStdString(), "");
    EXPECT_EQ(other->lRank->text().toStdString(), "");
}

TEST_F(UserInfo, LocalTimeFollowsTheBiases)
{
    LogOn();
    // A bias counts minutes to subtract, so a larger one means an earlier clock. With 60 extra the
    // dialog must show one hour before the local time, with -90 one and a half hours after it.
    // QTime wraps at midnight, which keeps the sum valid at any hour.
    for (int extra : { 60, -90, 0 }) {
        TFullUserRecord r = Record("bob", akMember);
        r.TimeBias = Client.LocalBias() + extra;
        auto form = Open(r, false);
        const QTime expected = DateTimeToQ(FakeClock.Now()).time().addSecs(-60 * extra);
        // The long format may carry the time zone mark t, which a plain QTime cannot fill in. It
        // is removed, and the blank it leaves at the end is trimmed.
        const QString format = QLocale::system().timeFormat(QLocale::LongFormat).remove('t').trimmed();
        EXPECT_EQ(form->lLocalTime->text(), QLocale::system().toString(expected, format)) << extra;
    }
}

TEST_F(UserInfo, GuestSeesTheEditorButCannotSubmit)
{
    LogOn("guest1", akGuest);
    auto form = Open(Record("guest1", akGuest), true);
    form->show();
    EXPECT_FALSE(form->eFullName->isReadOnly());
    EXPECT_TRUE(form->btOK->isVisible());
    EXPECT_TRUE(form->lGuestInfo->isVisible());
    EXPECT_EQ(form->lGuestInfo->text().toStdString(), "This information is only changeable by members");
    // Typing marks the form as modified even for a guest, so the disabled Submit below comes from
    // the account kind and not from a missing change.
    QTest::keyClicks(form->eFullName, "abc");
    EXPECT_TRUE(form->Modified());
    EXPECT_FALSE(form->btOK->isEnabled());
    EXPECT_TRUE(form->lGuestInfo->isVisible());
}

TEST_F(UserInfo, SubmitBeforeAnyChangeLooksDisabledAndStaysLegible)
{
    LogOn();
    for (const bool skin : { false, true }) {
        // The first round runs without these settings, the second with them. They have to be in
        // place before Open(). The low byte is red, so 0x00403020 is the dark panel #203040 and
        // 0x00F0E9E6 the light text #E6E9F0.
        if (skin) {
            UserProfile->Skin = "Dark";
            UserProfile->PanelColor = 0x00403020;
            UserProfile->TextColor = 0x00F0E9E6;
        }
        auto form = Open(Record("bob", akMember), true);
        form->show();
        ASSERT_FALSE(form->btOK->isEnabled());
        const QPalette& palette = form->btOK->palette();
        // Both text colours are measured against this one face, so the two ratios can be compared
        // directly.
        const QColor face = palette.color(QPalette::Disabled, QPalette::Button);
        const double enabled = ContrastRatio(palette.color(QPalette::Active, QPalette::ButtonText), face);
        const double disabled = ContrastRatio(palette.color(QPalette::Disabled, QPalette::ButtonText), face);
        EXPECT_GE(enabled, ReadableContrast) << skin;
        // Disabled text needs less than three quarters of the enabled contrast but at least 2.5.
        // If enabled text had a ratio of 8, the disabled one would have to lie from 2.5 up to just
        // under 6.
        EXPECT_LT(disabled, enabled * 0.75) << skin;
        EXPECT_GE(disabled, 2.5) << skin;
    }
}

TEST_F(UserInfo, TheModifiedMarkAppearsOnceAndEscAsks)
{
    LogOn();
    auto form = Open(Record("bob", akMember), true);
    form->show();
    EXPECT_EQ(form->btOK->text().toStdString(), "Submit");
    EXPECT_FALSE(form->btOK->isEnabled());
    // Two fields are edited so that a mark added per change would show up as two asterisks in the
    // title.
    QTest::keyClicks(form->eFullName, "xyz");
    QTest::keyClicks(form->eAbout, "more");
    EXPECT_EQ(form->windowTitle().toStdString(), "Whois - bob *");
    EXPECT_TRUE(form->btOK->isEnabled());

    // Cancel keeps the dialog open with its changes, which is why the same form can be sent Esc
    // again. No then discards them and closes it as Rejected.
    QString asked;
    EXPECT_EQ(WhileAnswering([&] { QTest::keyClick(form.get(), Qt::Key_Escape); },
                  Press(QMessageBox::Cancel, &asked), form.get()),
        1);
    EXPECT_EQ(asked.toStdString(), "Profile was changed. Submit?");
    EXPECT_TRUE(form->isVisible());
    WhileAnswering([&] { QTest::keyClick(form.get(), Qt::Key_Escape); }, Press(QMessageBox::No), form.get());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
}

TEST_F(UserInfo, NewPasswordsAreCheckedBeforeAnythingIsSent)
{
    LogOn();
    auto form = Open(Record("bob", akMember), true);
    form->cbNewPassword->setChecked(true);
    // Two equal blank passwords count as empty, while the comparison keeps trailing blanks: "abc "
    // and "abc" differ.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "  ", "  ", "Empty password cannot be used!" },
        { "abc", "abd", "New passwords not identical!" },
        { "abc ", "abc", "New passwords not identical!" },
    };
    for (const auto& [first, second, warning] : cases) {
        form->eNewPassword->setText(first);
        form->eNewPassword2->setText(second);
        QString shown;
        // Exactly one box may appear per click. A count of 2 would mean that the password prompt
        // opened although the check had failed.
        EXPECT_EQ(WhileAnswering([&] { form->btOK->click(); }, Press(QMessageBox::Ok, &shown)), 1);
        EXPECT_EQ(shown.toStdString(), warning);
    }
    EXPECT_TRUE(Sync().empty());
}

TEST_F(UserInfo, SubmitSendsTheUpdateAndClosesWithOk)
{
    LogOn();
    auto form = Open(Record("bob", akMember), true);
    form->show();
    // The accented letter goes out as the single byte C9, not as two UTF-8 bytes; the update
    // received below is compared with that byte.
    form->eFullName->setText(QString::fromUtf8("Bob \u00c9lise"));
    Submit(*form, "secret");
    // Submit stays disabled while the answer is under way, so a second click cannot send the same
    // update again.
    EXPECT_FALSE(form->btOK->isEnabled());
    ASSERT_TRUE(Until([&] { return !form->isVisible(); }));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    ASSERT_EQ(Updates.size(), 1u);
    EXPECT_EQ(Updates[0].UserId, OwnId);
    EXPECT_EQ(Updates[0].UserName, "bob");
    EXPECT_EQ(Updates[0].FullName, "Bob \xc9lise");
    EXPECT_EQ(Updates[0].Password, "secret");
    EXPECT_EQ(Updates[0].NewPassword, "");
    EXPECT_EQ(Updates[0].TimeBias, Client.LocalBias());
    EXPECT_EQ(form->lSubmitInfo->text().toStdString(), "profile is submitted");
}

TEST_F(UserInfo, ServerErrorDuringSubmitReturnsToModified)
{
    // Replaces the saved answer with a text frame, so the submission fails on the server's side.
    ProfileAnswer = { Frame(scServerText, WriteRecord(TNoticeText { "Wrong password" })) };
    LogOn();
    auto form = Open(Record("bob", akMember), true);
    form->show();
    QString error;
    // Plays the owner of the dialog, which passes server texts on to it. ShowSubmitError opens a
    // box from within this callback, so the box has to be answered right here or the engine's turn
    // would not end.
    Client.OnMessage = [&](uint8_t, TOruMessage*, const std::string& text, const std::string&, int32_t) {
        WhileAnswering([&] { form->ShowSubmitError(text); }, Press(QMessageBox::Ok, &error), form.get());
    };
    form->eContactInfo->setText("new");
    Submit(*form, "wrong");
    ASSERT_TRUE(Until([&] { return !error.isEmpty(); }));
    EXPECT_TRUE(error.contains("Wrong password")) << error.toStdString();
    EXPECT_TRUE(form->isVisible());
    // After a failure the input is kept and Submit works again, so the user can correct the
    // password and retry.
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(form->btOK->isEnabled());
    EXPECT_TRUE(form->pProgress->isHidden());
    EXPECT_EQ(form->windowTitle().toStdString(), "Whois - bob *");
}

TEST_F(UserInfo, PhotoFileMustBeAReadablePicture)
{
    LogOn();
    auto form = Open(Record("bob", akMember), true);
    const std::string bad = Store.Path("notes.png");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the dialog reads it. The name ends in .png to show that the content decides.
    std::ofstream(bad) << "not a picture";
    QString message;
    EXPECT_EQ(WhileAnswering([&] { EXPECT_FALSE(form->LoadPhotoFile(QString::fromStdString(bad))); },
                  Press(QMessageBox::Ok, &message)),
        1);
    EXPECT_TRUE(message.contains("is not a picture that can be read")) << message.toStdString();
    EXPECT_FALSE(form->PhotoChanged());
    EXPECT_FALSE(form->Modified());

    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const std::string good = Store.Path("me.jpg");
    ASSERT_TRUE(picture.save(QString::fromStdString(good)));
    const int answered = WhileAnswering([&] { form->aChangePhoto->trigger(); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->nameFilters().first().toStdString(),
                "All supported (*.gif *.jpg *.jpeg *.png *.tiff *.bmp)");
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            // The dialog lists its folder in the background; typing the name does not wait for it.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            // This field belongs to Qt's own file dialog; a native one would not have it.
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(good));
            // accept() is protected in QFileDialog, so it is reached by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(form->PhotoChanged());
    EXPECT_TRUE(form->Modified());
    // Just the size is compared, since JPEG does not keep exact colours. The picture is still
    // unscaled at this point.
    EXPECT_EQ(form->Picture().size(), QSize(400, 100));
    EXPECT_TRUE(form->lUserPhoto->isHidden());
}

TEST_F(UserInfo, PhotoIsDownloadedAndShown)
{
    THttpTestServer http;
    QImage picture(50, 80, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    http.SetFile("bob.png", png.toStdString());
    LogOn();
    TFullUserRecord r = Record("bob", akMember);
    r.PhotoUrl = http.Url("/pics/bob.png");
    auto form = Open(r, false);
    form->show();
    // The label stands in for the picture until the download has finished, then the two change
    // places.
    EXPECT_TRUE(form->lUserPhoto->isVisible());
    ASSERT_TRUE(Until([&] { return form->imPicture->isVisible(); }));
    EXPECT_FALSE(form->lUserPhoto->isVisible());
    EXPECT_EQ(form->Picture().pixelColor(10, 10), QColor(Qt::yellow));

    r.PhotoUrl = http.Url("/missing");
    auto missing = Open(r, false);
    missing->show();
    ASSERT_TRUE(Until([&] { return http.Hits("/missing") > 0; }));
    // The hit proves only that the request reached the server. Twenty more rounds give the failed
    // reply time to reach the dialog before the test claims that nothing changed.
    for (int i = 0; i < 20; ++i)
        Until([] { return true; });
    EXPECT_TRUE(missing->lUserPhoto->isVisible());
    EXPECT_FALSE(missing->imPicture->isVisible());
}

TEST_F(UserInfo, NewPasswordIsTheUploadPassword)
{
    THttpTestServer http;
    LogOn();
    auto form = Open(Record("bob", akMember), true);
    form->SetUploadUrl(http.Url("/oru/uploadphoto.php"));
    form->show();
    QImage picture(100, 400, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const std::string file = Store.Path("me.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    ASSERT_TRUE(form->LoadPhotoFile(QString::fromStdString(file)));
    form->cbNewPassword->setChecked(true);
    form->eNewPassword->setText("fresh");
    form->eNewPassword2->setText("fresh");
    Submit(*form, "secret");
    ASSERT_TRUE(Until([&] { return !form->isVisible(); }));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    ASSERT_EQ(Updates.size(), 1u);
    // The old password authorises the profile update, while the photo upload that belongs to it
    // identifies itself with the new one.
    EXPECT_EQ(Updates[0].Password, "secret");
    EXPECT_EQ(Updates[0].NewPassword, "fresh");
    const auto upload = http.LastUpload();
    EXPECT_EQ(upload.UserName, "bob");
    EXPECT_EQ(upload.Password, "fresh");
    // The 100 by 400 picture is sent at half size, 50 by 200, so its proportions are kept.
    EXPECT_EQ(upload.Width, 50);
    EXPECT_EQ(upload.Height, 200);
    EXPECT_EQ(form->lSubmitInfo->text().toStdString(), "profile is submitted, photo is uploaded");
    EXPECT_FALSE(form->PhotoChanged());
}

} // namespace
