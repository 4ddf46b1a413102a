#include "ui/Text.h"

#include <QList>

namespace oru {

namespace {
// Code points of the bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the C1
// control of the same value, so every byte survives a round trip.
constexpr char16_t High[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
} // namespace

QString ToQ(std::string_view cp1252)
{
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    for (const char c : cp1252) {
        const auto b = static_cast<unsigned char>(c);
        out += QChar(b >= 0x80 && b <= 0x9F ? High[b - 0x80] : char16_t(b));
    }
    return out;
}

std::string FromQ(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (const uint u : text.toUcs4()) {
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += static_cast<char>(u);
            continue;
        }
        char found = '?';
        for (int i = 0; i < 32; ++i) {
            if (High[i] == u) {
                found = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += found;
    }
    return out;
}

} // namespace oru
