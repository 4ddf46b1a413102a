#include "server/OutputQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace oru;

namespace {

TFrameBytes Frame(size_t size, uint8_t fill)
{
    return std::make_shared<const std::vector<uint8_t>>(size, fill);
}

// What a socket taking at most `take` bytes per write would have received, frame by frame.
struct TDrained {
    std::vector<uint8_t> Stream;
    std::vector<uint8_t> WrittenFills; // first byte of each frame reported written, in order
};

TDrained Drain(TOutputQueue& queue, size_t take, size_t pieces)
{
    TDrained out;
    std::vector<iovec> gathered;
    while (!queue.Empty()) {
        const size_t offered = queue.Gather(gathered, pieces);
        size_t left = std::min(take, offered);
        const size_t taken = left;
        for (const iovec& piece : gathered) {
            const size_t n = std::min(left, piece.iov_len);
            const auto* bytes = static_cast<const uint8_t*>(piece.iov_base);
            out.Stream.insert(out.Stream.end(), bytes, bytes + n);
            left -= n;
        }
        queue.Consume(
            taken, [&](const std::vector<uint8_t>& frame) { out.WrittenFills.push_back(frame[0]); });
    }
    return out;
}

} // namespace

// However few bytes each write takes and however many pieces it gathers, the stream is the frames
// back to back in their order, each reported once when its last byte is out, and every count returns
// to zero.
TEST(OutputQueue, PartialWritesKeepOrderAndLoseNothing)
{
    const std::vector<size_t> sizes { 40, 1, 300, 40, 9000, 45, 2 };
    struct TCase {
        size_t take;
        size_t pieces;
    };
    for (const TCase c : { TCase { 1, 256 }, TCase { 7, 3 }, TCase { 39, 1 }, TCase { 41, 2 },
             TCase { 4096, 256 }, TCase { 1 << 20, 256 } }) {
        SCOPED_TRACE("take " + std::to_string(c.take) + ", pieces " + std::to_string(c.pieces));
        TOutputBudget budget;
        TOutputQueue queue(&budget);
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < sizes.size(); ++i) {
            queue.Push(Frame(sizes[i], static_cast<uint8_t>(i + 1)));
            expected.insert(expected.end(), sizes[i], static_cast<uint8_t>(i + 1));
        }
        EXPECT_EQ(queue.Bytes(), expected.size());
        EXPECT_EQ(budget.QueuedBytes, expected.size());
        const TDrained drained = Drain(queue, c.take, c.pieces);
        EXPECT_EQ(drained.Stream, expected);
        EXPECT_EQ(drained.WrittenFills, (std::vector<uint8_t> { 1, 2, 3, 4, 5, 6, 7 }));
        EXPECT_EQ(queue.Bytes(), 0u);
        EXPECT_EQ(budget.QueuedBytes, 0u);
    }
}

// A tag stays unsent until the last byte of its last frame is written.
TEST(OutputQueue, TagIsUnsentUntilItsLastByteIsWritten)
{
    TOutputQueue queue;
    queue.Push(Frame(10, 1), 7);
    queue.Push(Frame(10, 2));
    queue.Push(Frame(10, 3), 7);
    std::vector<iovec> gathered;
    queue.Gather(gathered, 256);
    queue.Consume(29);
    EXPECT_TRUE(queue.Unsent(7));
    EXPECT_FALSE(queue.Unsent(8));
    queue.Gather(gathered, 256);
    queue.Consume(1);
    EXPECT_FALSE(queue.Unsent(7));
    EXPECT_TRUE(queue.Empty());
}

// The frames a write under way was offered may already be with the peer: while it runs they do not count
// as unsent, so a request they answered is answered again; a frame queued meanwhile does count.
TEST(OutputQueue, AFrameOfAWriteUnderWayIsNoLongerUnsent)
{
    TOutputQueue queue;
    queue.Push(Frame(10, 1), 7);
    std::vector<iovec> gathered;
    queue.Gather(gathered, 256);
    EXPECT_FALSE(queue.Unsent(7));
    queue.Push(Frame(10, 2), 7);
    EXPECT_TRUE(queue.Unsent(7));
    // A write that took nothing gives the first frame back to the next one.
    queue.Consume(0);
    queue.Gather(gathered, 1);
    EXPECT_TRUE(queue.Unsent(7)) << "the second frame waits for a later write";
    queue.Consume(10);
    EXPECT_TRUE(queue.Unsent(7));
    queue.Gather(gathered, 256);
    queue.Consume(10);
    EXPECT_FALSE(queue.Unsent(7));
}

// Dropping keeps a begun frame (the stream keeps its framing) and the frames a write under way was
// offered; a failed write (nothing taken) then releases them to be dropped too.
TEST(OutputQueue, DropKeepsTheBegunFrameAndAWriteUnderWay)
{
    TOutputBudget budget;
    TOutputQueue queue(&budget);
    for (uint8_t i = 1; i <= 4; ++i)
        queue.Push(Frame(10, i), i);
    std::vector<iovec> gathered;
    queue.Gather(gathered, 256);
    queue.Consume(5);
    queue.DropUnbegun();
    EXPECT_EQ(queue.Frames(), 1u);
    EXPECT_EQ(budget.QueuedBytes, 10u);
    EXPECT_FALSE(queue.Unsent(2));

    queue.Push(Frame(10, 5));
    queue.Push(Frame(10, 6));
    queue.Gather(gathered, 2); // offers the rest of the begun frame and the next one
    queue.DropUnbegun();
    EXPECT_EQ(queue.Frames(), 2u);
    queue.Consume(0);
    queue.DropUnbegun();
    EXPECT_EQ(queue.Frames(), 1u);
    const TDrained drained = Drain(queue, 100, 256);
    EXPECT_EQ(drained.Stream, std::vector<uint8_t>(5, 1));
    EXPECT_EQ(budget.QueuedBytes, 0u);
}

// The budget counts every queue's bytes; going over is claimed once until the owner has relieved it,
// and a cleared queue gives its bytes back.
TEST(OutputQueue, BudgetOverrunIsClaimedOnceUntilRelieved)
{
    TOutputBudget budget;
    budget.LimitBytes = 25;
    TOutputQueue first(&budget);
    TOutputQueue second(&budget);
    EXPECT_FALSE(first.Push(Frame(10, 1)));
    EXPECT_FALSE(second.Push(Frame(10, 2)));
    EXPECT_TRUE(second.Push(Frame(10, 3)));
    EXPECT_FALSE(first.Push(Frame(10, 4)));
    EXPECT_EQ(budget.QueuedBytes, 40u);
    second.Clear();
    EXPECT_EQ(budget.QueuedBytes, 20u);
    budget.Relieved();
    EXPECT_TRUE(first.Push(Frame(10, 5)));
}
