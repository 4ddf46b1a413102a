#pragma once

#include <string>
#include <string_view>

namespace oru {

// A log line as written: every control character (a line break above all) becomes \xNN, so a text
// that came from outside can never start a line of its own or move the terminal's cursor.
std::string LogLine(std::string_view line);

// A text from outside (a user name, a command's text) in double quotes for a log line, its quotes and
// backslashes escaped as well, so where it ends is never in doubt.
std::string Quoted(std::string_view text);

} // namespace oru
