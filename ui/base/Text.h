#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace oru {

// Wire and profile texts are Windows-1252 bytes; the windows show QString. Every text crosses here
// once, in one direction or the other.
QString ToQ(std::string_view cp1252);
// Characters the code page lacks become "?".
std::string FromQ(const QString& text);

} // namespace oru
