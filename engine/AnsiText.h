#pragma once

#include <string>
#include <string_view>

namespace oru {

// Texts on the wire and in the list files are Windows-1252 bytes. These helpers work on those bytes
// the way the first client's string routines did.

// Removes leading and trailing blanks and control characters (every byte up to and including space).
std::string AnsiTrim(std::string_view text);
// Lower-cases the letters of Windows-1252 (A-Z and the accented capitals).
std::string AnsiLowerCase(std::string_view text);
bool AnsiSameText(std::string_view a, std::string_view b);

} // namespace oru
