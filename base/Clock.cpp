/*
 * Supplies local date-time, a monotonic millisecond count and sleeping through one replaceable
 * clock. Clock() reads an atomic pointer and falls back to a static system clock while it is null;
 * SetClock swaps the pointer. The manual clock derives both its date and its count from the same
 * elapsed milliseconds under a mutex, so the two move together.
 */
#include "base/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace oru {

namespace {
constexpr double UnixEpochDays = 25569.0; // 1970-01-01 as a day count since 1899-12-30

TSystemClock& SystemClock()
{
    static TSystemClock clock;
    return clock;
}

std::atomic<IClock*> GClock { nullptr };
} // namespace

int32_t LocalTimeBias()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC, so a zone two hours east has 7200 and gives -120.
    return static_cast<int32_t>(-local.tm_gmtoff / 60);
}

double UnixToDateTime(double unixSeconds)
{
    return UnixEpochDays + unixSeconds / 86400.0;
}
double DateTimeToUnix(double dateTime)
{
    return (dateTime - UnixEpochDays) * 86400.0;
}

double TSystemClock::Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local {};
    localtime_r(&secs, &local);
    // Whole milliseconds, so that stamps taken one millisecond apart always differ.
    const double localMs = static_cast<double>(ms) + static_cast<double>(local.tm_gmtoff) * 1000.0;
    return UnixEpochDays + localMs / MsPerDay;
}

int64_t TSystemClock::MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TSystemClock::SleepMs(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TManualClock::TManualClock(double startDateTime)
    : FStart(startDateTime)
{
}

double TManualClock::Now()
{
    std::lock_guard lock(FLock);
    return FStart + static_cast<double>(FElapsedMs) / MsPerDay;
}

int64_t TManualClock::MonotonicMs()
{
    std::lock_guard lock(FLock);
    return FElapsedMs;
}

void TManualClock::SleepMs(int64_t ms)
{
    Advance(ms);
}

void TManualClock::Advance(int64_t ms)
{
    std::lock_guard lock(FLock);
    // Zero and negative steps are ignored, so the monotonic count cannot run backwards.
    if (ms > 0)
        FElapsedMs += ms;
}

IClock& Clock()
{
    // The acquire pairs with the release in SetClock: a thread that sees a new clock also sees it
    // fully constructed.
    IClock* c = GClock.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

IClock* SetClock(IClock* clock)
{
    IClock* old = GClock.exchange(clock, std::memory_order_acq_rel);
    // A null predecessor is reported as the system clock, so the caller can pass the result back
    // to SetClock.
    return old ? old : &SystemClock();
}

} // namespace oru
