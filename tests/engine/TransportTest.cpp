#include "base/Clock.h"
#include "engine/OruClient.h"
#include "protocol/Codes.h"
#include "protocol/Records.h"
#include "tests/support/ClockScope.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace oru {
namespace {

using test::TLoopbackServer;
using ::testing::HasSubstr;

// Waits in real time until the condition holds; bounded so that a fault fails instead of hanging.
bool Eventually(const std::function<bool()>& condition)
{
    return test::Eventually(condition, 10000, test::Sleeping(2));
}

std::vector<uint8_t> Payload(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// A client command as a builder makes it: a fresh stamp (explicit when given, so the clock stays put).
std::unique_ptr<TOruCommand> Command(uint8_t code, const std::vector<uint8_t>& payload = {}, double stamp = 0)
{
    auto command = std::make_unique<TOruCommand>(TLoopbackServer::MakeFrame(code, payload, stamp));
    if (stamp == 0)
        command->Stamp();
    return command;
}

std::vector<uint8_t> Bytes(TOruCommand frame)
{
    return frame.BuildBytes();
}

size_t CountCode(const std::vector<TOruCommand>& frames, uint8_t code)
{
    size_t n = 0;
    for (const auto& frame : frames)
        n += frame.IsCode(code) ? 1 : 0;
    return n;
}

class TransportTest : public ::testing::Test {
protected:
    explicit TransportTest(IClock* clock = nullptr)
        : FClockScope(clock)
    {
        Client.SetServerHost("127.0.0.1");
        Client.SetServerPort(Server.Port());
        Client.OnDispatch = [this](const TOruCommand& command) { Dispatched.push_back(command); };
        Client.OnDisconnected = [this] { ++Disconnections; };
    }

    void ConnectAndStart()
    {
        Client.Connect();
        Client.Start();
        ASSERT_TRUE(Server.WaitForClient());
    }

    // Ticks until count frames have been dispatched.
    bool TickUntilDispatched(size_t count)
    {
        return Eventually([&] {
            Client.tmMainTimer();
            return Dispatched.size() >= count;
        });
    }

    std::vector<uint8_t> DispatchedCodes() const
    {
        std::vector<uint8_t> codes;
        for (const auto& frame : Dispatched)
            codes.push_back(frame.Code());
        return codes;
    }

private:
    test::TClockScope FClockScope;

protected:
    TLoopbackServer Server;
    TOruClient Client;
    std::vector<TOruCommand> Dispatched;
    int Disconnections = 0;
};

// The clock is built before TransportTest installs it: the engine reads the clock as it is created.
struct TFakeClockHolder {
    TManualClock FakeClock;
};

// The resend schedule runs on a clock that moves only when the test says so.
class ManualClockTransportTest : protected TFakeClockHolder, public TransportTest {
protected:
    ManualClockTransportTest()
        : TransportTest(&FakeClock)
    {
        Server.SetAutoConfirm(false);
    }

    // Queues a marker frame and waits for it: the reader resends what is due before it sends anything
    // new, so once the marker is in, every resend due at the current time is in too.
    // Waits until the reader has run a whole pass after the clock last moved. The first marker may leave
    // in a pass that measured its elapsed time before the clock moved; the second leaves in a later pass,
    // after any resend that pass makes, and both travel in order on one connection.
    void SendMarker()
    {
        for (int i = 0; i < 2; ++i) {
            const double stamp = 40000.0 + static_cast<double>(++FMarkers);
            Client.SendCommand(Command(MarkerCode, {}, stamp));
            ASSERT_TRUE(Eventually([&] {
                for (const auto& frame : Server.Frames())
                    if (frame.StampValue() == stamp)
                        return true;
                return false;
            }));
        }
    }

    static constexpr uint8_t MarkerCode = 99;

private:
    size_t FMarkers = 0;
};

TEST_F(TransportTest, CommandsLeaveInQueueOrderWithTheirBytes)
{
    ConnectAndStart();
    std::vector<std::vector<uint8_t>> sent;
    for (uint8_t code = 10; code < 15; ++code) {
        auto command = Command(code, Payload(code, code));
        sent.push_back(Bytes(*command));
        Client.SendCommand(std::move(command));
    }
    ASSERT_TRUE(Server.WaitForFrames(5));
    const auto frames = Server.Frames();
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(Bytes(frames[i]), sent[i]) << "frame " << i;
    EXPECT_TRUE(Eventually([&] { return !Client.IsQueued(14); }));
}

TEST_F(TransportTest, ConnectWithoutHostUsesServerHostAndReportsTheConnection)
{
    std::vector<std::pair<int, int>> work;
    int connections = 0;
    Client.OnWork = [&](int mode, int count) { work.emplace_back(mode, count); };
    Client.OnConnected = [&] { ++connections; };

    Client.Connect();
    EXPECT_TRUE(Server.WaitForClient());
    EXPECT_TRUE(Client.IsConnected());
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(work, (std::vector<std::pair<int, int>> { { 0, 0 } }));
    EXPECT_GT(Client.ConnectedAt(), 0);

    // A given host wins over the configured one.
    Client.SetServerHost("no-such-host.invalid");
    Client.Connect("127.0.0.1");
    EXPECT_TRUE(Client.IsConnected());
}

TEST_F(TransportTest, ConnectToAClosedPortThrowsTheSystemText)
{
    // A bound socket that does not listen refuses connections, and holds the port while it does.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    Client.SetServerPort(ntohs(address.sin_port));

    try {
        Client.Connect();
        ADD_FAILURE() << "connected to a closed port";
    } catch (const ETcpError& e) {
        EXPECT_STREQ(e.what(), "Connection refused");
    }
    EXPECT_FALSE(Client.IsConnected());
    ::close(holder);
}

TEST_F(TransportTest, ConnectTimeoutEndsAConnectNobodyAnswers)
{
    // A listener whose accept queue is full drops further connection requests unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    Client.SetServerPort(ntohs(address.sin_port));
    Client.SetConnectTimeout(200);
    try {
        Client.Connect();
        ADD_FAILURE() << "connected to a full listener";
    } catch (const ETcpError& e) {
        EXPECT_THAT(e.what(), HasSubstr("timed out"));
    }
    ::close(filler);
    ::close(listener);
}

TEST_F(TransportTest, FramesOfOneSegmentReachTheDispatcherOnePerTick)
{
    ConnectAndStart();
    std::vector<uint8_t> segment;
    for (uint8_t code : { 21, 22, 23 }) {
        const auto bytes = Bytes(TLoopbackServer::MakeFrame(code, Payload(code, code)));
        segment.insert(segment.end(), bytes.begin(), bytes.end());
    }
    Server.Send(segment);
    ASSERT_TRUE(Eventually([&] { return Client.ReceivedCount() == 3; }));
    for (size_t tick = 1; tick <= 3; ++tick) {
        Client.tmMainTimer();
        EXPECT_EQ(Dispatched.size(), tick);
    }
    EXPECT_EQ(DispatchedCodes(), (std::vector<uint8_t> { 21, 22, 23 }));
    EXPECT_EQ(Bytes(Dispatched[1]), Bytes(TLoopbackServer::MakeFrame(22, Payload(22, 22))));
}

struct SplitCase {
    const char* name;
    std::vector<size_t> cuts;
};

class SplitFrames : public TransportTest, public ::testing::WithParamInterface<SplitCase> { };

TEST_P(SplitFrames, AFrameSplitOverSegmentsIsDispatchedOnceAndIntact)
{
    ConnectAndStart();
    const TOruCommand frame = TLoopbackServer::MakeFrame(30, Payload(300, 3), 45000.25);
    Server.Send(Bytes(frame), GetParam().cuts);
    Server.SendFrame(TLoopbackServer::MakeFrame(31));
    ASSERT_TRUE(TickUntilDispatched(2));
    EXPECT_EQ(DispatchedCodes(), (std::vector<uint8_t> { 30, 31 }));
    EXPECT_EQ(Bytes(Dispatched[0]), Bytes(frame));
}

INSTANTIATE_TEST_SUITE_P(Receive, SplitFrames,
    ::testing::Values(SplitCase { "InsideTheHeader", { 1, 20 } }, SplitCase { "AfterTheHeader", { 40 } },
        SplitCase { "HeaderAndPayload", { 39, 2, 100 } },
        SplitCase { "ByteByByteHeader", std::vector<size_t>(40, 1) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportTest, APeerThatNeverPausesDoesNotGrowTheBuffer)
{
    ConnectAndStart();
    constexpr size_t frameCount = 200;
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < frameCount + 2; ++i) {
        const auto bytes = Bytes(TLoopbackServer::MakeFrame(40, Payload(1000, static_cast<uint8_t>(i)), i));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    // Every send ends inside a frame, so the buffer is never wholly consumed.
    const size_t frameSize = 1040;
    const size_t firstEnd = frameCount * frameSize + 500;
    Server.Send({ stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(firstEnd) });
    ASSERT_TRUE(Eventually([&] { return Client.ReceivedCount() == frameCount; }));
    Server.Send({ stream.begin() + static_cast<std::ptrdiff_t>(firstEnd), stream.end() - 500 });
    ASSERT_TRUE(Eventually([&] { return Client.ReceivedCount() == frameCount + 1; }));

    Client.Stop();
    Client.tmMainTimer(); // frees the reader, after which its buffer may be looked at
    ASSERT_FALSE(Client.HasReader());
    EXPECT_LE(Client.ReceiveBufferSize(), 64u * 1024 + frameSize);

    for (size_t i = 0; i <= frameCount; ++i)
        Client.tmMainTimer();
    ASSERT_EQ(Dispatched.size(), frameCount + 1);
    for (size_t i = 0; i < Dispatched.size(); ++i)
        ASSERT_EQ(Bytes(Dispatched[i]),
            std::vector<uint8_t>(stream.begin() + i * frameSize, stream.begin() + (i + 1) * frameSize))
            << "frame " << i;
}

struct EndCase {
    const char* name;
    std::function<void(TLoopbackServer&)> end;
    const char* text;
};

class ConnectionEnds : public TransportTest, public ::testing::WithParamInterface<EndCase> { };

TEST_P(ConnectionEnds, TheTickReportsItThenFreesTheReader)
{
    ConnectAndStart();
    GetParam().end(Server);
    ASSERT_TRUE(Eventually([&] {
        Client.tmMainTimer();
        return Disconnections > 0;
    }));
    EXPECT_EQ(Disconnections, 1);
    const auto log = Client.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], ::testing::MatchesRegex(R"(\[E\] [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}: .*)"));
    EXPECT_THAT(log[0], HasSubstr(GetParam().text));
    EXPECT_FALSE(Client.LoggedOn());
    EXPECT_TRUE(Client.HasReader());
    EXPECT_TRUE(Client.MainTimerEnabled());

    Client.tmMainTimer();
    EXPECT_FALSE(Client.HasReader());
    EXPECT_FALSE(Client.MainTimerEnabled());
    EXPECT_EQ(Disconnections, 1);
}

INSTANTIATE_TEST_SUITE_P(Peer, ConnectionEnds,
    ::testing::Values(EndCase { "Reset", [](TLoopbackServer& s) { s.Reset(); }, "Connection reset by peer" },
        EndCase { "OrderlyClose", [](TLoopbackServer& s) { s.Close(); }, "Connection closed by peer" }),
    [](const auto& info) { return std::string(info.param.name); });

struct OverflowCase {
    const char* name;
    uint8_t code;
    // The payload of frame i.
    std::vector<uint8_t> (*payload)(size_t i);
    size_t frames; // sent in one go, a few more than the queue holds
};

class ReceivedQueueLimit : public TransportTest, public ::testing::WithParamInterface<OverflowCase> { };

TEST_P(ReceivedQueueLimit, AServerThatSendsMoreThanItHoldsLosesTheConnectionAfterWhatWasQueued)
{
    const OverflowCase& c = GetParam();
    ConnectAndStart();
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < c.frames; ++i) {
        const auto bytes = Bytes(TLoopbackServer::MakeFrame(c.code, c.payload(i), i));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    Server.Send(stream);
    // No tick runs meanwhile: the reader alone meets the limit and stops there.
    ASSERT_TRUE(Eventually([&] { return Client.LastError() == ReceivedOverflowText; }));
    const size_t queued = Client.ReceivedCount();
    EXPECT_LE(queued, TOruClient::MaxReceivedFrames);
    EXPECT_LE(Client.ReceivedBytes(), TOruClient::MaxReceivedBytes);
    EXPECT_LT(queued, c.frames);
    EXPECT_TRUE(Client.IsConnected());

    // Everything queued is dispatched in order before the end is reported; nothing after it is.
    ASSERT_TRUE(Eventually([&] {
        Client.tmMainTimer();
        return Disconnections > 0;
    }));
    EXPECT_EQ(Disconnections, 1);
    ASSERT_EQ(Dispatched.size(), queued);
    for (size_t i = 0; i < queued; ++i)
        ASSERT_EQ(Dispatched[i].StampValue(), static_cast<double>(i)) << "frame " << i;
    EXPECT_FALSE(Client.IsConnected());
    // The client's reason, not what the flood's texts claim, and the newest line of the log however
    // many lines the queued frames wrote.
    EXPECT_EQ(Client.DisconnectReason(), ReceivedOverflowText);
    EXPECT_FALSE(Client.DisconnectReasonIsServerText());
    const auto log = Client.LogLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                  [](const std::string& line) { return line.ends_with(ReceivedOverflowText); }),
        1);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().ends_with(ReceivedOverflowText)) << log.back();
    EXPECT_TRUE(Eventually([&] { return !Server.HasClient(); })) << "the client closed the connection";
}

