/*
 * Derives the bias from the C library's local time for a moment.
 */
#include "platform/TimeZone.h"

namespace oru {

int TimeZoneBias()
{
    return TimeZoneBiasAt(std::time(nullptr));
}

int TimeZoneBiasAt(std::time_t moment)
{
    tzset();
    std::tm local {};
    localtime_r(&moment, &local);
    // tm_gmtoff counts seconds east of UTC, hence the minus sign: 3600 gives -60.
    return static_cast<int>(-local.tm_gmtoff / 60);
}

} // namespace oru
