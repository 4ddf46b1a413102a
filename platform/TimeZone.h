#pragma once

#include <ctime>

namespace oru {

// The time-zone bias in minutes, UTC minus local time: -60 in Central Europe in winter, 300 in New York.
int TimeZoneBias();
// The bias in force at the given moment (summer time included).
int TimeZoneBiasAt(std::time_t moment);

} // namespace oru
