#include "ui/main/DigitDisplay.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace oru {

namespace {
// A screen reader reads the display as text: its name says what it counts, its value is the digits.
class TDigitDisplayAccessible : public QAccessibleWidget {
public:
    explicit TDigitDisplayAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<const TDigitDisplay*>(widget())->Text().trimmed();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* DigitDisplayAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("oru::TDigitDisplay") && object && object->isWidgetType())
        return new TDigitDisplayAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Segments a..g as bits 0..6: a top, b upper right, c lower right, d bottom, e lower left, f upper
// left, g middle.
uint8_t Segments(QChar ch)
{
    static const uint8_t Digits[10] = { 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F };
    if (ch.isDigit())
        return Digits[ch.digitValue()];
    if (ch == QLatin1Char('-'))
        return 0x40;
    return 0;
}
} // namespace

TDigitDisplay::TDigitDisplay(QWidget* parent, int digits, QSize digitSize)
    : QWidget(parent)
    , FDigits(digits)
    , FDigitSize(digitSize)
{
    static const bool installed = [] {
        QAccessible::installFactory(&DigitDisplayAccessible);
        return true;
    }();
    (void)installed;
    resize(sizeHint());
}

void TDigitDisplay::SetText(const QString& text)
{
    if (text == FText)
        return;
    FText = text;
    update();
    QAccessibleValueChangeEvent changed(this, FText.trimmed());
    QAccessible::updateAccessibility(&changed);
}

void TDigitDisplay::SetColours(const QColor& active, const QColor& passive, const QColor& background)
{
    FActive = active;
    FPassive = passive;
    FBackground = background;
    update();
}

QSize TDigitDisplay::sizeHint() const
{
    return QSize(FDigits * (FDigitSize.width() + 2) + 2, FDigitSize.height() + 4);
}

void TDigitDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), FBackground);
    const int w = FDigitSize.width();
    const int h = FDigitSize.height();
    const int half = h / 2;
    const int x0 = (width() - FDigits * (w + 2) + 2) / 2;
    const int y0 = (height() - h) / 2;
    const QString shown = FText.right(FDigits).rightJustified(FDigits, QLatin1Char(' '));
    for (int i = 0; i < FDigits; ++i) {
        const uint8_t lit = Segments(shown.at(i));
        const int x = x0 + i * (w + 2);
        // One pixel thick segments with the corners left open, as on a display.
        const QRect segments[7] = {
            QRect(x + 1, y0, w - 2, 1), // a
            QRect(x + w - 1, y0 + 1, 1, half - 1), // b
            QRect(x + w - 1, y0 + half + 1, 1, h - half - 2), // c
            QRect(x + 1, y0 + h - 1, w - 2, 1), // d
            QRect(x, y0 + half + 1, 1, h - half - 2), // e
            QRect(x, y0 + 1, 1, half - 1), // f
            QRect(x + 1, y0 + half, w - 2, 1), // g
        };
        for (int s = 0; s < 7; ++s)
            painter.fillRect(segments[s], (lit >> s) & 1 ? FActive : FPassive);
    }
}

} // namespace oru
