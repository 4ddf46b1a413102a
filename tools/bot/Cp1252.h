#pragma once

#include <string>
#include <string_view>

namespace oru {

// Wire texts are Windows-1252; the bot speaks UTF-8 on its standard streams.
std::string Cp1252ToUtf8(std::string_view text);
// Converts valid UTF-8 to Windows-1252 ("?" for characters the code page lacks). Text that is not
// valid UTF-8 is returned unchanged, taken as Windows-1252 already.
std::string Utf8ToCp1252(std::string_view text);

} // namespace oru
