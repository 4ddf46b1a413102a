/*
 * Holds the frame path in both directions: received bytes gather in a TMemoryStream, from which
 * ReadFrom takes one frame at a time, while outgoing frames are filled from a header and payload
 * and serialised by BuildBytes. The header's PayloadLength governs both how much is copied in and
 * how much is written out, so it has to be set before SetPayload.
 */
#include "protocol/OruCommand.h"

#include "base/Clock.h"

#include <cstring>

namespace oru {

void TMemoryStream::Append(const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    FData.insert(FData.end(), p, p + count);
}

bool TMemoryStream::Read(void* out, size_t count)
{
    if (Available() < count)
        return false;
    std::memcpy(out, FData.data() + FPosition, count);
    FPosition += count;
    return true;
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::DropFront(size_t count)
{
    if (count > FData.size())
        count = FData.size();
    FData.erase(FData.begin(), FData.begin() + static_cast<std::ptrdiff_t>(count));
    // The position keeps pointing at the same unread byte: 50 becomes 10 after dropping 40. If
    // that byte itself was dropped, it becomes 0.
    FPosition = FPosition > count ? FPosition - count : 0;
}

void TOruCommand::Clear()
{
    FHeader = TOruCommandHeader {};
    FPayload.clear();
    FPayload.shrink_to_fit();
}

void TOruCommand::SetHeader(const TOruCommandHeader& header, bool stampNow)
{
    std::memcpy(&FHeader, &header, HeaderSize);
    if (stampNow)
        Stamp();
}

void TOruCommand::SetPayload(const void* source)
{
    const size_t n = FHeader.PayloadLength;
    // PayloadLength stays as it was here, even when source is null; BuildBytes then fills the gap
    // with zeros.
    if (n == 0 || source == nullptr) {
        FPayload.clear();
        return;
    }
    const auto* p = static_cast<const uint8_t*>(source);
    FPayload.assign(p, p + n);
}

bool TOruCommand::SetPayloadBytes(std::span<const uint8_t> bytes)
{
    // Checked before the cast, which would turn 65536 into 0.
    if (bytes.size() > MaxPayloadLength)
        return false;
    FHeader.PayloadLength = static_cast<uint16_t>(bytes.size());
    FPayload.assign(bytes.begin(), bytes.end());
    return true;
}

void TOruCommand::Assign(const TOruCommand& other)
{
    // The header goes first because SetPayload takes its count from it. FBytes is not copied, so a
    // copy needs its own BuildBytes call.
    std::memcpy(&FHeader, &other.FHeader, HeaderSize);
    SetPayload(other.Payload());
}

void TOruCommand::Stamp()
{
    // The server matches confirmations by exact stamp, so every frame needs its own stamp: the pause
    // makes successive stamps of one thread differ at the clock's millisecond resolution.
    Clock().SleepMs(1);
    FHeader.Stamp = Clock().Now();
}

bool TOruCommand::ReadFrom(TMemoryStream& stream)
{
    const size_t available = stream.Available();
    if (available < HeaderSize)
        return false;
    stream.Read(&FHeader, HeaderSize);
    if (FHeader.PayloadLength == 0) {
        FPayload.clear();
        return true;
    }
    // available was measured before the header was read, hence the subtraction: 100 bytes leave 60
    // for the payload.
    if (available - HeaderSize < FHeader.PayloadLength)
        return false;
    const uint8_t* start = stream.Data() + stream.Position();
    FPayload.assign(start, start + FHeader.PayloadLength);
    stream.SetPosition(stream.Position() + FHeader.PayloadLength);
    return true;
}

const std::vector<uint8_t>& TOruCommand::BuildBytes()
{
    const size_t n = FHeader.PayloadLength;
    // The size always matches the header's length, so a receiver finds the next frame where it
    // expects it. The returned buffer is reused by the next call.
    FBytes.resize(HeaderSize + n);
    std::memcpy(FBytes.data(), &FHeader, HeaderSize);
    if (n > 0 && FPayload.size() >= n)
        std::memcpy(FBytes.data() + HeaderSize, FPayload.data(), n);
    else if (n > 0)
        std::memset(FBytes.data() + HeaderSize, 0, n);
    return FBytes;
}

TOruCommandHeader FrameHeader(uint8_t code, const TFrameFields& fields)
{
    TOruCommandHeader h;
    h.Code = code;
    h.Param = fields.Param;
    h.RefStamp = fields.RefStamp;
    h.RoomId = fields.RoomId;
    h.UserId = fields.UserId;
    h.Value = fields.Value;
    return h;
}

TOruCommand MakeFrame(
    uint8_t code, const TFrameFields& fields, std::span<const uint8_t> payload, double stamp)
{
    TOruCommandHeader h = FrameHeader(code, fields);
    h.Stamp = stamp;
    TOruCommand command;
    // False keeps the caller's stamp and skips the pause. The payload must follow, since SetHeader
    // would overwrite its length with zero.
    command.SetHeader(h, false);
    command.SetPayloadBytes(payload);
    return command;
}

} // namespace oru
