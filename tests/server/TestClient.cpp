/*
 * Drives one TCP connection to a server on the loopback address for a test. Sends go straight out,
 * while receiving happens only inside Pump, which reads once, cuts the buffered bytes into whole
 * frames and files confirmations by stamp and the other frames in the inbox. The waiting functions
 * alternate between looking at what is filed and calling Pump until a deadline passes. Logon
 * stores the user id that Join compares arrivals with, so Join can only succeed after a logon
 * reply has been read.
 */
#include "tests/server/TestClient.h"

#include "base/Clock.h"

#include <poll.h>

#include <chrono>

namespace oru::test {

namespace {
int64_t NowMs()
{
    using namespace std::chrono;
    // The steady clock keeps time-outs independent of wall-clock changes and of any clock a test
    // installs behind Clock().
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

TTestClient::TTestClient(uint16_t port)
    : FSocket(FIo)
    , FNextStamp(Clock().Now())
{
    FSocket.connect({ asio::ip::make_address("127.0.0.1"), port });
    FSocket.set_option(asio::ip::tcp::no_delay(true));
}

std::vector<uint8_t> TTestClient::FrameBytes(
    uint8_t code, const TFields& fields, std::span<const uint8_t> payload, double stamp)
{
    return MakeFrame(code, fields, payload, stamp).BuildBytes();
}

double TTestClient::Send(uint8_t code, const TFields& fields, std::span<const uint8_t> payload)
{
    // Stamps count in days. Stepping by one millisecond before each send gives every frame its own
    // stamp, which WaitConfirm later looks up by exact equality.
    FNextStamp += MsToDays(1);
    SendRaw(FrameBytes(code, fields, payload, FNextStamp));
    return FNextStamp;
}

void TTestClient::SendRaw(const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    asio::write(FSocket, asio::buffer(bytes), ec);
}

bool TTestClient::Pump(int timeoutMs)
{
    if (FClosed)
        return false;
    pollfd p { FSocket.native_handle(), POLLIN, 0 };
    // True here means "not known to be closed", not "data arrived": a time-out also ends this way.
    // Drain therefore compares FBytesRead to detect silence.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return true;
    uint8_t chunk[16384];
    std::error_code ec;
    const size_t n = FSocket.read_some(asio::buffer(chunk), ec);
    // The peer's orderly close arrives as an error code too. FClosed then stays set, so later
    // calls return at once.
    if (ec || n == 0) {
        FClosed = true;
        return false;
    }
    FBytesRead += n;
    FBuffer.Append(chunk, n);
    FBuffer.SetPosition(0);
    TOruCommand frame;
    // Marks the end of the last whole frame. If 60 bytes hold one frame of 40 and the start of
    // another, 40 are dropped and 20 wait at the front for the next read.
    size_t consumed = 0;
    while (frame.ReadFrom(FBuffer)) {
        consumed = FBuffer.Position();
        if (frame.IsCode(scConfirm))
            FConfirms.insert(frame.RefStamp());
        else
            FInbox.push_back(frame);
    }
    FBuffer.DropFront(consumed);
    return true;
}

std::optional<TOruCommand> TTestClient::WaitFor(
    uint8_t code, int timeoutMs, const std::function<bool(const TOruCommand&)>& filter)
{
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // The inbox is searched before the clock is checked, so a time-out of 0 still finds a
        // frame already received, without touching the socket.
        for (auto it = FInbox.begin(); it != FInbox.end(); ++it) {
            if (it->Code() == code && (!filter || filter(*it))) {
                // Copied out first, because erasing invalidates the iterator.
                TOruCommand found = *it;
                FInbox.erase(it);
                return found;
            }
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !Pump(static_cast<int>(left)))
            return std::nullopt;
    }
}

std::string TTestClient::WaitServerText(int timeoutMs)
{
    const auto text = WaitRecord<TNoticeText>(scServerText, timeoutMs);
    return text ? text->Text : std::string();
}

std::optional<TChatPayload> TTestClient::WaitChat(uint8_t kind, int timeoutMs)
{
    const auto frame = WaitFor(scChat, timeoutMs, [kind](const TOruCommand& c) { return c.Param() == kind; });
    return frame ? ReadRecord<TChatPayload>(*frame) : std::nullopt;
}

std::optional<TRoomState> TTestClient::WaitPhase(uint8_t phase, int timeoutMs)
{
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        const int64_t left = deadline - NowMs();
        // Clamping to 0 lets states already in the inbox be examined even after the deadline.
        const auto frame = WaitFor(scRoomState, static_cast<int>(std::max<int64_t>(left, 0)));
        if (!frame)
            return std::nullopt;
        const auto state = ReadRecord<TRoomState>(*frame);
        if (state && state->Phase == phase)
            return state;
    }
}

bool TTestClient::WaitConfirm(double stamp, int timeoutMs)
{
    const int64_t deadline = NowMs() + timeoutMs;
    while (!FConfirms.count(stamp)) {
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !Pump(static_cast<int>(left)))
            return FConfirms.count(stamp) > 0;
    }
    return true;
}

