#pragma once

#include "base/Clock.h"
#include "protocol/OruCommand.h"
#include "protocol/Records.h"

#include <span>
#include <vector>

namespace oru {

// A server frame stamped with the current time. Server frames are not confirmed by the client, so
// they need no pause between stamps.
inline TOruCommand ServerFrame(
    uint8_t code, const TFrameFields& fields, std::span<const uint8_t> payload = {})
{
    return MakeFrame(code, fields, payload, Clock().Now());
}

template <class TRecord>
TOruCommand ServerFrame(uint8_t code, const TFrameFields& fields, const TRecord& record)
{
    return ServerFrame(code, fields, std::span<const uint8_t>(WriteRecord(record)));
}

// A list frame carries as many leading elements of the list as fit one payload, in their order; cut is
// set to the number left out.
template <class TList, class TElement>
TOruCommand ListFrame(
    uint8_t code, const TFrameFields& fields, TList list, std::vector<TElement> TList::*elements, size_t& cut)
{
    auto& items = list.*elements;
    const size_t total = items.size();
    const auto fits = [&](size_t n) {
        TList trial = list;
        (trial.*elements).resize(n);
        return WriteRecord(trial).size() <= MaxPayloadLength;
    };
    if (!fits(total)) {
        size_t low = 0; // fits
        size_t high = total; // does not
        while (high - low > 1) {
            const size_t mid = low + (high - low) / 2;
            (fits(mid) ? low : high) = mid;
        }
        items.resize(low);
    }
    cut = total - items.size();
    return ServerFrame(code, fields, list);
}

} // namespace oru
