/*
 * Copies text byte by byte into a form fit for the log: LogLine escapes control characters, and
 * Quoted adds the surrounding quotes and escapes those too.
 */
#include "server/LogText.h"

#include <cstdio>

namespace oru {

namespace {

void AppendEscaped(std::string& out, unsigned char c)
{
    // Room for four characters and the terminating null: a line feed becomes \x0A.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

} // namespace

std::string LogLine(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (const char ch : line) {
        // Where char is signed, 0xE9 would be negative and pass for a control character.
        const auto c = static_cast<unsigned char>(ch);
        if (IsControl(c))
            AppendEscaped(out, c);
        else
            out += ch;
    }
    return out;
}

std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (IsControl(c))
            AppendEscaped(out, c);
        else
            out += ch;
    }
    return out + "\"";
}

} // namespace oru
