#pragma once

#include <QDialog>

#include <string>

class QAction;
class QLabel;
class QPushButton;

namespace oru {

class TActionButton;

// The about box: the client's picture, its version, the membership line or the invitation to
// register, the credits and the link to the web site.
class TFormAbout : public QDialog {
    Q_OBJECT
public:
    // With a skin active, takes its colours and the picture "logo.bmp" of the skin package in the
    // "skins" folder under appFolder (the program's folder with a final separator). Throws
    // std::runtime_error when the package or its picture cannot be read; the box is then not shown.
    explicit TFormAbout(QWidget* owner, const std::string& appFolder);
    explicit TFormAbout(QWidget* owner = nullptr);

    void ShowAsGuest();
    void ShowAsMember(const std::string& userName);

    QAction* aOK;
    QWidget* Panel1;
    QLabel* ProgramIcon;
    QLabel* llVersion;
    QLabel* lVersion;
    QLabel* lGuestInfo;
    QLabel* lMemberInfo;
    QLabel* lProgrammer;
    QLabel* lArtist;
    QLabel* Label1;
    QLabel* JvLinkLabel1;
    TActionButton* btOK;

private:
    void FormCreate(const std::string& appFolder);
    void LoadSkinLogo(const std::string& appFolder);
    void lWebSiteLinkClick();
};

// The home page of the server the address list comes from (its scheme, host and port), unless
// ORU_WEB_SITE (the environment variable, else the build constant) names another site.
QString WebSiteAddress();
// The registration page of that site.
QString RegisterPageAddress();

// The open about box, while the game window shows it; null otherwise.
extern TFormAbout* FormAbout;

} // namespace oru
