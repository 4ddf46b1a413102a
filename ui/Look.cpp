/*
 * Turns profile colours and fonts into Qt values and applies colours to widgets through their
 * palettes. An invalid QColor links the two halves: ToQColor returns it for a negative value, and
 * the setters then leave the widget as it was.
 */
#include "ui/Look.h"

#include "ui/Text.h"

#include <QPalette>
#include <QWidget>

namespace oru {

QColor ToQColor(TColor color)
{
    if (color < 0)
        return {};
    // Red sits in the low byte: 0x00D1D2D4 gives red 0xD4, green 0xD2 and blue 0xD1.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont ToQFont(const TProfileFont& font)
{
    QFont out;
    if (!font.Name.empty())
        out.setFamily(ToQ(font.Name));
    // Qt rejects a point size of zero or less, so such a size keeps the default.
    if (font.Size > 0)
        out.setPointSize(font.Size);
    out.setBold(font.Style.Has(TFontStyle::Bold));
    out.setItalic(font.Style.Has(TFontStyle::Italic));
    out.setUnderline(font.Style.Has(TFontStyle::Underline));
    out.setStrikeOut(font.Style.Has(TFontStyle::StrikeOut));
    return out;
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
    // Starting from the widget's current palette keeps the roles not set here, such as the text
    // colours from SetTextColour.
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
