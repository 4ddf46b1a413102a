#pragma once

#include <string>
#include <string_view>

namespace oru {

// Windows-1252, the code page of every wire and profile text: bytes below 0x80 and from 0xA0 are the
// code points of the same value; these are the code points of 0x80..0x9F. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control of the same value, so every
// byte survives a round trip.
inline constexpr char32_t Cp1252High[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D,
    0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

char32_t Cp1252ToCodePoint(unsigned char byte);
// "?" for a code point the code page lacks.
char CodePointToCp1252(char32_t codePoint);

std::string Cp1252ToUtf8(std::string_view text);
// Converts valid UTF-8 ("?" for each character the code page lacks). Text that is not valid UTF-8 is
// returned unchanged, taken as Windows-1252 already.
std::string Utf8ToCp1252(std::string_view text);
// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsUtf8(std::string_view text);

// The text without the blanks at both ends; blanks are the bytes up to the space (controls, NUL
// padding, tabs, line ends). Every name and value the client reads from files is trimmed this way.
std::string Trim(std::string_view text);

} // namespace oru
