/*
 * Shows one user's record and, when it is editable, submits the changes. ShowUser stores the
 * record and FillControls spreads it over the widgets and starts the photo download, whose end a
 * timer polls for. Submitting asks for the password, sends a TProfileUpdate and returns;
 * ProfileSaved continues when the client reports back, uploads a newly chosen photo if there is
 * one and closes the dialog. FModified and FPhotoChanged steer this: the first controls the Submit
 * action, the title mark and the question on cancelling, the second the upload. The client is held
 * by reference and must outlive the dialog.
 */
#include "ui/dialogs/FormUserInfo.h"

#include "base/Clock.h"
#include "engine/OruClient.h"
#include "profile/UserProfile.h"
#include "ui/base/Accessible.h"
#include "ui/base/ActionButton.h"
#include "ui/base/Text.h"
#include "ui/dialogs/DialogLook.h"
#include "ui/dialogs/FormEnterPassword.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace oru {

TFormUserInfo* FormUserInfo = nullptr;

namespace {
// The picture formats the photo can be picked in.
const QStringList PhotoFilters { "All supported (*.gif *.jpg *.jpeg *.png *.tiff *.bmp)",
    "CompuServe GIF Image (*.gif)", "JPEG Image File (*.jpg)", "JPEG Image File (*.jpeg)",
    "Portable Network Graphics (*.png)", "Bitmap Image (*.bmp)" };

// Plain text is set because QLabel otherwise guesses the format, and markup in a user's name or
// rank would be rendered instead of shown as typed.
QLabel* Label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The system's long time format without the zone, which would be the viewer's, not the user's.
QString LongTime(const QTime& time)
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    // Trimmed because removing the zone letter leaves its space behind: "HH:mm:ss t" becomes
    // "HH:mm:ss ".
    return QLocale::system().toString(time, format.trimmed());
}
} // namespace

// Takes whole days counted from 30 December 1899 with the time of day as the fraction: 2.5 is 1
// January 1900, 12:00. The fraction counts forward for negative values too, so -1.25 is 29
// December 1899, 06:00.
QDateTime DateTimeToQ(double dateTime)
{
    const double days = std::trunc(dateTime);
    // Rounding can reach a full day, and QTime would wrap that to 00:00 of the same date; the cap
    // stops at the last millisecond instead.
    const auto ms
        = static_cast<int>(std::min(std::round(std::fabs(dateTime - days) * MsPerDay), MsPerDay - 1));
    return QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(days)), QTime(0, 0).addMSecs(ms));
}

// The actions come before BuildControls, which hands one of them to a button, and PaintSkin comes
// last because it colours the finished widgets.
TFormUserInfo::TFormUserInfo(TOruClient& client, QWidget* owner)
    : QDialog(owner)
    , FClient(client)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(580, 478);

    aCancel = new QAction("Cancel", this);
    aCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    aSubmit = new QAction("Submit", this);
    aChangePhoto = new QAction("Change photo", this);
    aClose = new QAction("Close", this);
    // A shortcut works only for an action that belongs to a widget; adding it here makes Escape
    // work whatever the buttons carry.
    addAction(aCancel);
    connect(aCancel, &QAction::triggered, this, &TFormUserInfo::aCancelExecute);
    connect(aSubmit, &QAction::triggered, this, &TFormUserInfo::aSubmitExecute);
    connect(aChangePhoto, &QAction::triggered, this, &TFormUserInfo::aChangePhotoExecute);
    // Goes straight to the base class, so Close asks no question about changes.
    connect(aClose, &QAction::triggered, this, [this] { QDialog::reject(); });

    opdPhoto = new QFileDialog(this, "Open");
    opdPhoto->setFileMode(QFileDialog::ExistingFile);
    opdPhoto->setAcceptMode(QFileDialog::AcceptOpen);
    opdPhoto->setNameFilters(PhotoFilters);

    tmIface = new QTimer(this);
    // Runs for as long as the dialog exists; a tick without a pending download returns at once.
    tmIface->setInterval(50);
    connect(tmIface, &QTimer::timeout, this, &TFormUserInfo::tmIfaceTimer);
    tmIface->start();

    BuildControls();
    PaintSkin();
}

// The handlers capture this, so they are unhooked before the widgets go away. A download that has
// not been collected yet is given back to the client.
TFormUserInfo::~TFormUserInfo()
{
    FProfileSavedEvent.Release();
    FUploadEvents.Release();
    if (FPhotoDownload)
        FClient.ReleaseHttp(FPhotoDownload);
}

