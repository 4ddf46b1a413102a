#pragma once

#include <QFont>
#include <QImage>
#include <QString>

namespace oru {

// A round's picture with its winning caption and the caption's author under it, drawn in the given
// font (the chat font): what "Save picture..." writes and "Copy" puts on the clipboard. Dark text on
// white keeps every text far above 4.5:1. A missing picture gives the text band alone.
QImage HistoryCard(const QImage& picture, const QString& caption, const QString& author, const QFont& font);

} // namespace oru
