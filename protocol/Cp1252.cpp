/*
 * Converts text between Windows-1252 and UTF-8, one character at a time through code points, and
 * trims blanks. Both directions share the Cp1252High table, read by index one way and searched the
 * other. Utf8ToCp1252 and IsUtf8 apply the same well-formedness rules, so a change to one decoder
 * belongs in both.
 */
#include "protocol/Cp1252.h"

namespace oru {

namespace {
// Every code point of the code page is below 0x10000.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // U+20AC takes this branch and becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
} // namespace

char32_t Cp1252ToCodePoint(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? Cp1252High[byte - 0x80] : byte;
}

char CodePointToCp1252(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    // Only 0x80..0x9F and code points above 0xFF get here. U+0081 is in the table and maps back to
    // 0x81; U+0080 is not and gives "?".
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] == codePoint)
            return static_cast<char>(0x80 + i);
    return '?';
}

std::string Cp1252ToUtf8(std::string_view text)
{
    std::string out;
    // Only a starting size, as one byte can grow to three.
    out.reserve(text.size());
    for (char ch : text)
        AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(ch)));
    return out;
}

std::string Utf8ToCp1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that
        // cannot start a character.
        int extra = c < 0x80     ? 0
            : (c & 0xE0) == 0xC0 ? 1
            : (c & 0xF0) == 0xE0 ? 2
            : (c & 0xF8) == 0xF0 ? 3
                                 : -1;
        // Bad input at any point returns the whole original, dropping what was converted so far,
        // so the result never mixes two encodings.
        if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= text.size()))
            return std::string(text);
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                return std::string(text);
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point allowed for each sequence length, indexed by extra. C0 80 decodes to
        // 0, below 0x80, and is refused as overlong.
        const char32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::string(text);
        out += CodePointToCp1252(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

bool IsUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0
            : (c & 0xE0) == 0xC0   ? 1
            : (c & 0xF0) == 0xE0   ? 2
            : (c & 0xF8) == 0xF0   ? 3
                                   : -1;
        // The last byte of the sequence must lie inside the text, which keeps the loop below in
        // bounds.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size())
            return false;
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        const char32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::string Trim(std::string_view text)
{
    // Without the unsigned cast, bytes from 0x80 would be negative where char is signed and be
    // trimmed as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

} // namespace oru
