#pragma once

#include "base/Clock.h"

namespace oru::test {

// Installs a clock for its own lifetime and puts the previous one back when it goes. A fixture declares
// it before the engine it tests, so that the clock outlives the engine's reader thread.
class TClockScope {
public:
    explicit TClockScope(IClock* clock)
        : FPrevious(SetClock(clock))
    {
    }
    ~TClockScope() { SetClock(FPrevious); }
    TClockScope(const TClockScope&) = delete;
    TClockScope& operator=(const TClockScope&) = delete;

private:
    IClock* FPrevious;
};

} // namespace oru::test