void TFormUserInfo::BuildControls()
{
    pUserPhoto = new QWidget(this);
    // The 200 pixel picture plus the layout's margin of 9 on both sides.
    pUserPhoto->setFixedSize(218, 218);
    imPicture = Label(QString(), pUserPhoto);
    imPicture->setAlignment(Qt::AlignCenter);
    imPicture->setFixedSize(200, 200);
    lUserPhoto = Label("Photo unavailable", pUserPhoto);
    lUserPhoto->setAlignment(Qt::AlignCenter);
    auto* photo = new QStackedLayout(pUserPhoto);
    // Both labels stay in place one over the other, and which one is seen is settled by show and
    // hide, not by the layout's current page.
    photo->setStackingMode(QStackedLayout::StackAll);
    photo->setContentsMargins(9, 9, 9, 9);
    photo->addWidget(lUserPhoto);
    photo->addWidget(imPicture);
    imPicture->hide();
    btChangePhoto = new TActionButton(this);
    btChangePhoto->SetAction(aChangePhoto);

    gbGameInfo = new QGroupBox(" Game stats ", this);
    imRank = Label(QString(), gbGameInfo);
    imRank->setFixedSize(16, 16);
    lRank = Label(QString(), gbGameInfo);
    lTokens = Label(QString(), gbGameInfo);
    lPoints = Label(QString(), gbGameInfo);
    lCaptionsSent = Label(QString(), gbGameInfo);
    lCaptionsWon = Label(QString(), gbGameInfo);
    auto* stats = new QGridLayout(gbGameInfo);
    auto* rank = new QHBoxLayout;
    rank->addWidget(Label("Rank: ", gbGameInfo));
    rank->addWidget(imRank);
    rank->addWidget(lRank, 1);
    stats->addLayout(rank, 0, 0, 1, 2);
    const std::pair<const char*, QLabel*> numbers[] = { { "Tokens:", lTokens }, { "Points:", lPoints },
        { "Captions sent:", lCaptionsSent }, { "Captions won:", lCaptionsWon } };
    int row = 1;
    for (const auto& [caption, value] : numbers) {
        stats->addWidget(Label(caption, gbGameInfo), row, 0);
        stats->addWidget(value, row++, 1);
    }
    stats->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(pUserPhoto);
    left->addWidget(btChangePhoto);
    left->addWidget(gbGameInfo);
    left->addStretch();

    gbStatus = new QGroupBox(this);
    lStatus = Label(QString(), gbStatus);
    auto* status = new QHBoxLayout(gbStatus);
    status->setContentsMargins(6, 2, 6, 2);
    status->addWidget(lStatus);
    lUserType = Label(QString(), this);
    eUserName = new QLineEdit(this);
    eUserName->setReadOnly(true);
    eUserName->setMaxLength(20);
    eFullName = new QLineEdit(this);
    eFullName->setMaxLength(64);
    eContactInfo = new QLineEdit(this);
    eContactInfo->setMaxLength(96);
    lDateRegistered = Label(QString(), this);
    lDateLastLogged = Label(QString(), this);
    cbNewPassword = new QCheckBox("New password:", this);
    eNewPassword = new QLineEdit(this);
    lNewPassword2 = Label("Confirm new password:", this);
    eNewPassword2 = new QLineEdit(this);
    for (QLineEdit* edit : { eNewPassword, eNewPassword2 }) {
        edit->setEchoMode(QLineEdit::Password);
        // The same limit is applied again when the update is put together.
        edit->setMaxLength(16);
    }
    eAbout = new QPlainTextEdit(this);
    lLocalTime = Label(QString(), this);
    connect(cbNewPassword, &QCheckBox::toggled, this, &TFormUserInfo::cbNewPasswordClick);
    // The box starts unchecked, which sends no signal, so the fields are disabled by a direct
    // call.
    cbNewPasswordClick();

    auto* info = new QGridLayout;
    info->setVerticalSpacing(5);
    info->addWidget(gbStatus, 0, 0, 1, 2);
    const std::pair<const char*, QWidget*> lines[] = { { "Acc. type:", lUserType }, { "Name:", eUserName },
        { "Full name:", eFullName }, { "Contact info:", eContactInfo }, { "Registered:", lDateRegistered },
        { "Last logged:", lDateLastLogged } };
    row = 1;
    for (const auto& [caption, value] : lines) {
        QLabel* name = Label(caption, this);
        // Only the edit fields are tied to their captions; the other values in this table are
        // plain labels.
        if (qobject_cast<QLineEdit*>(value))
            NameBy(name, value);
        info->addWidget(name, row, 0);
        info->addWidget(value, row++, 1);
    }
    info->addWidget(cbNewPassword, row, 0);
    info->addWidget(eNewPassword, row++, 1);
    info->addWidget(lNewPassword2, row, 0);
    info->addWidget(eNewPassword2, row++, 1);
    QLabel* lAbout = Label("About:", this);
    NameBy(lAbout, eAbout);
    NameBy(lNewPassword2, eNewPassword2);
    // The caption of these fields is a check box, so the name is taken from its text without the
    // final colon: "New password".
    eNewPassword->setAccessibleName(WithoutMnemonic(cbNewPassword->text()).chopped(1));
    info->addWidget(lAbout, row, 0, Qt::AlignTop);
    info->addWidget(eAbout, row++, 1);
    info->addWidget(Label("Local user time::", this), row, 0);
    info->addWidget(lLocalTime, row++, 1);
    info->setColumnStretch(1, 1);
    // At this point row is one past the last line. The lines took 0 to 10, so row is 11 and row -
    // 2 is 9, the "About:" line, which gets the spare height.
    info->setRowStretch(row - 2, 1);

    lGuestInfo = Label("This information is only changeable by members", this);
    lGuestInfo->hide();
    pProgress = new QWidget(this);
    lSubmitInfo = Label(QString(), pProgress);
    pbSubmit = new QProgressBar(pProgress);
    pbSubmit->setTextVisible(false);
    pbSubmit->setFixedHeight(12);
    auto* progress = new QVBoxLayout(pProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(2);
    progress->addWidget(lSubmitInfo);
    progress->addWidget(pbSubmit);
    pProgress->hide();
    btOK = new TActionButton(this);
    btCancel = new TActionButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lGuestInfo);
    buttons->addWidget(pProgress, 1);
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(info, 1);
    auto* pSpace = new QVBoxLayout(this);
    pSpace->setContentsMargins(8, 8, 8, 8);
    pSpace->addLayout(top, 1);
    pSpace->addLayout(buttons);

    // textChanged fires for setText as well as for typing, so filling the fields marks the dialog
    // as modified; FillControls undoes that at its end.
    for (QLineEdit* edit : { eUserName, eFullName, eContactInfo, eNewPassword, eNewPassword2 })
        connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(true); });
    connect(eAbout, &QPlainTextEdit::textChanged, this, [this] { SetModified(true); });
}

