/*
 * Turns protocol bytes into display texts by table index and into code names by linear search,
 * with a fallback text for unknown values.
 */
#include "protocol/Codes.h"

namespace oru {

namespace {
template <size_t N> std::string_view TableText(const std::array<const char*, N>& table, uint8_t value)
{
    // Masking comes first, so 0x81 selects entry 1.
    const uint8_t index = value & 0x7F;
    return index < N ? table[index] : "";
}

template <size_t N> std::string_view NameOf(const TCodeName (&names)[N], uint8_t code)
{
    // The whole byte is compared: 13 finds csChat, 0x8D gives "?".
    for (const TCodeName& entry : names)
        if (entry.Code == code)
            return entry.Name;
    return "?";
}
} // namespace

std::string_view PublicityText(uint8_t value)
{
    return TableText(PublicityTexts, value);
}

std::string_view CleannessText(uint8_t value)
{
    return TableText(CleannessTexts, value);
}

std::string_view PhaseText(uint8_t value)
{
    return TableText(PhaseTexts, value);
}

std::string_view CsCodeName(uint8_t code)
{
    return NameOf(CsCodeNames, code);
}

std::string_view ScCodeName(uint8_t code)
{
    return NameOf(ScCodeNames, code);
}

} // namespace oru
