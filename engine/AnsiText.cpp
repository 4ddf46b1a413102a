/*
 * Trims, lower-cases and compares Windows-1252 text byte by byte, without regard to the locale.
 */
#include "engine/AnsiText.h"

namespace oru {

namespace {
unsigned char LowerByte(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    // The accented capitals lie 32 below their small letters, so 0xC4 becomes 0xE4; 0xD7 is the
    // multiplication sign and stays.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: // S caron
    case 0x8C: // OE
    case 0x8E: // Z caron
        return static_cast<unsigned char>(c + 16);
    case 0x9F: // Y diaeresis
        return 0xFF;
    default:
        return c;
    }
}
} // namespace

std::string AnsiTrim(std::string_view text)
{
    size_t first = 0, last = text.size();
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
    // accented letters would be trimmed.
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return std::string(text.substr(first, last - first));
}

std::string AnsiLowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(LowerByte(static_cast<unsigned char>(c)));
    return out;
}

bool AnsiSameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && AnsiLowerCase(a) == AnsiLowerCase(b);
}

} // namespace oru
