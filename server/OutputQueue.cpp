/*
 * Keeps the frames waiting for one connection and the byte counts that go with them, its own and
 * those of a shared budget. Push adds at the back; a writer takes pointers to the front frames
 * from Gather, writes them and reports to Consume, which moves the head offset and removes
 * finished frames. Between those two calls FOffered marks the frames the write may be reading.
 * Every removal passes through Forget, so the totals and tag counts keep matching the queue.
 */
#include "server/OutputQueue.h"

#include <algorithm>

namespace oru {

TFrameBytes SharedFrameBytes(TOruCommand& command)
{
    return std::make_shared<const std::vector<uint8_t>>(command.BuildBytes());
}

bool TOutputQueue::Push(TFrameBytes bytes, uint64_t tag)
{
    const size_t size = bytes->size();
    FBytes += size;
    if (tag != 0)
        ++FTags[tag];
    FFrames.push_back({ std::move(bytes), tag });
    if (!FBudget)
        return false;
    FBudget->QueuedBytes += size;
    // The claim is tried only when over the limit, so a push below it does not use up the report.
    return FBudget->Over() && FBudget->ClaimRelief();
}

bool TOutputQueue::Unsent(uint64_t tag) const
{
    if (FTags.count(tag) == 0)
        return false;
    return std::any_of(FFrames.begin() + static_cast<std::ptrdiff_t>(FOffered), FFrames.end(),
        [tag](const TQueued& frame) { return frame.Tag == tag; });
}

size_t TOutputQueue::Gather(std::vector<iovec>& out, size_t max)
{
    out.clear();
    size_t offered = 0;
    size_t skip = FHeadOffset;
    for (const TQueued& frame : FFrames) {
        if (out.size() >= max)
            break;
        const std::vector<uint8_t>& bytes = *frame.Bytes;
        // sendmsg only reads what the pieces point to.
        out.push_back({ const_cast<uint8_t*>(bytes.data() + skip), bytes.size() - skip });
        offered += bytes.size() - skip;
        skip = 0;
    }
    FOffered = out.size();
    return offered;
}

void TOutputQueue::Consume(size_t count, const std::function<void(const std::vector<uint8_t>&)>& written)
{
    FOffered = 0;
    while (count > 0 && !FFrames.empty()) {
        TQueued& front = FFrames.front();
        // With 30 bytes of a 100-byte frame written, 70 are left: a count of 50 moves the offset
        // to 80, while 90 finishes the frame and takes 20 from the next.
        const size_t left = front.Bytes->size() - FHeadOffset;
        if (count < left) {
            FHeadOffset += count;
            return;
        }
        count -= left;
        FHeadOffset = 0;
        const TFrameBytes bytes = front.Bytes; // the queue may hold the only reference
        Forget(front);
        FFrames.pop_front();
        if (written)
            written(*bytes);
    }
    // An empty frame takes no byte of a write, yet it has been written once those before it are.
    while (!FFrames.empty() && FFrames.front().Bytes->empty() && FHeadOffset == 0) {
        const TFrameBytes bytes = FFrames.front().Bytes;
        Forget(FFrames.front());
        FFrames.pop_front();
        if (written)
            written(*bytes);
    }
}

void TOutputQueue::DropUnbegun()
{
    // A begun first frame is kept even when no write is under way.
    const size_t keep = std::max<size_t>(FOffered, Begun() ? 1 : 0);
    while (FFrames.size() > keep) {
        Forget(FFrames.back());
        FFrames.pop_back();
    }
}

void TOutputQueue::Clear()
{
    while (!FFrames.empty()) {
        Forget(FFrames.back());
        FFrames.pop_back();
    }
    FHeadOffset = 0;
    FOffered = 0;
}

void TOutputQueue::Forget(const TQueued& frame)
{
    const size_t size = frame.Bytes->size();
    FBytes -= size;
    if (FBudget)
        FBudget->QueuedBytes -= size;
    if (frame.Tag != 0) {
        const auto it = FTags.find(frame.Tag);
        if (--it->second == 0)
            FTags.erase(it);
    }
}

} // namespace oru
