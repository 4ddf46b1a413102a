/*
 * Checks that a call handed to an io_context's thread with a time-out is either withdrawn before
 * it starts, giving nullopt, or, once started, is waited for until its real result or exception
 * comes back.
 */
#include "server/NetworkCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace oru;

TEST(NetworkCall, ACallNotStartedInTimeIsGivenUpAndNeverRuns)
{
    asio::io_context io;
    std::atomic<int> runs = 0;
    const auto result = CallOn(io, std::chrono::milliseconds(20), [&] {
        ++runs;
        return 1;
    });
    EXPECT_EQ(result, std::nullopt);
    io.run(); // the thread answers late
    EXPECT_EQ(runs, 0);
}

TEST(NetworkCall, ACallStartedInTimeReportsWhatReallyHappenedHoweverLongItTakes)
{
    asio::io_context io;
    // Keeps run() from returning before the calls are posted; work.reset() below lets the runner
    // end, without which join() would hang.
    auto work = asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    std::thread opener([&] {
        // Opens the gate well after the call's time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        gate.set_value();
    });
    const auto result = CallOn(io, std::chrono::milliseconds(20), [opened] {
        opened.wait();
        return std::string("created");
    });
    EXPECT_EQ(result, "created");
    EXPECT_THROW(CallOn(io, std::chrono::seconds(5), []() -> int { throw std::runtime_error("database"); }),
        std::runtime_error);
    opener.join();
    work.reset();
    runner.join();
}
