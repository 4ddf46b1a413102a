#include "base/Clock.h"
#include "protocol/OruCommand.h"
#include "tests/support/ClockScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace oru;

namespace {

std::vector<uint8_t> Frame(uint8_t code, const std::string& payload, int32_t value = 0)
{
    const std::vector<uint8_t> bytes(payload.begin(), payload.end());
    return MakeFrame(code, { .Value = value }, bytes, 0).BuildBytes();
}

struct ChunkCase {
    const char* name;
    std::vector<std::vector<uint8_t>> frames; // frames concatenated into the stream
    std::vector<size_t> cuts; // sizes of the successive chunks appended
    size_t expectedFrames;
};

void PrintTo(const ChunkCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameChunks : public ::testing::TestWithParam<ChunkCase> { };

// Feeds the bytes chunk by chunk the way the reader does: parse from the saved offset, keep the offset
// on failure, empty the buffer once everything is consumed.
TEST_P(FrameChunks, SameFramesWhateverTheChunking)
{
    const ChunkCase& c = GetParam();
    std::vector<uint8_t> all;
    for (const auto& f : c.frames)
        all.insert(all.end(), f.begin(), f.end());

    TMemoryStream buffer;
    size_t offset = 0, fed = 0;
    std::vector<TOruCommand> got;
    TOruCommand parser;
    auto drain = [&] {
        for (;;) {
            buffer.SetPosition(offset);
            if (!parser.ReadFrom(buffer))
                break;
            offset = buffer.Position();
            got.push_back(parser);
            if (offset == buffer.Size()) {
                buffer.Clear();
                offset = 0;
            }
        }
    };
    for (size_t cut : c.cuts) {
        buffer.Append(all.data() + fed, cut);
        fed += cut;
        drain();
    }
    ASSERT_EQ(got.size(), c.expectedFrames);
    // Every parsed frame is byte for byte the frame that was sent.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].BuildBytes(), c.frames[i]) << "frame " << i;
}

const auto Empty = Frame(5, "");
const auto Seven = Frame(9, "1234567", 42);
const auto Big = Frame(12, std::string(1000, 'x'));

INSTANTIATE_TEST_SUITE_P(Receive, FrameChunks,
    ::testing::Values(ChunkCase { "39 bytes of an empty frame", { Empty }, { 39 }, 0 },
        ChunkCase { "the 40th byte completes it", { Empty }, { 39, 1 }, 1 },
        ChunkCase { "header without payload", { Seven }, { 40 }, 0 },
        ChunkCase { "header then payload", { Seven }, { 40, 7 }, 1 },
        ChunkCase { "header split, payload split", { Seven }, { 3, 30, 9, 2, 3 }, 1 },
        ChunkCase { "one byte at a time", { Seven }, std::vector<size_t>(47, 1), 1 },
        ChunkCase { "two frames in one buffer", { Seven, Empty }, { 87 }, 2 },
        ChunkCase { "three frames, last one partial", { Seven, Big, Empty }, { 47 + 1040 + 20 }, 2 },
        ChunkCase { "three frames across uneven cuts", { Big, Seven, Empty }, { 500, 600, 27 }, 3 }),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(Command, EmptyFrameIsFortyBytes)
{
    EXPECT_EQ(Empty.size(), 40u);
    EXPECT_EQ(Seven.size(), 47u);
    EXPECT_EQ(Seven[0], 9);
    EXPECT_EQ(Seven[18], 7); // PayloadLength at offset 18
    int32_t value;
    std::memcpy(&value, Seven.data() + 28, 4);
    EXPECT_EQ(value, 42);
}

TEST(Command, BackToBackStampsDiffer)
{
    TOruCommandHeader h;
    TOruCommand a, b;
    a.SetHeader(h, true);
    b.SetHeader(h, true);
    EXPECT_NE(a.StampValue(), b.StampValue());
}

TEST(Command, AssignCopiesPayloadNotPointer)
{
    auto* src = new TOruCommand;
    TOruCommandHeader h;
    h.PayloadLength = 3;
    src->SetHeader(h, false);
    src->SetPayload("abc");
    TOruCommand copy;
    copy.Assign(*src);
    EXPECT_NE(copy.Payload(), src->Payload());
    delete src;
    ASSERT_NE(copy.Payload(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Payload()), 3), "abc");
}

TEST(Command, PartialPayloadLeavesNoFrameAndParserReusable)
{
    // A long-lived parser that held a payload must not carry it into a following empty frame.
    TMemoryStream s;
    s.Append(Seven.data(), Seven.size());
    s.Append(Empty.data(), Empty.size());
    TOruCommand parser;
    ASSERT_TRUE(parser.ReadFrom(s));
    ASSERT_TRUE(parser.ReadFrom(s));
    TOruCommand copy(parser);
    EXPECT_EQ(copy.PayloadLength(), 0);
    EXPECT_EQ(copy.BuildBytes().size(), 40u);
}

template <class T> T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Every sender builds its frames from code and fields through the one maker: each field lands at its
// wire offset, the payload length follows the payload, and nothing else of the header is set.
TEST(Command, MadeFrameCarriesEveryFieldAtItsOffset)
{
    const std::vector<uint8_t> payload { 1, 2, 3, 4, 5 };
    const TFrameFields fields {
        .RoomId = -1, .UserId = 0x01020304, .Value = -77, .Param = 0x81, .RefStamp = 3.25
    };
    auto frame = MakeFrame(0x42, fields, payload, 45000.5);
    const auto& bytes = frame.BuildBytes();
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(bytes[0], 0x42);
    EXPECT_EQ(bytes[1], 0x81);
    EXPECT_EQ(At<double>(bytes, 2), 45000.5);
    EXPECT_EQ(At<double>(bytes, 10), 3.25);
    EXPECT_EQ(At<uint16_t>(bytes, 18), 5);
    EXPECT_EQ(At<int32_t>(bytes, 20), -1);
    EXPECT_EQ(At<int32_t>(bytes, 24), 0x01020304);
    EXPECT_EQ(At<int32_t>(bytes, 28), -77);
    EXPECT_EQ(At<int32_t>(bytes, 32), 0);
    EXPECT_EQ(At<int32_t>(bytes, 36), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.end()), payload);

    // Fields left out stay zero; the header alone leaves stamp and length to its user.
    auto bare = MakeFrame(7, {}, {}, 1.0);
    std::vector<uint8_t> expected(HeaderSize, 0);
    expected[0] = 7;
    const double one = 1.0;
    std::memcpy(expected.data() + 2, &one, sizeof one);
    EXPECT_EQ(bare.BuildBytes(), expected);
    const TOruCommandHeader header = FrameHeader(9, { .Value = 42 });
    // The header is packed: its fields are read by value, never bound to a reference.
    const double stamp = header.Stamp;
    const uint16_t payloadLength = header.PayloadLength;
    const int32_t value = header.Value;
    EXPECT_EQ(stamp, 0.0);
    EXPECT_EQ(payloadLength, 0);
    EXPECT_EQ(value, 42);
}

TEST(Command, MadeFrameDropsAPayloadTooLongForTheHeader)
{
    const std::vector<uint8_t> tooLong(MaxPayloadLength + 1, 'x');
    auto frame = MakeFrame(5, {}, tooLong, 1.0);
    EXPECT_EQ(frame.PayloadLength(), 0);
    EXPECT_EQ(frame.BuildBytes().size(), HeaderSize);
}

TEST(Clock, ManualClockSleepsByAdvancing)
{
    TManualClock clock(100.0);
    const test::TClockScope scope(&clock);
    const double before = Clock().Now();
    Clock().SleepMs(7000);
    EXPECT_EQ(Clock().MonotonicMs(), 7000);
    EXPECT_NEAR(DaysToMs(Clock().Now() - before), 7000.0, 0.01);
}

} // namespace
