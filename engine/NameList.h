#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oru {

// One of the user's private name lists (ignored users, buddies): trimmed, lower-cased names without
// duplicates, in order of addition, stored in a settings file as one comma-joined value.
class TNameList {
public:
    // The form a name takes in the list: trimmed of blanks, lower-cased.
    static std::string Normalize(std::string_view name);
    // True when the normalized name can be written into the comma-joined value and read back as
    // written: not empty, no comma, no control character (a line break would end the settings line).
    static bool IsStorable(std::string_view normalized);

    bool Contains(std::string_view name) const;
    // Adds the normalized name; false when it was already there.
    bool Add(std::string_view name);
    // Removes the normalized name; false when it was not there.
    bool Remove(std::string_view name);
    void Clear() { FNames.clear(); }
    const std::vector<std::string>& Names() const { return FNames; }

    // Replaces the list by a stored value: tokens between runs of commas, each trimmed and lower-cased.
    // Empty tokens and repeats are left out, so the list keeps its no-duplicates rule.
    void LoadFrom(std::string_view stored);
    // The stored value: the names joined by "," in list order.
    std::string Joined() const;

private:
    std::vector<std::string> FNames;
};

// The settings key of an owner's list: the prefix ("ignoredusers_", "buddies_") and the owner's name
// as the server spelled it. Bytes that would break a settings line ("=", "%", control characters, a
// blank at either end) are written as "%" and two hexadecimal digits; every other name gives the
// plain key, so existing files keep working.
std::string ListKey(std::string_view prefix, std::string_view owner);

} // namespace oru
