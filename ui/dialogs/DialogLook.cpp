#include "ui/dialogs/DialogLook.h"

#include "profile/IniFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace oru {

TColor FromQColor(const QColor& color)
{
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

TProfileFont FromQFont(const QFont& font, const TProfileFont& like)
{
    TProfileFont result = like;
    result.Name = font.family().toStdString();
    result.Size = font.pointSize() > 0 ? font.pointSize() : like.Size;
    result.Style = {};
    if (font.bold())
        result.Style.Include(TFontStyle::Bold);
    if (font.italic())
        result.Style.Include(TFontStyle::Italic);
    if (font.underline())
        result.Style.Include(TFontStyle::Underline);
    if (font.strikeOut())
        result.Style.Include(TFontStyle::StrikeOut);
    return result;
}

TDialogColours DesignedColours()
{
    return { QColor(0xD4, 0xD2, 0xD1), QColor(0xB7, 0xB9, 0xBC), QColor(0xEE, 0xED, 0xED), QColor(0, 0, 0),
        QColor(0x6E, 0x6E, 0x6E) };
}

bool SkinActive()
{
    return UserProfile && !Trim(UserProfile->Skin).empty();
}

TDialogColours DialogColours()
{
    if (!SkinActive())
        return DesignedColours();
    const TUserProfile& p = *UserProfile;
    return { ToQColor(p.PanelColor), ToQColor(p.DkPanelColor), ToQColor(p.ContentColor),
        ToQColor(p.TextColor), ToQColor(p.Text2Color) };
}

void PaintPanel(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void PaintContent(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

void PaintText(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

void BindButton(QAbstractButton* button, QAction* action, const QString& caption)
{
    static const char* const BoundAction = "oruBoundAction";
    if (auto* previous = button->property(BoundAction).value<QAction*>())
        QObject::disconnect(previous, nullptr, button, nullptr);
    QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
    button->setProperty(BoundAction, QVariant::fromValue(action));
    const auto follow = [button, action, caption] {
        button->setText(caption.isEmpty() ? action->text() : caption);
        button->setToolTip(action->toolTip() == action->text() ? QString() : action->toolTip());
        button->setEnabled(action->isEnabled());
    };
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

std::vector<QString> FindPackageFiles(const QString& folder)
{
    std::vector<QString> files;
    const QDir dir(folder);
    const QStringList names = dir.entryList({ "*.dat" }, QDir::Files, QDir::Name);
    for (const QString& name : names)
        files.push_back(dir.filePath(name));
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& sub : subs) {
        std::vector<QString> inner = FindPackageFiles(dir.filePath(sub));
        files.insert(files.end(), inner.begin(), inner.end());
    }
    return files;
}

} // namespace oru
