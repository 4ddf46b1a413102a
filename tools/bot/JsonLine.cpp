/*
 * Builds a JSON object member by member as text in FBody, and Object in the header adds the
 * braces. The methods that add a value call Key first, append the value and return the object for
 * chaining.
 */
#include "tools/bot/JsonLine.h"

#include "protocol/Cp1252.h"

#include <cmath>
#include <cstdio>

namespace oru {

TJsonLine::TJsonLine(std::string_view event)
{
    if (!event.empty())
        Text("event", event);
}

void TJsonLine::Key(std::string_view key)
{
    // An empty body means this is the first member, so no comma is due. Repeated keys are not
    // noticed.
    if (!FBody.empty())
        FBody += ',';
    FBody += Quote(key);
    FBody += ':';
}

TJsonLine& TJsonLine::Text(std::string_view key, std::string_view cp1252)
{
    Key(key);
    FBody += Quote(cp1252);
    return *this;
}

TJsonLine& TJsonLine::Int(std::string_view key, int64_t value)
{
    Key(key);
    FBody += std::to_string(value);
    return *this;
}

TJsonLine& TJsonLine::Number(std::string_view key, double value)
{
    Key(key);
    // JSON has no infinity or NaN, so these become null.
    if (!std::isfinite(value)) {
        FBody += "null";
        return *this;
    }
    char buf[32];
    // Seventeen significant digits bring a double back exactly, at the price of output such as
    // 0.10000000000000001 for 0.1.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    FBody += buf;
    return *this;
}

TJsonLine& TJsonLine::Bool(std::string_view key, bool value)
{
    Key(key);
    FBody += value ? "true" : "false";
    return *this;
}

TJsonLine& TJsonLine::Null(std::string_view key)
{
    Key(key);
    FBody += "null";
    return *this;
}

TJsonLine& TJsonLine::Raw(std::string_view key, std::string_view json)
{
    Key(key);
    // Appended without escaping or checking, so the caller must pass complete JSON.
    FBody += json;
    return *this;
}

std::string TJsonLine::Quote(std::string_view cp1252)
{
    // Converted before escaping; the bytes of longer UTF-8 sequences are all above 0x7F and pass
    // through unchanged.
    const std::string utf8 = Cp1252ToUtf8(cp1252);
    std::string out = "\"";
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace oru
