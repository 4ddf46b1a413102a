#pragma once

#include "engine/EventBinding.h"
#include "engine/OruGetHttpThread.h"
#include "protocol/Records.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPixmap>

#include <string>

class QAction;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace oru {

class TActionButton;

class TOruClient;

// One user's profile as the server sent it. On the logged-on user's own record it also edits the full
// name, contact information, about text, password and photo and submits them to the server.
class TFormUserInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormUserInfo(TOruClient& client, QWidget* owner = nullptr);
    ~TFormUserInfo() override;

    // rankImages: the game window's rank pictures by rank index (not owned, may be null).
    void ShowUser(const TFullUserRecord& record, const QList<QPixmap>* rankImages, bool editable);
    // A server error while submitting: back to modified, the text in an error box.
    void ShowSubmitError(const std::string& text);
    // Takes the picture file as the new photo; a file that is not a readable picture is refused with a
    // message and changes nothing. True when taken.
    bool LoadPhotoFile(const QString& fileName);

    // Where the new photo is posted; the build's photo-upload page unless set.
    void SetUploadUrl(const std::string& url) { FUploadUrl = url; }

    bool Modified() const { return FModified; }
    bool PhotoChanged() const { return FPhotoChanged; }
    const QImage& Picture() const { return FPicture; }

    QAction* aCancel;
    QAction* aSubmit;
    QAction* aChangePhoto;
    QAction* aClose;
    QWidget* pUserPhoto;
    QLabel* imPicture;
    QLabel* lUserPhoto;
    TActionButton* btChangePhoto;
    QGroupBox* gbStatus;
    QLabel* lStatus;
    QLabel* lUserType;
    QLineEdit* eUserName;
    QLineEdit* eFullName;
    QLineEdit* eContactInfo;
    QLabel* lDateRegistered;
    QLabel* lDateLastLogged;
    QCheckBox* cbNewPassword;
    QLineEdit* eNewPassword;
    QLabel* lNewPassword2;
    QLineEdit* eNewPassword2;
    QPlainTextEdit* eAbout;
    QGroupBox* gbGameInfo;
    QLabel* imRank;
    QLabel* lRank;
    QLabel* lTokens;
    QLabel* lPoints;
    QLabel* lCaptionsSent;
    QLabel* lCaptionsWon;
    QLabel* lLocalTime;
    QLabel* lGuestInfo;
    QWidget* pProgress;
    QLabel* lSubmitInfo;
    QProgressBar* pbSubmit;
    TActionButton* btOK;
    TActionButton* btCancel;
    QFileDialog* opdPhoto;
    QTimer* tmIface;

public slots:
    void reject() override;

private:
    void BuildControls();
    void PaintSkin();
    void FillControls();
    void SetModified(bool modified);
    void SetPhotoChanged(bool changed);
    void ShowPicture(const QImage& picture);
    void ShowNoPicture();
    void cbNewPasswordClick();
    void aChangePhotoExecute();
    void tmIfaceTimer();
    void aSubmitExecute();
    void ProfileSaved();
    void aCancelExecute();
    void ProcessMessages();
    void Warn(const QString& text);

    TOruClient& FClient;
    TFullUserRecord FRecord;
    const QList<QPixmap>* FRankImages = nullptr;
    bool FEditable = false;
    bool FModified = false;
    bool FPhotoChanged = false;
    // The engine's answer to a submitted profile, and the photo upload's progress, while they are awaited.
    TEventBinding<void()> FProfileSavedEvent;
    TEventBindings FUploadEvents;
    std::string FOldPassword;
    std::string FNewPassword;
    TOruGetHttpThread* FPhotoDownload = nullptr;
    QImage FPicture;
    std::string FUploadUrl = PhotoUploadUrl();
};

// The local date-time of a day count (days since 30 December 1899, the time of day as the fraction).
QDateTime DateTimeToQ(double dateTime);

// The open profile dialog, while the game window shows it; null otherwise.
extern TFormUserInfo* FormUserInfo;

} // namespace oru
