#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace oru {

// Builds one JSON object for the bot's event lines. Texts are Windows-1252 and written as UTF-8.
class TJsonLine {
public:
    explicit TJsonLine(std::string_view event);

    TJsonLine& Text(std::string_view key, std::string_view cp1252);
    TJsonLine& Int(std::string_view key, int64_t value);
    TJsonLine& Number(std::string_view key, double value);
    TJsonLine& Bool(std::string_view key, bool value);
    TJsonLine& Null(std::string_view key);
    // A value already in JSON (an array or object built by another TJsonLine's Body).
    TJsonLine& Raw(std::string_view key, std::string_view json);

    // The object as one line; a TJsonLine made with an empty event gives a nested object.
    std::string Object() const { return "{" + FBody + "}"; }

    static std::string Quote(std::string_view cp1252);

private:
    void Key(std::string_view key);
    std::string FBody;
};

} // namespace oru
