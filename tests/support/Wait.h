#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace oru::test {

// Looks at the condition until it holds, for at most limitMs, so that a fault fails instead of hanging;
// true when it held. Between two looks it runs between: by default a one-millisecond sleep; a window
// test lets its event loop run there instead.
inline bool Eventually(
    const std::function<bool()>& condition, int limitMs = 10000, const std::function<void()>& between = {})
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        if (between)
            between();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A between action for Eventually that sleeps ms milliseconds.
inline std::function<void()> Sleeping(int ms)
{
    return [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

} // namespace oru::test
