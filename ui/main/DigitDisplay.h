#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace oru {

// A seven-segment digit display: every segment is drawn, the lit ones in the active colour and the
// others in the passive colour, as on a real display.
class TDigitDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TDigitDisplay(QWidget* parent, int digits = 2, QSize digitSize = QSize(6, 12));

    // Digits, blanks and "-"; other characters show as blanks. Right-aligned within the digit count.
    void SetText(const QString& text);
    const QString& Text() const { return FText; }
    void SetColours(const QColor& active, const QColor& passive, const QColor& background);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FDigits;
    QSize FDigitSize;
    QString FText;
    QColor FActive { Qt::black };
    QColor FPassive { 0xE4, 0xB4, 0x24 };
    QColor FBackground { 0xB9, 0xB8, 0xB6 };
};

} // namespace oru
