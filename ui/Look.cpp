#include "ui/Look.h"

#include <QPalette>
#include <QWidget>

namespace oru {

QColor ToQColor(TColor color)
{
    if (color < 0)
        return {};
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont ArialFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont DesignFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    return font;
}

void SetBackground(QWidget* widget, const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette palette = widget->palette();
    for (const auto role : { QPalette::Window, QPalette::Base, QPalette::Button })
        palette.setColor(role, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void SetTextColour(QWidget* widget, const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette palette = widget->palette();
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(role, color);
    widget->setPalette(palette);
}

QImage BuiltInPicture(const QString& name)
{
    return QImage(QStringLiteral(":/ui/%1.png").arg(name));
}

} // namespace oru
