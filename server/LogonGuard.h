#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace oru {

// Counts failed password checks of one member account from one address within a window of time.
// Once the failures and the checks still under way reach the number allowed, that account cannot be
// tried from that address until the oldest failure leaves the window; other accounts, other addresses
// and guests are not concerned, and a name that is no account is never counted. A successful check
// forgets the account's failures from the address. Runs on the server's network thread.
class TLogonGuard {
public:
    TLogonGuard(int32_t allowed, int64_t windowMs);

    // True when another check of the account from the address may start.
    bool Allowed(int32_t memberId, const std::string& address, int64_t nowMs);
    // A check starts; Finished must follow.
    void Started(int32_t memberId, const std::string& address);
    void Finished(int32_t memberId, const std::string& address, bool passed, int64_t nowMs);
    // A failure found without a check (an empty password).
    void Failed(int32_t memberId, const std::string& address, int64_t nowMs);

    // Pairs of account and address remembered.
    size_t Entries() const { return FEntries.size(); }

private:
    using TKey = std::pair<int32_t, std::string>;
    struct TEntry {
        std::deque<int64_t> Failures; // monotonic ms, oldest first
        int32_t Pending = 0;
    };
    void Forget(TEntry& e, int64_t nowMs) const;
    void Sweep(int64_t nowMs);

    int32_t FAllowed;
    int64_t FWindowMs;
    std::map<TKey, TEntry> FEntries;
    uint32_t FSinceSweep = 0;
};

} // namespace oru
