#pragma once

#include "protocol/OruCommand.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace oru {

// The error that ends a connection whose server sends faster than the client can take its frames.
inline constexpr const char* ReceivedOverflowText = "The server sent more than the client can hold";
// The error that ends a connection on which a frame went unconfirmed through all its resends, while
// the reconnect mode asks for that (EndOnResendLimit).
inline constexpr const char* ResendLimitText = "The server stopped confirming";

// A list of commands shared between the reader thread and the interface thread. Every operation holds
// the lock for itself alone; a command belongs to whoever took it out.
class TCommandQueue {
public:
    // What Add did with a command.
    enum class TAddResult {
        Added,
        // The command would have passed a limit: it is dropped, and the queue is full from now on.
        Overflowed,
        // The queue was already full: the command is dropped.
        Refused,
    };

    // Limits on the commands held and on their frame bytes; 0 means none. A queue that reached a limit
    // takes nothing more until Clear, even after commands have been taken out.
    void SetLimits(size_t maxCount, size_t maxBytes);
    TAddResult Add(std::unique_ptr<TOruCommand> command);
    std::unique_ptr<TOruCommand> TakeFirst();
    // True when a command whose whole code byte equals code is in the list.
    bool ContainsCode(uint8_t code) const;
    size_t Count() const;
    // The frame bytes (header and payload) of the commands held.
    size_t Bytes() const;
    bool Full() const;
    void Clear();

private:
    mutable std::mutex FLock;
    std::deque<std::unique_ptr<TOruCommand>> FItems;
    size_t FBytes = 0;
    size_t FMaxCount = 0;
    size_t FMaxBytes = 0;
    bool FFull = false;
};

// A value read and written whole under its own lock.
template <typename T> class TLockedValue {
public:
    T Get() const
    {
        std::lock_guard lock(FLock);
        return FValue;
    }
    void Set(T value)
    {
        std::lock_guard lock(FLock);
        FValue = std::move(value);
    }

private:
    mutable std::mutex FLock;
    T FValue {};
};

// Everything the interface thread and the reader thread both touch, and nothing else: each member
// guards itself, so neither thread needs a lock of its own around them. The engine owns one and lends
// it to its reader thread.
class TOruSharedState {
public:
    // The most the received queue holds, in frames and in frame bytes: many times what a busy lobby
    // sends while the tick works a burst off. A server that sends more loses its connection.
    static constexpr size_t MaxReceivedFrames = 10000;
    static constexpr size_t MaxReceivedBytes = 16u << 20;
    // The error log keeps the newest lines.
    static constexpr size_t MaxLogLines = 1000;

    TOruSharedState();
    TOruSharedState(const TOruSharedState&) = delete;
    TOruSharedState& operator=(const TOruSharedState&) = delete;

    // Frames received, waiting for the interface thread's tick.
    TCommandQueue Received;
    // Frames waiting to be sent for the first time.
    TCommandQueue Outgoing;
    // The error channel from the reader thread (and from server notices) to the interface thread.
    TLockedValue<std::string> LastError;
    // Stop flag: while set, the reader neither sends nor reads.
    std::atomic<bool> Stopped { false };
    // Set with the stop flag by the windows (Cancel, Exit); a wait that ends with "User cancel" takes it.
    std::atomic<bool> CancelRequested { false };
    // Stamp of the most recent confirmation that matched a frame waiting for one.
    std::atomic<double> LastConfirmed { 0 };
    // A frame dropped after its last resend ends the connection (the reconnect mode's choice); unset,
    // it is only logged.
    std::atomic<bool> EndOnResendLimit { false };

    // Queues a received frame; when the queue is full, the frame is dropped and the connection is to end
    // with ReceivedOverflowText.
    void AddReceived(std::unique_ptr<TOruCommand> command);
    // Appends "[E] <date-time>: <text>" to the in-memory error log, which keeps the newest MaxLogLines.
    void LogError(const std::string& text);
    std::vector<std::string> LogLines() const;

private:
    mutable std::mutex FLogLock;
    std::deque<std::string> FLog;
};

} // namespace oru
