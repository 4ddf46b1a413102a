/*
 * Converts text between Windows-1252 bytes and QString, one character at a time.
 */
#include "ui/base/Text.h"

#include "protocol/Cp1252.h"

#include <QList>

namespace oru {

QString ToQ(std::string_view cp1252)
{
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    for (const char c : cp1252)
        out += QChar(static_cast<char16_t>(Cp1252ToCodePoint(static_cast<unsigned char>(c))));
    return out;
}

std::string FromQ(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    // UCS-4 joins a surrogate pair into one code point, so an emoji takes one lookup, not two.
    for (const uint u : text.toUcs4())
        out += CodePointToCp1252(u);
    return out;
}

} // namespace oru
