#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace oru {

#pragma pack(push, 1)
// The 40-byte frame header, laid out exactly as on the wire (little-endian, packed).
struct TOruCommandHeader {
    uint8_t Code = 0;
    uint8_t Param = 0;
    double Stamp = 0;
    double RefStamp = 0;
    uint16_t PayloadLength = 0;
    int32_t RoomId = 0;
    int32_t UserId = 0;
    int32_t Value = 0;
    int32_t Reserved1 = 0;
    int32_t Reserved2 = 0;
};
#pragma pack(pop)
static_assert(sizeof(TOruCommandHeader) == 40, "the frame header is 40 bytes on the wire");

constexpr size_t HeaderSize = sizeof(TOruCommandHeader);
constexpr size_t MaxPayloadLength = 0xFFFF;

// A growing byte buffer with a read position, into which received bytes are appended.
class TMemoryStream {
public:
    const uint8_t* Data() const { return FData.data(); }
    size_t Size() const { return FData.size(); }
    size_t Position() const { return FPosition; }
    void SetPosition(size_t pos) { FPosition = pos < FData.size() ? pos : FData.size(); }
    size_t Available() const { return FData.size() - FPosition; }
    void Append(const void* bytes, size_t count);
    // Reads count bytes at the position and advances it; false (position unchanged) when fewer remain.
    bool Read(void* out, size_t count);
    void Clear();
    // Removes the first count bytes, moving the position back by as many.
    void DropFront(size_t count);

private:
    std::vector<uint8_t> FData;
    size_t FPosition = 0;
};

// One protocol frame: the header and a payload that the command owns.
class TOruCommand {
public:
    TOruCommand() = default;
    TOruCommand(const TOruCommand& other) { Assign(other); }
    TOruCommand& operator=(const TOruCommand& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    TOruCommand(TOruCommand&&) noexcept = default;
    TOruCommand& operator=(TOruCommand&&) noexcept = default;

    void Clear();
    // Copies the header; with stampNow the Stamp field is then overwritten by Stamp().
    void SetHeader(const TOruCommandHeader& header, bool stampNow);
    // Replaces the payload with PayloadLength bytes copied from source (the header is set first).
    void SetPayload(const void* source);
    // Sets PayloadLength to the byte count and copies the bytes; false (nothing changed) when they do
    // not fit the 16-bit length.
    bool SetPayloadBytes(std::span<const uint8_t> bytes);
    void Assign(const TOruCommand& other);
    // Pauses 1 ms, then stamps the frame with the current local date-time.
    void Stamp();
    bool IsCode(uint8_t code) const { return FHeader.Code == code; }

    uint8_t Code() const { return FHeader.Code; }
    uint8_t Param() const { return FHeader.Param; }
    double StampValue() const { return FHeader.Stamp; }
    double RefStamp() const { return FHeader.RefStamp; }
    uint16_t PayloadLength() const { return FHeader.PayloadLength; }
    int32_t RoomId() const { return FHeader.RoomId; }
    int32_t UserId() const { return FHeader.UserId; }
    int32_t Value() const { return FHeader.Value; }
    const uint8_t* Payload() const { return FPayload.empty() ? nullptr : FPayload.data(); }
    // The payload bytes actually held, never more than PayloadLength.
    std::span<const uint8_t> PayloadBytes() const
    {
        return { FPayload.data(),
            FPayload.size() < FHeader.PayloadLength ? FPayload.size() : FHeader.PayloadLength };
    }
    const TOruCommandHeader& Header() const { return FHeader; }

    // Parses one frame at the stream's position. False when the header or payload is incomplete;
    // after a false return for a partial payload the position stands after the header and the caller
    // restores its own offset before trying again.
    bool ReadFrom(TMemoryStream& stream);
    // The serialised frame: exactly the header followed by PayloadLength payload bytes.
    const std::vector<uint8_t>& BuildBytes();
    const std::vector<uint8_t>& Bytes() const { return FBytes; }

private:
    TOruCommandHeader FHeader {};
    std::vector<uint8_t> FPayload;
    std::vector<uint8_t> FBytes;
};

// The header fields a sender chooses for a frame beside its code, stamp and payload length; a field a
// command does not use stays zero.
struct TFrameFields {
    int32_t RoomId = 0;
    int32_t UserId = 0;
    int32_t Value = 0;
    uint8_t Param = 0;
    double RefStamp = 0; // only in a confirmation: the stamp of the frame it confirms
};

// The header of a frame of this code with these fields; the stamp and the payload length stay zero.
TOruCommandHeader FrameHeader(uint8_t code, const TFrameFields& fields);
// A frame of this code with these fields, this stamp and a copy of the payload. A payload that does not
// fit the 16-bit length leaves the frame without one.
TOruCommand MakeFrame(
    uint8_t code, const TFrameFields& fields, std::span<const uint8_t> payload, double stamp);

} // namespace oru
