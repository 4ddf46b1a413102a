#include "ui/base/Look.h"

#include "ui/base/Text.h"

#include <QImageReader>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace oru {

QColor ToQColor(TColor color)
{
    if (color < 0)
        return {};
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont ToQFont(const TProfileFont& font)
{
    QFont out;
    if (!font.Name.empty())
        out.setFamily(ToQ(font.Name));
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

double RelativeLuminance(const QColor& color)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

QColor Mix(const QColor& from, const QColor& to, double t)
{
    auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(
        channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The least step from color towards end that reaches the contrast on background, or -1 when even end
// does not.
double StepTowards(const QColor& color, const QColor& end, const QColor& background, double contrast)
{
    if (ContrastRatio(end, background) < contrast)
        return -1;
    double low = 0;
    double high = 1;
    for (int i = 0; i < 16; ++i) {
        const double mid = (low + high) / 2;
        (ContrastRatio(Mix(color, end, mid), background) >= contrast ? high : low) = mid;
    }
    return high;
}

// A margin over the guideline: the smoothed edges of small glyphs are fainter than their colour.
constexpr double Margin = 1.1;
constexpr double DisabledContrast = 2.5;

const char* const TextProperty = "oruTextColour";

const std::pair<QPalette::ColorRole, QPalette::ColorRole> TextOnBackground[] = {
    { QPalette::WindowText, QPalette::Window },
    { QPalette::Text, QPalette::Base },
    { QPalette::ButtonText, QPalette::Button },
};

} // namespace

QColor ReadableOn(const QColor& color, const QColor& background, double contrast)
{
    const double target = contrast * Margin;
    if (!color.isValid() || !background.isValid() || ContrastRatio(color, background) >= target)
        return color;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const double darker = StepTowards(color, black, background, target);
    const double lighter = StepTowards(color, white, background, target);
    if (darker < 0 && lighter < 0)
        return BlackOrWhiteOn(background);
    if (lighter < 0 || (darker >= 0 && darker <= lighter))
        return Mix(color, black, darker);
    return Mix(color, white, lighter);
}

QColor BlackOrWhiteOn(const QColor& background)
{
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

QColor DisabledText(const QColor& color, const QColor& background)
{
    if (!color.isValid() || !background.isValid())
        return color;
    // Half way to the background, but never so faint that the text cannot be read.
    for (double t = 0.5; t > 0; t -= 0.05) {
        const QColor dimmed = Mix(color, background, t);
        if (ContrastRatio(dimmed, background) >= DisabledContrast)
            return dimmed;
    }
    return color;
}

void SetTextRole(
    QPalette& palette, QPalette::ColorRole textRole, QPalette::ColorRole backgroundRole, const QColor& color)
{
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const QColor readable = ReadableOn(color, palette.color(group, backgroundRole));
        palette.setColor(group, textRole,
            group == QPalette::Disabled ? DisabledText(readable, palette.color(group, backgroundRole))
                                        : readable);
    }
}

namespace {

void ApplyText(QWidget* widget, QPalette& palette)
{
    const QColor text = widget->property(TextProperty).value<QColor>();
    for (const auto& [textRole, backgroundRole] : TextOnBackground) {
        if (text.isValid()) {
            SetTextRole(palette, textRole, backgroundRole, text);
            continue;
        }
        // A text colour the widget inherits is only touched where it needs to be: the disabled state
        // dims it, and one that does not read here (it was never meant for this background) gives way
        // to black or white, whichever reads better.
        const QColor inherited = palette.color(QPalette::Active, textRole);
        const QColor background = palette.color(QPalette::Active, backgroundRole);
        if (ContrastRatio(inherited, background) < ReadableContrast)
            SetTextRole(palette, textRole, backgroundRole, BlackOrWhiteOn(background));
        else
            palette.setColor(QPalette::Disabled, textRole,
                DisabledText(inherited, palette.color(QPalette::Disabled, backgroundRole)));
    }
}

} // namespace

void SetBackground(QWidget* widget, const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette palette = widget->palette();
    for (const auto role : { QPalette::Window, QPalette::Base, QPalette::Button })
        palette.setColor(role, color);
    ApplyText(widget, palette);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    // Texts inside that chose their colour against the old background choose again.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->property(TextProperty).isValid()) {
            QPalette inner = child->palette();
            ApplyText(child, inner);
            child->setPalette(inner);
        }
    }
}

void SetTextColour(QWidget* widget, const QColor& color)
{
    if (!color.isValid())
        return;
    widget->setProperty(TextProperty, color);
    QPalette palette = widget->palette();
    ApplyText(widget, palette);
    widget->setPalette(palette);
}

void SetTextOnPicture(QWidget* widget, const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
        DisabledText(color, palette.color(QPalette::Disabled, QPalette::Window)));
    widget->setPalette(palette);
}

void SetContentColours(QWidget* widget, const QColor& background, const QColor& text)
{
    QPalette palette = widget->palette();
    // The list's headings and scroll bars take the same colours.
    if (background.isValid()) {
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Button, background);
    }
    if (text.isValid()) {
        SetTextRole(palette, QPalette::Text, QPalette::Base, text);
        SetTextRole(palette, QPalette::ButtonText, QPalette::Button, text);
    }
    // The selection keeps its platform colour where white text reads well on it (7:1, as a selected
    // row is often read in passing), a darker shade of it otherwise.
    const QColor selectedText(255, 255, 255);
    palette.setColor(QPalette::HighlightedText, selectedText);
    for (const auto group : { QPalette::Active, QPalette::Inactive })
        palette.setColor(group, QPalette::Highlight,
            ReadableOn(palette.color(group, QPalette::Highlight), selectedText, 7.0));
    widget->setPalette(palette);
}

QImage BuiltInPicture(const QString& name)
{
    // The pictures are PNG files: naming the format and switching off detection reads them with the
    // built-in decoder, where detection would first load every image plugin to ask each of them.
    QImageReader reader(QStringLiteral(":/ui/%1.png").arg(name), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace oru
