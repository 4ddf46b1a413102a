// The server's limits against clients that hold its descriptors and its memory.
#include "tests/server/ServerFixture.h"
#include "tests/support/Wait.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace oru;
using namespace oru::test;

namespace {

class Limits : public TServerFixture {
protected:
    size_t LogCount(const std::string& part) const
    {
        const auto lines = FServer->LogLines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
            [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }
    // Waits up to timeoutMs for the log to hold count lines with part.
    bool WaitLog(const std::string& part, size_t count, int timeoutMs = 3000) const
    {
        return Eventually([&] { return LogCount(part) >= count; }, timeoutMs, Sleeping(5));
    }
    static size_t Count(const std::vector<TOruCommand>& frames, uint8_t code)
    {
        return static_cast<size_t>(std::count_if(
            frames.begin(), frames.end(), [&](const TOruCommand& f) { return f.Code() == code; }));
    }
};

} // namespace

TEST_F(Limits, ConnectionsPerAddressAreCappedUntilOneCloses)
{
    FServer->Reconfigure([](TServerConfig& c) { c.ConnectionsPerAddress = 3; });
    std::vector<std::unique_ptr<TTestClient>> open;
    for (int i = 0; i < 3; ++i)
        open.push_back(Guest("Held" + std::to_string(i)));
    for (int i = 0; i < 2; ++i) {
        auto refused = Connect();
        EXPECT_EQ(
            refused->WaitServerText(), "Too many connections from your address; close one and try again");
        EXPECT_TRUE(refused->WaitClosed());
    }
    EXPECT_EQ(LogCount("refusing connections from 127.0.0.1: 3 are open"), 1u); // once for the episode
    open.pop_back();
    ASSERT_TRUE(WaitLog("accepting connections from 127.0.0.1 again after refusing 2", 1));
    EXPECT_TRUE(Guest("Later"));
}

TEST_F(Limits, AConnectionThatDoesNotLogOnIsClosedAtTheLogonDeadline)
{
    FServer->Reconfigure([](TServerConfig& c) { c.LogonDeadlineMs = 300; });
    auto silent = Connect();
    auto player = Guest("Player");
    EXPECT_EQ(silent->WaitServerText(), "No logon in time: the connection is closed");
    EXPECT_TRUE(silent->WaitClosed());
    // The deadline of the player, connected as early, has passed too: a logon lifts it.
    player->Send(csUsersRequest, { .RoomId = 0 });
    EXPECT_TRUE(player->WaitFor(scUsersList));
    EXPECT_FALSE(player->WaitClosed(100));
}

TEST_F(Limits, AcceptPausesWhileDescriptorsRunOutAndSaysSoOnce)
{
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The server raised the soft limit to the hard one when it started, and said how far.
    EXPECT_EQ(saved.rlim_cur, saved.rlim_max);
    EXPECT_EQ(LogCount("open files allowed: " + std::to_string(saved.rlim_cur)), 1u);

    // The sockets exist before the limit drops, so only the server's accepts run short.
    constexpr size_t clients = 40;
    asio::io_context io;
    std::vector<asio::ip::tcp::socket> sockets;
    for (size_t i = 0; i < clients; ++i) {
        sockets.emplace_back(io);
        sockets.back().open(asio::ip::tcp::v4());
    }
    const size_t inUse = static_cast<size_t>(std::distance(
        std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
    rlimit low = saved;
    low.rlim_cur = inUse + 3;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    for (auto& socket : sockets)
        socket.connect({ asio::ip::make_address("127.0.0.1"), FServer->Port() });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t failedLines = LogCount("accept failed");
    const size_t acceptedShort = LogCount(" from 127.0.0.1");
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(failedLines, 1u);
    EXPECT_LT(acceptedShort, clients);
    // Once descriptors are free again every waiting connection is taken.
    EXPECT_TRUE(WaitLog(" from 127.0.0.1", clients, 5000));
    EXPECT_EQ(LogCount("failed accepts"), 1u);
    EXPECT_TRUE(Guest("Afterwards"));
}

TEST_F(Limits, AListAskedForAgainWhileTheAnswerIsQueuedIsNotQueuedTwice)
{
    // About 64 KiB a rooms list: two hundred of them pass the connection's own limit of 4 MiB.
    FServer->Reconfigure([](TServerConfig& c) {
        c.RateLimitBurst = 100000;
        c.RateLimitPerSecond = 100000;
        c.Rooms.clear();
        for (size_t i = 0; i < MaxListedRooms; ++i)
            c.Rooms.push_back({ "Room" + std::to_string(i), "", 20, 0, 0 });
    });
    auto client = Guest("Asker");
    client->Drain();
    constexpr size_t requests = 200;
    std::vector<uint8_t> burst;
    for (size_t i = 0; i < requests; ++i) {
        const auto frame = TTestClient::FrameBytes(csRoomsRequest, {}, {}, 46000.0 + double(i) * 1e-6);
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    client->SendRaw(burst);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t lists = 0;
    while (client->WaitFor(scRoomsList, 500))
        ++lists;
    int confirmed = 0;
    for (size_t i = 0; i < requests; ++i)
        confirmed += client->ConfirmCount(46000.0 + double(i) * 1e-6);
    EXPECT_EQ(confirmed, static_cast<int>(requests));
    EXPECT_GE(lists, 1u);
    EXPECT_LT(lists, requests);
    EXPECT_FALSE(client->WaitClosed(0));
    client->Send(csRoomsRequest);
    EXPECT_EQ(client->WaitRecord<TRoomsList>(scRoomsList)->Rooms.size(), MaxListedRooms);
}

TEST_F(Limits, TheClientHoldingMostOutputIsClosedWhenTheBudgetIsSpent)
{
    FServer->Reconfigure([](TServerConfig& c) {
        c.OutputBudgetMiB = 1;
        c.RateLimitBurst = 100000;
        c.RateLimitPerSecond = 100000;
    });
    auto hog = Guest("Hog");
    auto sender = Guest("Sender");
    hog->Drain();
    sender->Drain();
    // Notices carry no copy back to the sender: only the hog, which reads nothing, gathers output.
    const TChatPayload notice { "Sender", "Hog", std::string(1000, 'x') };
    // About 6 MB for the hog: more than the system takes into its socket buffers (the send buffer grows
    // to 4 MiB), so at least 1.9 MB stay queued, over the budget and below the connection's own limit.
    constexpr int lines = 6000;
    for (int i = 0; i < lines; ++i) {
        sender->SendRecord(csChat, { .RoomId = 0, .Param = mkPrivateNotice }, notice);
        if (i % 100 == 99)
            sender->Drain(0);
    }
    ASSERT_TRUE(WaitLog("(Hog) closed: ", 1, 15000));
    EXPECT_EQ(LogCount("bytes of frames not taken"), 1u);
    // Reading now, the hog finds what the system had taken, the server's text and the end (the read ends
    // there; a busy machine may keep the last text a while).
    const auto frames = hog->Drain(3000);
    EXPECT_LT(Count(frames, scChat), static_cast<size_t>(lines));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().Code(), scServerText);
    EXPECT_EQ(ReadRecord<TNoticeText>(frames.back())->Text,
        "Your connection is closed: it has not taken the frames sent to it");
    EXPECT_TRUE(hog->WaitClosed());
    // The sender goes on.
    sender->Send(csUsersRequest, { .RoomId = 0 });
    EXPECT_TRUE(sender->WaitFor(scUsersList));
    EXPECT_FALSE(sender->WaitClosed(0));
}

TEST_F(Limits, ARoomsListTooLongForOneFrameKeepsTheRoomsThatFitInOrder)
{
    FServer->Reconfigure([](TServerConfig& c) {
        c.Rooms.clear();
        for (size_t i = 0; i < MaxListedRooms + 9; ++i)
            c.Rooms.push_back({ "Room" + std::to_string(i), "", 20, 0, 0 });
    });
    auto client = Guest("Asker");
    for (int ask = 0; ask < 2; ++ask) {
        client->Send(csRoomsRequest);
        const auto list = client->WaitRecord<TRoomsList>(scRoomsList);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->Rooms.size(), MaxListedRooms);
        for (size_t i = 0; i < list->Rooms.size(); ++i)
            EXPECT_EQ(list->Rooms[i].Info.Name, "Room" + std::to_string(i));
    }
    EXPECT_EQ(LogCount("the rooms list was cut: 9 of " + std::to_string(MaxListedRooms + 9) + " rooms"), 1u);
}
