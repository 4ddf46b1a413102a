/*
 * Builds the shareable card in two passes: the caption and author line are first measured at the
 * card's width, then the image is made just tall enough and everything is painted into it. It
 * keeps no state, and the caller's picture is left as it was.
 */
#include "ui/dialogs/HistoryCard.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace oru {

namespace {

constexpr int MaxWidth = 800;
constexpr int MinWidth = 320;
constexpr int Margin = 14;

} // namespace

QImage HistoryCard(const QImage& picture, const QString& caption, const QString& author, const QFont& font)
{
    // Only a picture that is too wide is resampled, so 1600x1200 becomes 800x600 while one 200
    // wide keeps its size and is centred on a card 320 wide, starting at x = 60.
    QImage shown = picture;
    if (!shown.isNull() && shown.width() > MaxWidth)
        shown = shown.scaledToWidth(MaxWidth, Qt::SmoothTransformation);
    const int width = shown.isNull() ? 480 : std::max(shown.width(), MinWidth);
    const int textWidth = width - 2 * Margin;

    QFont captionFont = font;
    QFont authorFont = font;
    authorFont.setItalic(true);
    const QFontMetrics captionMetrics(captionFont);
    const QFontMetrics authorMetrics(authorFont);
    const QString byLine = author.isEmpty() ? QString() : QStringLiteral("\u2014 %1").arg(author);
    // The box is so tall that only the width limits the wrapping. Measuring and drawing must use
    // the same width, font and flags, or the last line could be cut off.
    const QRect captionBox = captionMetrics.boundingRect(
        QRect(0, 0, textWidth, 100000), Qt::AlignHCenter | Qt::TextWordWrap, caption);
    const QRect authorBox = authorMetrics.boundingRect(
        QRect(0, 0, textWidth, 100000), Qt::AlignHCenter | Qt::TextWordWrap, byLine);
    const int band = Margin + captionBox.height() + (byLine.isEmpty() ? 0 : 6 + authorBox.height()) + Margin;
    const int pictureHeight = shown.isNull() ? 0 : shown.height();

    QImage card(width, pictureHeight + band, QImage::Format_RGB32);
    card.fill(Qt::white);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!shown.isNull())
        painter.drawImage((width - shown.width()) / 2, 0, shown);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.setFont(captionFont);
    int y = pictureHeight + Margin;
    painter.drawText(
        QRect(Margin, y, textWidth, captionBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, caption);
    y += captionBox.height() + 6;
    if (!byLine.isEmpty()) {
        painter.setPen(QColor(0x40, 0x40, 0x40));
        painter.setFont(authorFont);
        painter.drawText(
            QRect(Margin, y, textWidth, authorBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, byLine);
    }
    return card;
}

} // namespace oru
