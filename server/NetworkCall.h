#pragma once

#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace oru {

// Runs f on the thread that runs io and waits for its result. When f has not started within the
// time-out, the call is given up and f never runs, so nullopt always means "nothing was done"; once f
// has started, the caller waits for it to end and gets what really happened. An exception of f
// reaches the caller.
template <class F>
auto CallOn(asio::io_context& io, std::chrono::milliseconds timeout, F f) -> std::optional<decltype(f())>
{
    using TResult = decltype(f());
    struct TCall {
        std::mutex Lock;
        std::condition_variable Changed;
        enum class TState { Waiting, Running, Done, GivenUp } State = TState::Waiting;
        std::optional<TResult> Result;
        std::exception_ptr Error;
    };
    using TState = typename TCall::TState;
    auto call = std::make_shared<TCall>();
    asio::post(io, [call, f = std::move(f)]() mutable {
        {
            std::lock_guard lock(call->Lock);
            if (call->State == TState::GivenUp)
                return;
            call->State = TState::Running;
        }
        std::optional<TResult> result;
        std::exception_ptr error;
        try {
            result.emplace(f());
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(call->Lock);
            call->Result = std::move(result);
            call->Error = error;
            call->State = TState::Done;
        }
        call->Changed.notify_all();
    });
    std::unique_lock lock(call->Lock);
    if (!call->Changed.wait_for(lock, timeout, [&] { return call->State != TState::Waiting; })) {
        call->State = TState::GivenUp;
        return std::nullopt;
    }
    call->Changed.wait(lock, [&] { return call->State == TState::Done; });
    if (call->Error)
        std::rethrow_exception(call->Error);
    return std::move(call->Result);
}

} // namespace oru