void TFormUserInfo::PaintSkin()
{
    const TDialogColours c = DialogColours();
    SetBackground(this, c.Panel);
    SetTextColour(this, c.Text);
    SetBackground(pUserPhoto, c.Content);
    SetBackground(lUserPhoto, c.DkPanel);
    for (QWidget* edit : std::initializer_list<QWidget*> {
             eAbout, eUserName, eFullName, eContactInfo, eNewPassword, eNewPassword2 })
        SetBackground(edit, c.Content);
    SetTextColour(gbGameInfo, c.Text2);
    // Done after the group itself, so the labels inside end up with the normal text colour and the
    // group with Text2.
    for (QWidget* child : gbGameInfo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        SetTextColour(child, c.Text);
}

// The record is copied, but rankImages is kept as a pointer: the list must stay alive while the
// dialog may still fill its controls, and null is allowed. The title is set first because
// SetModified adds and removes its " *".
void TFormUserInfo::ShowUser(const TFullUserRecord& record, const QList<QPixmap>* rankImages, bool editable)
{
    FRecord = record;
    FRankImages = rankImages;
    FEditable = editable;
    setWindowTitle("Whois - " + ToQ(record.UserName));
    FillControls();
}

// Rewrites the widgets from FRecord. It sets texts first, then what may be edited, and resets the
// change flags last.
void TFormUserInfo::FillControls()
{
    const TFullUserRecord& r = FRecord;
    lStatus->setText(r.Online ? "User is Online" : "User if Offline");
    switch (r.AccountKind) {
    case akMember:
        lUserType->setText("Registered user");
        break;
    case akGuest:
        lUserType->setText("GUEST ACCESS");
        break;
    case akAdministrator:
        lUserType->setText("Administrator");
        break;
    default:
        lUserType->clear();
    }
    eUserName->setText(ToQ(r.UserName));
    eFullName->setText(ToQ(r.FullName));
    eContactInfo->setText(ToQ(r.ContactInfo));
    const QLocale locale = QLocale::system();
    lDateRegistered->setText(locale.toString(DateTimeToQ(r.Registered).date(), QLocale::ShortFormat));
    lDateLastLogged->setText(locale.toString(DateTimeToQ(r.LastLogged), QLocale::ShortFormat));

    imRank->clear();
    // The rank icon is optional: a negative index, no list or an index past its end leaves it
    // empty.
    if (r.RankIndex >= 0 && FRankImages && r.RankIndex < FRankImages->size())
        imRank->setPixmap(FRankImages->at(r.RankIndex));
    lRank->setText(r.RankName.empty() ? QString() : QString("(%1)").arg(ToQ(r.RankName)));
    lTokens->setText(QString::number(r.Tokens));
    lPoints->setText(QString::number(r.Points));
    lCaptionsSent->setText(QString::number(r.CaptionsSent));
    lCaptionsWon->setText(QString::number(r.CaptionsWon));
    eAbout->setPlainText(ToQ(r.About));

    lUserPhoto->show();
    // Runs in the background; tmIfaceTimer collects the result. The placeholder stays visible
    // until then.
    if (!FPhotoDownload)
        FPhotoDownload = FClient.StartHttpGet(r.PhotoUrl, true, 1);

    // The user name is not in this list; it stays read-only even in an editable dialog.
    for (QLineEdit* edit : { eFullName, eContactInfo })
        edit->setReadOnly(!FEditable);
    eAbout->setReadOnly(!FEditable);
    btChangePhoto->setVisible(FEditable);
    btOK->setVisible(FEditable);
    for (QWidget* w :
        std::initializer_list<QWidget*> { cbNewPassword, lNewPassword2, eNewPassword, eNewPassword2 })
        w->setVisible(FEditable);
    // One button serves two purposes: cancelling, with a question about changes, or plain closing.
    // btOK needs no action when read-only, as it is hidden.
    if (FEditable) {
        btOK->SetAction(aSubmit);
        btCancel->SetAction(aCancel);
    } else {
        btCancel->SetAction(aClose);
    }

    lSubmitInfo->clear();
    pProgress->hide();
    eNewPassword->clear();
    eNewPassword2->clear();

    // The clock counts in days and the biases in minutes, hence the division by 1440. A LocalBias
    // of 0 and a TimeBias of -120 give +120 minutes, so the user's clock reads two hours ahead.
    const double local = Clock().Now() + (FClient.LocalBias() - r.TimeBias) / (24.0 * 60.0);
    lLocalTime->setText(LongTime(DateTimeToQ(local).time()));

    // Must stay after the texts are set, since each change of text above has called
    // SetModified(true).
    SetModified(false);
    SetPhotoChanged(false);
}

// Keeps flag, title and Submit action in step. The title gets " *" once, however often it is
// called, and loses those two characters when the flag is cleared.
void TFormUserInfo::SetModified(bool modified)
{
    FModified = modified;
    QString caption = windowTitle();
    if (modified && !caption.endsWith('*'))
        setWindowTitle(caption + " *");
    else if (!modified && caption.endsWith(" *"))
        setWindowTitle(caption.chopped(2));
    // A guest's record cannot be submitted, whether modified or not. The test reads FRecord, so
    // the record has to be stored before this is called.
    if (FRecord.AccountKind == akGuest) {
        aSubmit->setEnabled(false);
        lGuestInfo->show();
    } else {
        aSubmit->setEnabled(modified);
        lGuestInfo->hide();
    }
}

void TFormUserInfo::SetPhotoChanged(bool changed)
{
    FPhotoChanged = changed;
    // Works one way only: a new photo counts as a modification, but clearing the photo flag leaves
    // FModified as it is, so callers that finish a submit clear both.
    if (changed)
        SetModified(true);
}

void TFormUserInfo::cbNewPasswordClick()
{
    const bool on = cbNewPassword->isChecked();
    // The typed text stays in the disabled fields; aSubmitExecute goes by the check box, not by
    // whether they are empty.
    for (QWidget* w : std::initializer_list<QWidget*> { eNewPassword, eNewPassword2, lNewPassword2 })
        w->setEnabled(on);
}

void TFormUserInfo::ShowPicture(const QImage& picture)
{
    // The full-size picture is kept for the upload; the label only gets a scaled copy.
    FPicture = picture;
    // Limits the target to the picture's own size, so pictures shrink but do not grow: 100x50
    // stays as it is, while 400x200 is bounded to 200x200 and, keeping its proportions, becomes
    // 200x100.
    const QSize fit = picture.size().boundedTo(imPicture->size());
    imPicture->setPixmap(
        QPixmap::fromImage(picture.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    imPicture->show();
    lUserPhoto->hide();
}

void TFormUserInfo::ShowNoPicture()
{
    imPicture->hide();
    lUserPhoto->show();
}

// Returns whether the file became the new photo. On failure the shown photo, a running download
// and the change flags are left as they were.
bool TFormUserInfo::LoadPhotoFile(const QString& fileName)
{
    QImage picture;
    if (!picture.load(fileName) || picture.isNull()) {
        Warn(QString(
            "The file \"%1\" is not a picture that can be read. Please choose a GIF, JPEG, PNG, TIFF or "
            "BMP picture.")
                 .arg(QDir::toNativeSeparators(fileName)));
        return false;
    }
    // A download still running would replace the chosen photo when it ends.
    if (FPhotoDownload) {
        FClient.ReleaseHttp(FPhotoDownload);
        FPhotoDownload = nullptr;
    }
    ShowPicture(picture);
    SetPhotoChanged(true);
    return true;
}

void TFormUserInfo::aChangePhotoExecute()
{
    if (opdPhoto->exec() != QDialog::Accepted || opdPhoto->selectedFiles().isEmpty())
        return;
    LoadPhotoFile(opdPhoto->selectedFiles().first());
}

// Collects a finished photo download. The picture goes in through ShowPicture alone, without
// SetPhotoChanged, so a downloaded photo does not count as a change and is not uploaded again.
void TFormUserInfo::tmIfaceTimer()
{
    if (!FPhotoDownload || !FClient.HttpDone(FPhotoDownload))
        return;
    TOruGetHttpThread* download = FPhotoDownload;
    // The member is cleared first, and the local pointer keeps the handle until it is released
    // below.
    FPhotoDownload = nullptr;
    if (!FClient.HttpError(download).empty()) {
        ShowNoPicture();
    } else if (const std::string* bytes = FClient.HttpResult(download)) {
        QImage picture;
        if (picture.loadFromData(
                reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()), "BMP"))
            ShowPicture(picture);
        else
            ShowNoPicture();
    }
    // Comes last because the error text and the bytes are obtained through this handle.
    FClient.ReleaseHttp(download);
}

void TFormUserInfo::Warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    // The message can contain a file name, which has to appear literally.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Lets the progress labels and bar repaint between steps that hold the GUI thread. Other pending
// events are handled as well, so input may arrive in the middle of the caller.
void TFormUserInfo::ProcessMessages()
{
    QApplication::processEvents();
}

// Checks the new password, asks for the current one and sends the update. It returns before the
// answer is there; the dialog closes later, from ProfileSaved.
void TFormUserInfo::aSubmitExecute()
{
    if (cbNewPassword->isChecked()) {
        if (eNewPassword->text().trimmed().isEmpty()) {
            Warn("Empty password cannot be used!");
            return;
        }
        // Compares the fields as typed, while the update below carries the trimmed text: "ab" and
        // "ab " do not match, and " ab" entered twice is sent as "ab".
        if (eNewPassword->text() != eNewPassword2->text()) {
            Warn("New passwords not identical!");
            return;
        }
    }
    lSubmitInfo->setText("submit profile...");
    pbSubmit->setRange(0, 100);
    pbSubmit->setValue(0);
    pProgress->show();
    ProcessMessages();

    TFormEnterPassword prompt(this);
    // Giving up at the prompt only takes the progress display away; the edits and the modified
    // state stay.
    if (prompt.exec() != QDialog::Accepted) {
        lSubmitInfo->clear();
        pProgress->hide();
        return;
    }
    // Kept beyond this call, because a photo upload needs a password after the save is confirmed.
    FOldPassword = FromQ(prompt.Password());
    TProfileUpdate update;
    update.UserId = FRecord.UserId;
    // substr counts bytes of the converted string, while setMaxLength on the field counts UTF-16
    // units, so the cut can apply to text that the field accepted.
    update.UserName = FromQ(eUserName->text()).substr(0, 20);
    update.FullName = FromQ(eFullName->text()).substr(0, 64);
    update.ContactInfo = FromQ(eContactInfo->text()).substr(0, 96);
    // The only length limit on this text, as the edit itself has none.
    update.About = FromQ(eAbout->toPlainText()).substr(0, 240);
    update.Password = FOldPassword.substr(0, 16);
    update.TimeBias = FClient.LocalBias();
    // An empty string stands for no new password; ProfileSaved relies on that when it picks the
    // password for the upload.
    update.NewPassword
        = cbNewPassword->isChecked() ? FromQ(eNewPassword->text().trimmed()).substr(0, 16) : "";
    FNewPassword = update.NewPassword;
    FProfileSavedEvent.Release();
    // Bound before the profile is sent, so the answer finds its handler. A binding left from an
    // earlier attempt is released first.
    FProfileSavedEvent = TEventBinding<void()>(FClient.OnProfileSaved, [this] { ProfileSaved(); });
    FClient.SubmitProfile(update);
    // Prevents a second submit while the answer is pending. A further edit or ShowSubmitError
    // enables it again through SetModified, except for guests.
    aSubmit->setEnabled(false);
}

// Runs once per submit, as it releases its own binding first. With a new photo the dialog stays
// open until OnWorkEnd; otherwise it closes from here.
void TFormUserInfo::ProfileSaved()
{
    FProfileSavedEvent.Release();
    if (FPhotoChanged) {
        lSubmitInfo->setText("profile is submitted, uploading new photo...");
        pbSubmit->setRange(0, 100);
        pbSubmit->setValue(0);
        // A second upload starts from the handlers the dialog found.
        FUploadEvents.Release();
        FUploadEvents.Bind(FClient.OnWorkBegin, [this](int, int64_t total) {
            // The bar counts in int, so larger totals are capped at INT32_MAX and the count below
            // is capped at the bar's maximum.
            pbSubmit->setRange(0, static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
            pbSubmit->setValue(0);
            ProcessMessages();
        });
        FUploadEvents.Bind(FClient.OnWork, [this](int, int64_t count) {
            pbSubmit->setValue(static_cast<int>(std::min<int64_t>(count, pbSubmit->maximum())));
            ProcessMessages();
        });
        FUploadEvents.Bind(FClient.OnWorkEnd, [this](int) {
            lSubmitInfo->setText("profile is submitted, photo is uploaded");
            pbSubmit->setValue(pbSubmit->maximum());
            // Both flags are cleared before closing, which also takes the mark off the title.
            SetPhotoChanged(false);
            SetModified(false);
            ProcessMessages();
            // Leaves the final message readable for half a second. The wait blocks the thread, so
            // the repaint has to come before it.
            Clock().SleepMs(500);
            accept();
        });
        // The profile has been saved by now, so a newly set password takes precedence over the one
        // entered at the prompt.
        const std::string& password = FNewPassword.empty() ? FOldPassword : FNewPassword;
        UploadPhoto(FPicture, FClient.UserName(), password, UserProfile->StoreFolder, FUploadUrl,
            { FClient.OnWorkBegin, FClient.OnWork, FClient.OnWorkEnd });
    } else {
        lSubmitInfo->setText("profile is submitted");
        pbSubmit->setRange(0, 100);
        pbSubmit->setValue(100);
        SetModified(false);
        ProcessMessages();
        Clock().SleepMs(500);
        accept();
    }
    ProcessMessages();
}

// Puts the dialog back into a state to submit from: the progress goes away, the edits stay, and
// SetModified(true) turns Submit on again unless the record is a guest's.
void TFormUserInfo::ShowSubmitError(const std::string& text)
{
    lSubmitInfo->clear();
    pProgress->hide();
    SetModified(true);
    QMessageBox box(QMessageBox::Critical, windowTitle(), ToQ(text), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TFormUserInfo::aCancelExecute()
{
    // With Submit disabled, as for a guest or while an answer is pending, there is nothing to
    // offer, so the dialog closes without asking.
    if (FModified && aSubmit->isEnabled()) {
        QMessageBox box(QMessageBox::Question, windowTitle(), "Profile was changed. Submit?",
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        switch (box.exec()) {
        case QMessageBox::Yes:
            aSubmitExecute();
            // Leaves the dialog open: ProfileSaved closes it on success, and an abandoned password
            // prompt returns to the edits.
            return;
        case QMessageBox::No:
            QDialog::reject();
            return;
        default:
            return;
        }
    }
    // Names the base class on purpose: the override below calls this method when editable, so a
    // plain reject() would recurse without end.
    QDialog::reject();
}

// QDialog also comes here when the window is closed from its title bar, so an editable dialog asks
// about changes on that way out too.
void TFormUserInfo::reject()
{
    if (FEditable)
        aCancelExecute();
    else
        QDialog::reject();
}

} // namespace oru