INSTANTIATE_TEST_SUITE_P(Receive, ReceivedQueueLimit,
    ::testing::Values(OverflowCase { "ManySmallFrames", 80, [](size_t) { return std::vector<uint8_t> {}; },
                          TOruClient::MaxReceivedFrames + 5 },
        OverflowCase { "FewLargeFrames", 80, [](size_t i) { return Payload(65535, static_cast<uint8_t>(i)); },
            TOruClient::MaxReceivedBytes / (65535 + 40) + 2 },
        OverflowCase { "ServerTexts", scServerText,
            [](size_t) { return WriteRecord(TNoticeText { "You have been kicked off the server" }); },
            TOruClient::MaxReceivedFrames + 5 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportTest, DisconnectReportsOnceAndTheNextTickFreesTheReader)
{
    ConnectAndStart();
    Client.Disconnect();
    EXPECT_EQ(Disconnections, 1);
    EXPECT_FALSE(Client.IsConnected());
    EXPECT_TRUE(Client.MainTimerEnabled());
    Client.tmMainTimer();
    EXPECT_FALSE(Client.HasReader());
    EXPECT_FALSE(Client.MainTimerEnabled());
    EXPECT_EQ(Disconnections, 1);

    // The next cycle connects afresh.
    Client.Connect();
    Client.Start();
    Client.SendCommand(Command(50));
    EXPECT_TRUE(Server.WaitForFrames(1));
}

TEST_F(ManualClockTransportTest, ACommandQueuedWhileStoppedWaitsForStart)
{
    ConnectAndStart();
    Client.SetStopped(true);
    // Once the reader has paused, every later pass sees the flag.
    const int64_t stoppedAt = FakeClock.MonotonicMs();
    ASSERT_TRUE(Eventually([&] { return FakeClock.MonotonicMs() >= stoppedAt + 500; }));
    Client.SendCommand(Command(60, {}, 41000.0));
    const int64_t queuedAt = FakeClock.MonotonicMs();
    ASSERT_TRUE(Eventually([&] { return FakeClock.MonotonicMs() >= queuedAt + 1500; }));
    EXPECT_TRUE(Server.Frames().empty());
    EXPECT_TRUE(Client.IsQueued(60));

    Client.Start();
    ASSERT_TRUE(Server.WaitForFrames(1));
    EXPECT_TRUE(Server.Frames()[0].IsCode(60));
}

TEST_F(ManualClockTransportTest, AnUnconfirmedCommandGoesElevenTimesSevenSecondsApartThenIsDropped)
{
    ConnectAndStart();
    auto command = Command(7, Payload(12, 1), 41000.0);
    const auto first = Bytes(*command);
    Client.SendCommand(std::move(command));
    ASSERT_TRUE(Server.WaitForFrames(1));

    for (size_t transmission = 2; transmission <= 11; ++transmission) {
        FakeClock.Advance(6999);
        SendMarker();
        EXPECT_EQ(CountCode(Server.Frames(), 7), transmission - 1) << "resent early";
        FakeClock.Advance(1);
        SendMarker();
        ASSERT_EQ(CountCode(Server.Frames(), 7), transmission);
    }
    FakeClock.Advance(7000);
    SendMarker();
    FakeClock.Advance(7000);
    SendMarker();

    const auto frames = Server.Frames();
    EXPECT_EQ(CountCode(frames, 7), 11u);
    for (const auto& frame : frames) {
        if (frame.IsCode(7)) {
            EXPECT_EQ(Bytes(frame), first);
        }
    }
    const auto log = Client.LogLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                  [](const std::string& line) { return line.ends_with("no confirmation on cmd:[7]"); }),
        1);
}

