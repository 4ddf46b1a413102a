/*
 * Holds names in normalized form, so membership is a plain linear string comparison, and both ways
 * into FNames normalize and check for a duplicate first. Joined and LoadFrom reverse each other as
 * long as each name passes IsStorable. ListKey stands apart: it escapes the owner's name but keeps
 * its case.
 */
#include "engine/NameList.h"

#include "profile/IniFile.h"

#include <algorithm>

namespace oru {

std::string TNameList::Normalize(std::string_view name)
{
    return LowerCase(Trim(name));
}

bool TNameList::IsStorable(std::string_view normalized)
{
    if (normalized.empty())
        return false;
    return std::none_of(normalized.begin(), normalized.end(), [](char ch) {
        // Without the cast, a signed char from 0x80 up would be negative and count as a control
        // character.
        const auto c = static_cast<unsigned char>(ch);
        return c == ',' || c < 0x20 || c == 0x7F;
    });
}

bool TNameList::Contains(std::string_view name) const
{
    const std::string n = Normalize(name);
    return std::find(FNames.begin(), FNames.end(), n) != FNames.end();
}

bool TNameList::Add(std::string_view name)
{
    if (Contains(name))
        return false;
    // A list meant for saving needs IsStorable checked beforehand, since "a,b" would load as two
    // names.
    FNames.push_back(Normalize(name));
    return true;
}

bool TNameList::Remove(std::string_view name)
{
    const auto it = std::find(FNames.begin(), FNames.end(), Normalize(name));
    if (it == FNames.end())
        return false;
    FNames.erase(it);
    return true;
}

void TNameList::LoadFrom(std::string_view stored)
{
    FNames.clear();
    size_t pos = 0;
    while (pos < stored.size()) {
        while (pos < stored.size() && stored[pos] == ',')
            ++pos;
        if (pos >= stored.size())
            break;
        size_t end = stored.find(',', pos);
        if (end == std::string_view::npos)
            end = stored.size();
        const std::string name = Normalize(stored.substr(pos, end - pos));
        if (!name.empty() && !Contains(name))
            FNames.push_back(name);
        // Stops on the comma, which the skip loop consumes next: "Bob,,bob, Al" gives bob and al.
        pos = end;
    }
}

std::string TNameList::Joined() const
{
    std::string out;
    for (const auto& n : FNames) {
        if (!out.empty())
            out += ',';
        out += n;
    }
    return out;
}

std::string ListKey(std::string_view prefix, std::string_view owner)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string key(prefix);
    for (size_t i = 0; i < owner.size(); ++i) {
        const auto c = static_cast<unsigned char>(owner[i]);
        const bool edgeBlank = c == ' ' && (i == 0 || i + 1 == owner.size());
        // Escaping "%" too keeps keys distinct: owner "a=" gives "a%3D", while owner "a%3D" gives
        // "a%253D".
        if (c == '=' || c == '%' || c < 0x20 || c == 0x7F || edgeBlank) {
            key += '%';
            key += Hex[c >> 4];
            key += Hex[c & 15];
        } else {
            key += static_cast<char>(c);
        }
    }
    return key;
}

} // namespace oru
