// The connection's writer over a real loopback socket whose peer reads slowly or not at all, so writes
// are cut short and the socket reports it is full; with the writes on the network thread and on
// writer threads.
#include "protocol/Codes.h"
#include "server/Connection.h"
#include "server/Frames.h"
#include "server/WriterPool.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace oru;
using oru::test::Eventually;

namespace {

// A server connection on its own network thread and the raw client socket at the other end, with
// small socket buffers so a few frames fill them.
class TWriteFixture {
public:
    TWriteFixture(size_t writeThreads, TConnectionLimits limits)
        : FAcceptor(FIo, { asio::ip::make_address("127.0.0.1"), 0 })
        , FClient(FClientIo)
        , FWriters(FIo, writeThreads)
    {
        FClient.open(asio::ip::tcp::v4());
        FClient.set_option(asio::socket_base::receive_buffer_size(4096));
        FClient.connect(FAcceptor.local_endpoint());
        asio::ip::tcp::socket accepted = FAcceptor.accept();
        accepted.set_option(asio::socket_base::send_buffer_size(4096));
        limits.Budget = &Budget;
        limits.Writers = &FWriters;
        FConn = std::make_shared<TServerConnection>(std::move(accepted), limits, 1);
        FConn->Start([](TServerConnection&, const TOruCommand&) {},
            [](TServerConnection&, const std::string&) {},
            [this](TServerConnection&, const std::string& reason) {
                std::lock_guard lock(FLock);
                FClosedReason = reason;
            });
        FThread = std::thread([this] {
            auto work = asio::make_work_guard(FIo);
            FIo.run();
        });
    }

    ~TWriteFixture()
    {
        OnNetwork([this] { FConn->Close("test over", false); });
        FIo.stop();
        FThread.join();
        FWriters.Stop();
    }

    template <class F> auto OnNetwork(F f) -> decltype(f())
    {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        asio::post(FIo, [&task] { task(); });
        return result.get();
    }

    // Queues frames numbered from..to-1 (in Value), each with a payload of payloadBytes.
    void SendNumbered(int32_t from, int32_t to, size_t payloadBytes)
    {
        OnNetwork([&] {
            const std::vector<uint8_t> payload(payloadBytes, 0x5A);
            for (int32_t i = from; i < to; ++i) {
                auto frame = ServerFrame(scChat, { .Value = i }, std::span<const uint8_t>(payload));
                FConn->Send(frame);
            }
        });
    }

    // Reads frames until count have come or the connection ends; the values in their order.
    std::vector<int32_t> ReadValues(size_t count)
    {
        std::vector<int32_t> values;
        TMemoryStream buffer;
        TOruCommand frame;
        std::array<uint8_t, 1000> chunk {};
        while (values.size() < count) {
            std::error_code ec;
            const size_t n = FClient.read_some(asio::buffer(chunk), ec);
            if (ec)
                break;
            buffer.Append(chunk.data(), n);
            buffer.SetPosition(0);
            size_t used = 0;
            while (frame.ReadFrom(buffer)) {
                used = buffer.Position();
                values.push_back(frame.Value());
            }
            buffer.DropFront(used);
        }
        return values;
    }

    size_t QueuedBytes()
    {
        return OnNetwork([this] { return FConn->QueuedBytes(); });
    }
    std::string ClosedReason()
    {
        std::lock_guard lock(FLock);
        return FClosedReason;
    }

    TOutputBudget Budget; // outlives the connection

private:
    asio::io_context FIo; // outlives the connection, whose socket and timers are its own

public:
    std::shared_ptr<TServerConnection> FConn;

private:
    asio::io_context FClientIo;
    asio::ip::tcp::acceptor FAcceptor;
    asio::ip::tcp::socket FClient;
    TWriterPool FWriters;
    std::thread FThread;
    std::mutex FLock;
    std::string FClosedReason;
};

std::vector<int32_t> Numbers(int32_t from, int32_t to)
{
    std::vector<int32_t> v;
    for (int32_t i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

class GatheredWrite : public ::testing::TestWithParam<size_t> { };

} // namespace

// Far more than the socket holds is queued while the peer does not read: the writes are cut short and
// wait for the socket, frames queued meanwhile join later writes, and the peer gets every frame once,
// in order; the queue and the budget then come back to zero.
TEST_P(GatheredWrite, FullSocketKeepsOrderAndLosesNothing)
{
    TConnectionLimits limits;
    limits.MaxQueuedOutputBytes = 64u << 20;
    TWriteFixture f(GetParam(), limits);
    f.SendNumbered(0, 2000, 700); // about 1.5 MB against socket buffers of a few KiB
    f.SendNumbered(2000, 3000, 20);
    EXPECT_EQ(f.ReadValues(3000), Numbers(0, 3000));
    EXPECT_TRUE(Eventually([&] { return f.QueuedBytes() == 0 && f.Budget.QueuedBytes == 0; }));
    EXPECT_EQ(f.ClosedReason(), "");
}

// A connection whose client leaves more than its limit untaken is closed, and what it held is given
// back to the budget.
TEST_P(GatheredWrite, UntakenOutputOverTheLimitClosesTheConnection)
{
    TConnectionLimits limits;
    limits.MaxQueuedOutputBytes = 256u << 10;
    TWriteFixture f(GetParam(), limits);
    for (int32_t round = 0; round < 100 && f.ClosedReason().empty(); ++round)
        f.SendNumbered(round * 100, round * 100 + 100, 1000);
    ASSERT_TRUE(Eventually([&] { return !f.ClosedReason().empty(); }));
    EXPECT_EQ(f.ClosedReason(), "not reading its frames");
    EXPECT_TRUE(Eventually([&] { return f.Budget.QueuedBytes == 0; }));
}

// Closed with its frames queued behind a full socket, the connection writes them all before it ends.
TEST_P(GatheredWrite, CloseAfterQueuedFramesDeliversThemFirst)
{
    TConnectionLimits limits;
    limits.MaxQueuedOutputBytes = 64u << 20;
    TWriteFixture f(GetParam(), limits);
    f.SendNumbered(0, 500, 700);
    f.OnNetwork([&] { f.FConn->Close("done"); });
    EXPECT_EQ(f.ReadValues(501), Numbers(0, 500)); // then the end of the stream
    EXPECT_TRUE(Eventually([&] { return f.ClosedReason() == "done"; }));
    EXPECT_EQ(f.Budget.QueuedBytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(WriteThreads, GatheredWrite, ::testing::Values(0, 2),
    [](const auto& info) { return info.param == 0 ? "OnTheNetworkThread" : "OnWriterThreads"; });
