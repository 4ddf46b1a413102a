/*
 * Builds a fixed-size about box and dresses it for the active skin. The constructor creates the
 * widgets and layouts first, then FormCreate fills in the version and colours and, with a skin
 * active, LoadSkinLogo replaces the built-in picture with the one from the skin's package. Both
 * membership lines start hidden, so the caller picks one with ShowAsGuest or ShowAsMember. The
 * link shows and opens the address that WebSiteAddress works out on each call.
 */
#include "ui/dialogs/FormAbout.h"

#include "engine/WebSite.h"
#include "media/ZPackage.h"
#include "platform/OpenUrl.h"
#include "profile/UserProfile.h"
#include "ui/base/ActionButton.h"
#include "ui/base/Text.h"
#include "ui/dialogs/DialogLook.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

#ifndef ORU_WEB_SITE
#define ORU_WEB_SITE ""
#endif

namespace oru {

TFormAbout* FormAbout = nullptr;

QString WebSiteAddress()
{
    return QString::fromStdString(ServerWebSite(ORU_WEB_SITE));
}

QString RegisterPageAddress()
{
    return QString::fromStdString(WebPageOf(ServerWebSite(ORU_WEB_SITE), "register"));
}

namespace {
QLabel* CentredLine(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    // Plain text keeps a member name with markup characters literal: "<b>" is shown, not obeyed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ArialFont(11, false));
    return label;
}
} // namespace

TFormAbout::TFormAbout(QWidget* owner)
    : TFormAbout(owner, PackagesFolder())
{
}

TFormAbout::TFormAbout(QWidget* owner, const std::string& appFolder)
    : QDialog(owner)
{
    setWindowTitle("About");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The width is the panel's 297 plus the 9-pixel margins on both sides; in height, 332 - 281 -
    // 18 leaves 33 pixels for the gap and the button.
    setFixedSize(315, 332);

    aOK = new QAction("OK", this);
    aOK->setShortcuts(
        { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Escape) });
    // Adding the action to the dialog lets its shortcuts work wherever the focus is in the box.
    addAction(aOK);
    connect(aOK, &QAction::triggered, this, &QDialog::accept);

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setFixedSize(297, 281);
    Panel1 = frame;

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setMinimumSize(80, 60);
    ProgramIcon->setPixmap(QPixmap::fromImage(BuiltInPicture("program")));

    const QColor greyBlue(0x7C, 0x7D, 0x80);
    llVersion = new QLabel("Version:", Panel1);
    lVersion = new QLabel(Panel1);
    for (QLabel* label : { llVersion, lVersion }) {
        label->setFont(ArialFont(11, false));
        SetTextColour(label, greyBlue);
    }

    lGuestInfo = CentredLine("Register a nickname FREE at the website below:", Panel1);
    lMemberInfo = CentredLine(QString(), Panel1);
    for (QLabel* label : { lGuestInfo, lMemberInfo }) {
        label->setFont(ArialFont(13, false));
        label->hide();
    }
    lProgrammer = CentredLine("Program: the Wimblo developers", Panel1);
    lArtist = CentredLine("Pictures, music and sounds: the Wimblo asset generator", Panel1);
    Label1 = CentredLine("Thank you for playing!", Panel1);

    JvLinkLabel1 = new QLabel(Panel1);
    JvLinkLabel1->setAlignment(Qt::AlignHCenter);
    JvLinkLabel1->setFont(ArialFont(11, false));
    JvLinkLabel1->setTextFormat(Qt::RichText);
    JvLinkLabel1->setText(QString("<a href=\"%1\">%1</a>").arg(WebSiteAddress().toHtmlEscaped()));
    JvLinkLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    JvLinkLabel1->setCursor(Qt::PointingHandCursor);
    connect(JvLinkLabel1, &QLabel::linkActivated, this, &TFormAbout::lWebSiteLinkClick);

    btOK = new TActionButton(this);
    btOK->SetAction(aOK);
    btOK->setDefault(true);

