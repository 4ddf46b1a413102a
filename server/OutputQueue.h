#pragma once

#include "protocol/OruCommand.h"

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace oru {

// The bytes of one frame, built once and shared by every connection it is queued for; never changed
// after they are made.
using TFrameBytes = std::shared_ptr<const std::vector<uint8_t>>;

// Builds the frame's bytes for any number of recipients.
TFrameBytes SharedFrameBytes(TOruCommand& command);

// The output every connection of a server has queued, against one limit for all of them together.
// Whoever owns it relieves it when told (OnOver runs on the network thread, once until Relieved).
struct TOutputBudget {
    size_t LimitBytes = 0; // 0: no limit
    std::atomic<size_t> QueuedBytes = 0;
    std::function<void()> OnOver;

    bool Over() const { return LimitBytes > 0 && QueuedBytes > LimitBytes; }
    // Called by the owner when it has dealt with an overrun; the next one is reported again.
    void Relieved() { FReliefPending = false; }
    bool ClaimRelief() { return !FReliefPending.exchange(true); }

private:
    std::atomic<bool> FReliefPending = false;
};

// The frames queued for one connection, in their order, with the part of the first one already
// written. A frame counts (in Bytes, against its tag and in the budget) until its last byte is written
// or it is dropped. The writer gathers the unwritten bytes of many frames into one write and reports
// back how many the socket took, however few.
class TOutputQueue {
public:
    explicit TOutputQueue(TOutputBudget* budget = nullptr)
        : FBudget(budget)
    {
    }
    ~TOutputQueue() { Clear(); }
    TOutputQueue(const TOutputQueue&) = delete;
    TOutputQueue& operator=(const TOutputQueue&) = delete;

    // Appends a frame; true when the budget has just gone over and this call claimed its relief.
    bool Push(TFrameBytes bytes, uint64_t tag = 0);
    bool Empty() const { return FFrames.empty(); }
    size_t Frames() const { return FFrames.size(); }
    size_t Bytes() const { return FBytes; }
    // True while a frame queued with this tag is still to be written by a later write: a frame not written
    // entirely that no write under way was offered. The frames of a write under way may already be with
    // the peer, so they do not count (a request they would answer is answered again).
    bool Unsent(uint64_t tag) const;
    // True when part of the first frame has been written (it can then only be finished, never dropped).
    bool Begun() const { return FHeadOffset > 0; }

    // Fills out with the unwritten bytes, in order, at most max pieces; returns the bytes offered. The
    // frames offered stay in the queue, untouched by DropUnbegun, until Consume says how much was taken,
    // so the write itself may run without the lock that guards the queue.
    size_t Gather(std::vector<iovec>& out, size_t max);
    // The socket took count bytes from the front (0 after a failed write): frames written entirely
    // leave the queue, each reported to written (when given) in their order.
    void Consume(size_t count, const std::function<void(const std::vector<uint8_t>&)>& written = {});
    // Drops every frame not begun and not offered to a write under way (a begun first frame stays, so
    // the stream keeps its framing).
    void DropUnbegun();
    // Drops everything, the begun frame too.
    void Clear();

private:
    struct TQueued {
        TFrameBytes Bytes;
        uint64_t Tag;
    };
    void Forget(const TQueued& frame);

    TOutputBudget* FBudget;
    std::deque<TQueued> FFrames;
    size_t FHeadOffset = 0; // bytes of the first frame already written
    size_t FOffered = 0; // frames offered to the write under way
    size_t FBytes = 0;
    std::unordered_map<uint64_t, int> FTags; // tag -> frames queued with it
};

} // namespace oru
