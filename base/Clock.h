#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace oru {

// All time in the system goes through one clock, so that tests can run the 7-second resend schedule
// or a 60-second logon wait in milliseconds.
class IClock {
public:
    virtual ~IClock() = default;
    // Local date-time as a day count since 30 December 1899, time of day as the fraction.
    virtual double Now() = 0;
    // Monotonic milliseconds since an arbitrary origin.
    virtual int64_t MonotonicMs() = 0;
    virtual void SleepMs(int64_t ms) = 0;
};

// The real clock: the system's local time and steady clock, and real sleeps.
class TSystemClock final : public IClock {
public:
    double Now() override;
    int64_t MonotonicMs() override;
    void SleepMs(int64_t ms) override;
};

// A clock that moves only when told to. SleepMs advances it instead of waiting, so code that sleeps
// in short steps runs through its schedule at once. Safe to use from several threads.
class TManualClock final : public IClock {
public:
    explicit TManualClock(double startDateTime = 46000.5);
    double Now() override;
    int64_t MonotonicMs() override;
    void SleepMs(int64_t ms) override;
    void Advance(int64_t ms);

private:
    std::mutex FLock;
    double FStart;
    int64_t FElapsedMs = 0;
};

// The clock that the process uses; the system clock unless a test installs another.
IClock& Clock();
// Installs a clock (not owned; nullptr restores the system clock). Returns the previous one.
IClock* SetClock(IClock* clock);

constexpr double MsPerDay = 86400000.0;
inline double MsToDays(double ms)
{
    return ms / MsPerDay;
}
inline double DaysToMs(double days)
{
    return days * MsPerDay;
}

// The system's time-zone bias in minutes, UTC minus local time (negative east of Greenwich).
int32_t LocalTimeBias();

// Converts between std::time_t-style Unix seconds (UTC) and the day count (no zone applied).
double UnixToDateTime(double unixSeconds);
double DateTimeToUnix(double dateTime);

} // namespace oru