    auto* version = new QHBoxLayout;
    version->addStretch();
    version->addWidget(llVersion);
    version->addWidget(lVersion);
    version->addStretch();
    auto* inside = new QVBoxLayout(Panel1);
    inside->setContentsMargins(10, 12, 10, 12);
    inside->addWidget(ProgramIcon, 0, Qt::AlignHCenter);
    inside->addLayout(version);
    inside->addSpacing(6);
    inside->addWidget(lGuestInfo);
    inside->addWidget(lMemberInfo);
    inside->addStretch();
    inside->addWidget(lProgrammer);
    inside->addWidget(lArtist);
    inside->addWidget(Label1);
    inside->addSpacing(6);
    inside->addWidget(JvLinkLabel1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(9, 9, 9, 9);
    outer->addWidget(Panel1, 0, Qt::AlignHCenter);
    outer->addStretch();
    outer->addWidget(btOK, 0, Qt::AlignHCenter);

    // Last, because it writes to the labels made above; an exception from it leaves the
    // constructor, so no half-dressed box exists.
    FormCreate(appFolder);
}

void TFormAbout::FormCreate(const std::string& appFolder)
{
    lVersion->setText("1.5");
    const TDialogColours colours = DialogColours();
    SetBackground(this, colours.Panel);
    // The panel comes after the dialog, whose colour its labels would otherwise be matched to.
    // SetBackground also rechecks the version labels, which got their grey-blue before this
    // background was known.
    SetBackground(Panel1, colours.Content);
    if (!SkinActive())
        return;
    // All three credit lines and the link take the text colour, so that they stay readable on dark skins.
    for (QLabel* label : { lGuestInfo, lMemberInfo, lProgrammer, lArtist, Label1 })
        SetTextColour(label, colours.Text);
    // Link text does not follow the text roles that SetTextColour sets, so the colour is written
    // into the markup. One arg call fills both places, so a percent sequence in the address is not
    // taken for a placeholder.
    JvLinkLabel1->setText(
        QString("<a href=\"%1\" style=\"color: %2\">%1</a>")
            .arg(WebSiteAddress().toHtmlEscaped(), ReadableOn(colours.Text, colours.Content).name()));
    LoadSkinLogo(appFolder);
}

// Needs a loaded profile, which FormCreate ensures by returning early when SkinActive is false.
// With appFolder "/data/" and the skin "Blue" it reads /data/skins/Blue.dat.
void TFormAbout::LoadSkinLogo(const std::string& appFolder)
{
    const std::string fileName = appFolder + "skins/" + UserProfile->Skin + ".dat";
    TZPackage package;
    package.SetPackageKey(SkinPackageKey);
    package.Load(fileName, true);
    std::vector<uint8_t> bytes;
    if (!package.Extract("logo.bmp", bytes))
        throw std::runtime_error("The skin package \"" + fileName + "\" has no entry \"logo.bmp\"");
    QImage logo;
    if (!logo.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP"))
        throw std::runtime_error(
            "The entry \"logo.bmp\" of the skin package \"" + fileName + "\" is not a bitmap");
    ProgramIcon->setPixmap(QPixmap::fromImage(logo));
    // Replaces the 80 x 60 minimum with the exact size of the bitmap, so the layout neither crops
    // nor widens its place.
    ProgramIcon->setFixedSize(logo.size());
}

void TFormAbout::ShowAsGuest()
{
    lMemberInfo->hide();
    lGuestInfo->show();
}

void TFormAbout::ShowAsMember(const std::string& userName)
{
    lGuestInfo->hide();
    lMemberInfo->setText(QString("Member: %1").arg(ToQ(userName)));
    lMemberInfo->show();
}

void TFormAbout::lWebSiteLinkClick()
{
    // Ignores the activated link and asks for the address again, from the same source as the
    // label's text.
    OpenUrl(WebSiteAddress().toStdString());
}

} // namespace oru