struct BacklogCase {
    const char* name;
    int64_t msPerDispatch; // how long each dispatch takes on the test's clock
    size_t firstTick; // frames the first tick dispatches
};

class Backlog : public ManualClockTransportTest, public ::testing::WithParamInterface<BacklogCase> { };

TEST_P(Backlog, ATickWorksALongQueueDownToTheThresholdWithinItsBudget)
{
    const BacklogCase& c = GetParam();
    Client.OnDispatch = [&](const TOruCommand& command) {
        Dispatched.push_back(command);
        FakeClock.Advance(c.msPerDispatch);
    };
    constexpr size_t queued = 100;
    for (size_t i = 0; i < queued; ++i)
        Client.AddReceived(std::make_unique<TOruCommand>(TLoopbackServer::MakeFrame(90, {}, i)));
    Client.tmMainTimer();
    EXPECT_EQ(Dispatched.size(), c.firstTick);
    while (Client.ReceivedCount() > TOruClient::BacklogThreshold)
        Client.tmMainTimer();
    // A short queue goes on at one frame per tick.
    for (size_t left = TOruClient::BacklogThreshold; left > 0; --left) {
        const size_t before = Dispatched.size();
        Client.tmMainTimer();
        ASSERT_EQ(Dispatched.size(), before + 1);
    }
    ASSERT_EQ(Dispatched.size(), queued);
    for (size_t i = 0; i < queued; ++i)
        ASSERT_EQ(Dispatched[i].StampValue(), static_cast<double>(i));
}

