// Feeds arbitrary bytes to the receive path: frames parsed from a growing buffer in uneven chunks, then
// every record and list reader over each frame's payload. A reader that accepts a payload must write
// back bytes that read again to the same bytes.
#include "protocol/Caption.h"
#include "protocol/OruCommand.h"
#include "protocol/Records.h"
#include "protocol/UserInfo.h"

#include <cstdlib>
#include <span>

using namespace oru;

namespace {

template <class T> void Check(std::span<const uint8_t> payload)
{
    const auto record = ReadRecord<T>(payload);
    if (!record)
        return;
    const auto bytes = WriteRecord(*record);
    const auto again = ReadRecord<T>(bytes);
    if (!again || WriteRecord(*again) != bytes)
        std::abort();
}

void CheckAll(std::span<const uint8_t> payload)
{
    Check<TLogonRequest>(payload);
    Check<TRequestText>(payload);
    Check<TNoticeText>(payload);
    Check<TChatPayload>(payload);
    Check<TCaptionRecord>(payload);
    Check<TProfileUpdate>(payload);
    Check<TLogonReply>(payload);
    Check<TRoomUser>(payload);
    Check<TFullUserRecord>(payload);
    Check<TRoomRecord>(payload);
    Check<TRoomState>(payload);
    Check<TRoundWinner>(payload);
    Check<TIpReply>(payload);
    Check<TWhereIsReply>(payload);
    Check<TRoomsList>(payload);
    Check<TUsersList>(payload);
    if (const auto list = ReadRecord<TCaptionList>(payload)) {
        Check<TCaptionList>(payload);
        for (const auto& record : list->Captions)
            (void)TOruCaption(record, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the chunk size, so that frames also arrive split the way a socket splits them.
    const size_t chunk = size > 0 ? 1 + data[0] * 4 : 1;
    TMemoryStream buffer;
    TOruCommand parser;
    size_t offset = 0;
    for (size_t fed = 0; fed < size;) {
        const size_t n = std::min(chunk, size - fed);
        buffer.Append(data + fed, n);
        fed += n;
        for (;;) {
            buffer.SetPosition(offset);
            if (!parser.ReadFrom(buffer))
                break;
            offset = buffer.Position();
            TOruCommand frame(parser);
            if (frame.PayloadBytes().size() != frame.PayloadLength())
                std::abort();
            CheckAll(frame.PayloadBytes());
            TORUUserInfo user;
            user.ReadLogonReply(frame);
        }
        if (offset == buffer.Size()) {
            buffer.Clear();
            offset = 0;
        }
    }
    CheckAll({ data, size });
    return 0;
}
