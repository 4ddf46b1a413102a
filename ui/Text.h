#pragma once

#include <QString>

#include <array>
#include <string>
#include <string_view>

// Wire and settings texts are Windows-1252 bytes; the windows work in QString. These two conversions
// are the only crossing between them.

namespace oru {

namespace detail {
// Code points of the bytes 0x80 to 0x9F; the five bytes the code page leaves undefined map to the
// control characters of the same value, so that every byte survives a round trip.
inline constexpr std::array<char16_t, 32> Cp1252High { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
    0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C,
    0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
} // namespace detail

inline QString ToQ(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b <= 0x9F ? QChar(detail::Cp1252High[b - 0x80]) : QChar(b));
    }
    return text;
}

// Characters the code page cannot hold become "?".
inline std::string FromQ(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (char32_t code : text.toUcs4()) {
        char byte = '?';
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            byte = static_cast<char>(code);
        } else {
            for (size_t i = 0; i < detail::Cp1252High.size(); ++i) {
                if (detail::Cp1252High[i] == code) {
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
            }
        }
        bytes.push_back(byte);
    }
    return bytes;
}

} // namespace oru
