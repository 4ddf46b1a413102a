#pragma once

#include "protocol/Codes.h"
#include "protocol/OruCommand.h"
#include "protocol/Records.h"

#include <asio.hpp>

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace oru::test {

using TFields = TFrameFields;

// A bare protocol client for the server tests: sends stamped frames, collects the server's frames and
// its confirmations, and waits for them with a time-out. Everything runs on the test's own thread.
class TTestClient {
public:
    explicit TTestClient(uint16_t port);

    // Sends one frame with a fresh stamp; returns the stamp.
    double Send(uint8_t code, const TFields& fields = {}, std::span<const uint8_t> payload = {});
    template <class TRecord> double SendRecord(uint8_t code, const TFields& fields, const TRecord& record)
    {
        const auto bytes = WriteRecord(record);
        return Send(code, fields, bytes);
    }
    void SendRaw(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> FrameBytes(
        uint8_t code, const TFields& fields, std::span<const uint8_t> payload, double stamp);

    // The first received frame with this code that satisfies the filter, taken out of the inbox; waits
    // up to timeoutMs for it. Frames passed over stay in the inbox in arrival order.
    std::optional<TOruCommand> WaitFor(
        uint8_t code, int timeoutMs = 3000, const std::function<bool(const TOruCommand&)>& filter = {});
    template <class TRecord> std::optional<TRecord> WaitRecord(uint8_t code, int timeoutMs = 3000)
    {
        const auto frame = WaitFor(code, timeoutMs);
        return frame ? ReadRecord<TRecord>(*frame) : std::nullopt;
    }
    // The text of the next server text, or empty after the time-out.
    std::string WaitServerText(int timeoutMs = 3000);
    // The next chat frame of this kind.
    std::optional<TChatPayload> WaitChat(uint8_t kind, int timeoutMs = 3000);
    // Waits for the next room state of this phase; earlier states are dropped.
    std::optional<TRoomState> WaitPhase(uint8_t phase, int timeoutMs = 5000);
    bool WaitConfirm(double stamp, int timeoutMs = 3000);
    int ConfirmCount(double stamp) const;
    // True once the server has closed the connection.
    bool WaitClosed(int timeoutMs = 3000);
    // Everything that arrives until the line has been quiet for quietMs.
    std::vector<TOruCommand> Drain(int quietMs = 100);
    bool Has(uint8_t code) const;

    // Logs on, takes the own arrival in the lobby that follows the reply, and returns the reply; nullopt
    // when the server answered otherwise.
    std::optional<TLogonReply> Logon(uint8_t kind, const std::string& name, const std::string& password);
    // Joins and waits for the own scUserJoined; false when refused.
    bool Join(int32_t roomId);
    int32_t UserId() const { return FUserId; }

private:
    // Reads what the socket offers within timeoutMs; false when closed.
    bool Pump(int timeoutMs);

    asio::io_context FIo;
    asio::ip::tcp::socket FSocket;
    TMemoryStream FBuffer;
    std::deque<TOruCommand> FInbox;
    uint64_t FBytesRead = 0;
    std::multiset<double> FConfirms;
    bool FClosed = false;
    double FNextStamp;
    int32_t FUserId = -1;
};

} // namespace oru::test
