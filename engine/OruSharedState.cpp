/*
 * Holds the bounded command queue and the error log that the reader thread and the interface
 * thread share. Received frames enter through AddReceived, which turns the first overflow into
 * LastError; after that the queue stays closed until Clear. Each call locks only for itself, so
 * the answer of Count or Full may be outdated by the next call.
 */
#include "engine/OruSharedState.h"

#include "base/Clock.h"

#include <cmath>
#include <ctime>

namespace oru {

namespace {

std::string FormatDateTime(double dateTime)
{
    const double seconds = std::floor(DateTimeToUnix(dateTime) + 0.0005);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts {};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

size_t FrameBytes(const TOruCommand& command)
{
    return HeaderSize + command.PayloadLength();
}

} // namespace

// ---- TCommandQueue ------------------------------------------------------------------------------

void TCommandQueue::SetLimits(size_t maxCount, size_t maxBytes)
{
    std::lock_guard lock(FLock);
    FMaxCount = maxCount;
    FMaxBytes = maxBytes;
}

TCommandQueue::TAddResult TCommandQueue::Add(std::unique_ptr<TOruCommand> command)
{
    std::lock_guard lock(FLock);
    if (FFull)
        return TAddResult::Refused;
    const size_t bytes = FrameBytes(*command);
    // A limit may be reached exactly: with FMaxCount 3 the third command is added, and the fourth
    // closes the queue.
    if ((FMaxCount != 0 && FItems.size() + 1 > FMaxCount) || (FMaxBytes != 0 && FBytes + bytes > FMaxBytes)) {
        FFull = true;
        return TAddResult::Overflowed;
    }
    FBytes += bytes;
    FItems.push_back(std::move(command));
    return TAddResult::Added;
}

std::unique_ptr<TOruCommand> TCommandQueue::TakeFirst()
{
    std::lock_guard lock(FLock);
    if (FItems.empty())
        return nullptr;
    auto command = std::move(FItems.front());
    FItems.pop_front();
    // The size is computed again here, so a payload must keep its length while queued or FBytes
    // drifts.
    FBytes -= FrameBytes(*command);
    return command;
}

bool TCommandQueue::ContainsCode(uint8_t code) const
{
    std::lock_guard lock(FLock);
    for (const auto& command : FItems)
        if (command->IsCode(code))
            return true;
    return false;
}

size_t TCommandQueue::Count() const
{
    std::lock_guard lock(FLock);
    return FItems.size();
}

size_t TCommandQueue::Bytes() const
{
    std::lock_guard lock(FLock);
    return FBytes;
}

bool TCommandQueue::Full() const
{
    std::lock_guard lock(FLock);
    return FFull;
}

void TCommandQueue::Clear()
{
    std::lock_guard lock(FLock);
    // Clearing also reopens a full queue; the limits stay.
    FItems.clear();
    FBytes = 0;
    FFull = false;
}

// ---- TOruSharedState -----------------------------------------------------------------------------

TOruSharedState::TOruSharedState()
{
    Received.SetLimits(MaxReceivedFrames, MaxReceivedBytes);
}

void TOruSharedState::AddReceived(std::unique_ptr<TOruCommand> command)
{
    // Only the first refused frame says so; the reader pauses until the tick has taken the text.
    if (Received.Add(std::move(command)) == TCommandQueue::TAddResult::Overflowed)
        LastError.Set(ReceivedOverflowText);
}

void TOruSharedState::LogError(const std::string& text)
{
    // Built before the lock is taken, which keeps the formatting out of it.
    std::string line = "[E] " + FormatDateTime(Clock().Now()) + ": " + text;
    std::lock_guard lock(FLogLock);
    FLog.push_back(std::move(line));
    if (FLog.size() > MaxLogLines)
        FLog.pop_front();
}

std::vector<std::string> TOruSharedState::LogLines() const
{
    std::lock_guard lock(FLogLock);
    return { FLog.begin(), FLog.end() };
}

} // namespace oru
