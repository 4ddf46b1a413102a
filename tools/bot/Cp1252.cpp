/*
 * Converts text between Windows-1252 and UTF-8 by way of Unicode code points. The two code pages
 * differ from plain Latin-1 just in the bytes 0x80 to 0x9F, which the High table covers in both
 * directions, so a text turned into UTF-8 comes back byte for byte.
 */
#include "tools/bot/Cp1252.h"

#include <cstdint>
#include <optional>

namespace oru {

namespace {
// Code points of 0x80..0x9F; 0 where the code page leaves the byte undefined (kept as the C1 control).
constexpr char32_t High[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
    0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

// Bytes outside the table, and those marked 0 in it, equal their code points: 0x80 becomes 0x20AC,
// but 0x81 stays 0x81.
char32_t ToCodePoint(unsigned char c)
{
    if (c >= 0x80 && c <= 0x9F && High[c - 0x80] != 0)
        return High[c - 0x80];
    return c;
}

// Three bytes are enough, as the largest code point in the table is 0x2122. 0x20AC comes out as E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<char> FromCodePoint(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    // An undefined byte maps back to itself, so 0x81 is accepted, while 0x80 is not found because
    // that byte stands for 0x20AC.
    for (int i = 0; i < 32; ++i)
        if (High[i] == cp || (High[i] == 0 && cp == static_cast<char32_t>(0x80 + i)))
            return static_cast<char>(0x80 + i);
    return std::nullopt;
}
} // namespace

std::string Cp1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
        AppendUtf8(out, ToCodePoint(static_cast<unsigned char>(ch)));
    return out;
}

std::string Utf8ToCp1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80     ? 0
            : (c & 0xE0) == 0xC0 ? 1
            : (c & 0xF0) == 0xE0 ? 2
            : (c & 0xF8) == 0xF0 ? 3
                                 : -1;
        // A stray continuation byte or a sequence cut off by the end makes the whole input count
        // as Windows-1252, even if earlier parts were converted.
        if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= text.size()))
            return std::string(text);
        // Keeps the payload bits of the first byte: 5, 4 or 3 of them for one, two or three
        // further bytes.
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                return std::string(text);
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point for each sequence length. It rejects overlong forms such as C0 80,
        // which would decode to 0.
        const char32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::string(text);
        out += FromCodePoint(cp).value_or('?');
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

} // namespace oru