INSTANTIATE_TEST_SUITE_P(Tick, Backlog,
    ::testing::Values(
        BacklogCase { "QuickDispatchDrainsToTheThreshold", 0, 100 - TOruClient::BacklogThreshold },
        BacklogCase { "SlowDispatchStopsAtTheBudget", 1, size_t(TOruClient::BacklogBudgetMs) }),
    [](const auto& info) { return std::string(info.param.name); });

struct ConfirmCase {
    const char* name;
    // Replies of the server to frames A and B: code and the stamp they refer to (0 = A, 1 = B, -1 other).
    std::vector<std::pair<uint8_t, int>> replies;
    int lastConfirmed; // 0 = A, 1 = B, -1 = none
    bool aPending, bPending;
    std::vector<uint8_t> dispatched;
};

class Confirmations : public ManualClockTransportTest, public ::testing::WithParamInterface<ConfirmCase> { };

TEST_P(Confirmations, EndResendingOnlyForTheExactStamp)
{
    const ConfirmCase& c = GetParam();
    ConnectAndStart();
    const double stamps[2] = { 42000.125, 42000.25 };
    Client.SendCommand(Command(70, {}, stamps[0]));
    Client.SendCommand(Command(71, {}, stamps[1]));
    ASSERT_TRUE(Server.WaitForFrames(2));

    for (const auto& [code, ref] : c.replies)
        Server.SendConfirmation(ref >= 0 ? stamps[ref] : 42000.5, code);
    Server.SendFrame(TLoopbackServer::MakeFrame(72));
    ASSERT_TRUE(TickUntilDispatched(c.dispatched.size()));
    EXPECT_EQ(DispatchedCodes(), c.dispatched);
    EXPECT_EQ(Client.LastConfirmed(), c.lastConfirmed >= 0 ? stamps[c.lastConfirmed] : 0.0);

    FakeClock.Advance(7000);
    SendMarker();
    const auto frames = Server.Frames();
    EXPECT_EQ(CountCode(frames, 70), c.aPending ? 2u : 1u);
    EXPECT_EQ(CountCode(frames, 71), c.bPending ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Reader, Confirmations,
    ::testing::Values(ConfirmCase { "ReverseOrderEndsBoth", { { 1, 1 }, { 1, 0 } }, 0, false, false, { 72 } },
        ConfirmCase { "OneEndsOnlyItsFrame", { { 1, 1 } }, 1, true, false, { 72 } },
        ConfirmCase { "MatchingNothingChangesNothing", { { 1, -1 } }, -1, true, true, { 72 } },
        ConfirmCase { "Code0x81IsNoConfirmation", { { 0x81, 0 } }, -1, true, true, { 0x81, 72 } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace oru
