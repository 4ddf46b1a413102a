/*
 * Keeps, for each account and address, the times of recent failures and the number of checks under
 * way. A caller asks Allowed, then calls Started and later Finished, which turns the pending check
 * into a failure or clears the failures. Entries left with neither are erased.
 */
#include "server/LogonGuard.h"

namespace oru {

namespace {
constexpr uint32_t SweepEvery = 1024;
}

TLogonGuard::TLogonGuard(int32_t allowed, int64_t windowMs)
    : FAllowed(allowed)
    , FWindowMs(windowMs)
{
}

void TLogonGuard::Forget(TEntry& e, int64_t nowMs) const
{
    // Oldest first, so the loop can stop at the first failure young enough; one exactly FWindowMs
    // old goes.
    while (!e.Failures.empty() && nowMs - e.Failures.front() >= FWindowMs)
        e.Failures.pop_front();
}

void TLogonGuard::Sweep(int64_t nowMs)
{
    if (++FSinceSweep < SweepEvery)
        return;
    FSinceSweep = 0;
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        Forget(it->second, nowMs);
        // An entry with a check under way stays, since Finished must find it to record the
        // outcome.
        it = it->second.Failures.empty() && it->second.Pending == 0 ? FEntries.erase(it) : std::next(it);
    }
}

bool TLogonGuard::Allowed(int32_t memberId, const std::string& address, int64_t nowMs)
{
    Sweep(nowMs);
    const auto it = FEntries.find({ memberId, address });
    if (it == FEntries.end())
        return true;
    Forget(it->second, nowMs);
    if (it->second.Failures.empty() && it->second.Pending == 0) {
        FEntries.erase(it);
        return true;
    }
    // With 5 allowed, 3 failures and 2 pending checks refuse another, so parallel checks cannot
    // pass the limit.
    return static_cast<int64_t>(it->second.Failures.size()) + it->second.Pending < FAllowed;
}

void TLogonGuard::Started(int32_t memberId, const std::string& address)
{
    ++FEntries[{ memberId, address }].Pending;
}

void TLogonGuard::Finished(int32_t memberId, const std::string& address, bool passed, int64_t nowMs)
{
    const auto it = FEntries.find({ memberId, address });
    if (it == FEntries.end())
        return;
    TEntry& e = it->second;
    if (e.Pending > 0)
        --e.Pending;
    if (passed)
        e.Failures.clear();
    else
        e.Failures.push_back(nowMs);
    Forget(e, nowMs);
    while (static_cast<int64_t>(e.Failures.size()) > FAllowed)
        e.Failures.pop_front();
    if (e.Failures.empty() && e.Pending == 0)
        FEntries.erase(it);
}

void TLogonGuard::Failed(int32_t memberId, const std::string& address, int64_t nowMs)
{
    Started(memberId, address);
    Finished(memberId, address, false, nowMs);
}

} // namespace oru
