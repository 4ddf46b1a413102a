#pragma once

#include "protocol/Clock.h"
#include "protocol/OruCommand.h"
#include "protocol/Records.h"

#include <span>

namespace oru {

// Header fields of a server frame beside its code.
struct TFrameFields {
    int32_t RoomId = 0;
    int32_t UserId = 0;
    int32_t Value = 0;
    uint8_t Param = 0;
};

// A server frame stamped with the current time. Server frames are not confirmed by the client, so
// they need no pause between stamps.
inline TOruCommand ServerFrame(
    uint8_t code, const TFrameFields& fields, std::span<const uint8_t> payload = {})
{
    TOruCommandHeader h;
    h.Code = code;
    h.Param = fields.Param;
    h.RoomId = fields.RoomId;
    h.UserId = fields.UserId;
    h.Value = fields.Value;
    h.Stamp = Clock().Now();
    TOruCommand command;
    command.SetHeader(h, false);
    command.SetPayloadBytes(payload);
    return command;
}

template <class TRecord>
TOruCommand ServerFrame(uint8_t code, const TFrameFields& fields, const TRecord& record)
{
    return ServerFrame(code, fields, std::span<const uint8_t>(WriteRecord(record)));
}

} // namespace oru