int TTestClient::ConfirmCount(double stamp) const
{
    return static_cast<int>(FConfirms.count(stamp));
}

bool TTestClient::WaitClosed(int timeoutMs)
{
    const int64_t deadline = NowMs() + timeoutMs;
    // The deadline can pass between this test and the subtraction below. The minimum of 1 keeps
    // the value from going negative, which poll would take as waiting without limit.
    while (!FClosed && NowMs() < deadline)
        Pump(static_cast<int>(std::max<int64_t>(deadline - NowMs(), 1)));
    return FClosed;
}

std::vector<TOruCommand> TTestClient::Drain(int quietMs)
{
    // Quiet means no byte at all: a read may end inside a frame, or bring only confirmations.
    for (;;) {
        const uint64_t before = FBytesRead;
        if (!Pump(quietMs) || FBytesRead == before)
            break;
    }
    // Frames left in the inbox from before the call are returned as well.
    std::vector<TOruCommand> all(FInbox.begin(), FInbox.end());
    FInbox.clear();
    return all;
}

bool TTestClient::Has(uint8_t code) const
{
    for (const auto& c : FInbox)
        if (c.Code() == code)
            return true;
    return false;
}

std::optional<TLogonReply> TTestClient::Logon(
    uint8_t kind, const std::string& name, const std::string& password)
{
    SendRecord(csLogon, {}, TLogonRequest { kind, name, password });
    const int64_t deadline = NowMs() + 5000;
    while (NowMs() < deadline) {
        // Both lookups use a time-out of 0, so neither answer can hide behind a wait for the
        // other; the short Pump below does the reading.
        if (const auto frame = WaitFor(scLogonReply, 0)) {
            const auto reply = ReadRecord<TLogonReply>(*frame);
            if (!reply)
                return std::nullopt;
            FUserId = reply->UserId;
            const auto lobby = WaitFor(scUserJoined, 3000,
                [&](const TOruCommand& c) { return c.RoomId() == 0 && c.UserId() == FUserId; });
            return lobby ? reply : std::nullopt;
        }
        if (WaitFor(scServerText, 0))
            return std::nullopt;
        if (!Pump(20))
            return std::nullopt;
    }
    return std::nullopt;
}

bool TTestClient::Join(int32_t roomId)
{
    Send(csJoin, { .RoomId = roomId });
    const int64_t deadline = NowMs() + 3000;
    while (NowMs() < deadline) {
        if (WaitFor(scUserJoined, 0,
                [&](const TOruCommand& c) { return c.RoomId() == roomId && c.UserId() == FUserId; }))
            return true;
        // Has leaves the text in the inbox, so the test can still read the reason with
        // WaitServerText. Logon, in contrast, removes it.
        if (Has(scServerText))
            return false;
        if (!Pump(20))
            return false;
    }
    return false;
}

} // namespace oru::test
