/*
 * Sends a running server damaged, repeated, oversized, too frequent and untruthful commands and
 * checks how it confirms, refuses or disconnects. Several tests seat two members: Alice sends, at
 * times raw bytes with a stamp chosen by the test, and Bob's received chat shows what took effect.
 * Limits are lowered through Reconfigure() before the affected clients connect, which keeps the
 * tests short.
 */
#include "tests/server/ServerFixture.h"

using namespace oru;
using namespace oru::test;

namespace {

class Robustness : public TServerFixture {
protected:
    // Alice and Bob in the lobby, their queues empty.
    void SeatTwo()
    {
        FAlice = Member("Alice");
        FBob = Member("Bob");
        FAlice->Drain();
        FBob->Drain();
    }
    // Builds the complete frame without sending it, so a test can send the same bytes twice or
    // match a confirm to a stamp it chose.
    std::vector<uint8_t> ChatBytes(const std::string& text, double stamp)
    {
        const auto payload = WriteRecord(TChatPayload { "Alice", "", text });
        return TTestClient::FrameBytes(csChat, { .RoomId = 0, .Param = mkPublic }, payload, stamp);
    }
    int ChatsAtBob()
    {
        int n = 0;
        for (const auto& frame : FBob->Drain(150))
            n += frame.Code() == scChat;
        return n;
    }

    std::unique_ptr<TTestClient> FAlice;
    std::unique_ptr<TTestClient> FBob;
};

} // namespace

TEST_F(Robustness, AResentFrameIsConfirmedAgainButAppliedOnce)
{
    SeatTwo();
    const auto bytes = ChatBytes("once", 46000.123);
    FAlice->SendRaw(bytes);
    FAlice->SendRaw(bytes);
    // This request follows both copies on the same connection, so its reply shows that both have
    // been read before the confirms are counted.
    FAlice->Send(csUsersRequest, { .RoomId = 0 });
    ASSERT_TRUE(FAlice->WaitFor(scUsersList));
    EXPECT_EQ(FAlice->ConfirmCount(46000.123), 2);
    EXPECT_EQ(ChatsAtBob(), 1);
}

TEST_F(Robustness, MalformedPayloadsAreDroppedAndTheConnectionGoesOn)
{
    SeatTwo();
    struct Case {
        const char* name;
        uint8_t code;
        std::vector<uint8_t> payload;
    };
    std::vector<uint8_t> chatLengthPastEnd = WriteRecord(TChatPayload { "Alice", "", "abc" });
    chatLengthPastEnd[42] = 0xFF; // the text length now points far past the payload
    const std::vector<Case> cases {
        { "short logon", csLogon, { 1, 5, 'A' } },
        { "empty chat", csChat, {} },
        { "chat length past the end", csChat, chatLengthPastEnd },
        { "short whois", csWhois, { 3, 'B' } },
        { "caption without text", csCaption, std::vector<uint8_t>(20, 0) },
        { "unknown code", 99, { 1, 2, 3 } },
    };
    for (const Case& c : cases) {
        // A confirm acknowledges receipt, not success: it is expected for payloads the server
        // cannot read too.
        const double stamp = FAlice->Send(c.code, { .RoomId = 0, .Param = mkPublic }, c.payload);
        EXPECT_TRUE(FAlice->WaitConfirm(stamp)) << c.name;
    }
    EXPECT_EQ(ChatsAtBob(), 0);
    FAlice->SendRecord(
        csChat, { .RoomId = 0, .Param = mkPublic }, TChatPayload { "Alice", "", "still here" });
    EXPECT_EQ(FBob->WaitChat(mkPublic)->Text, "still here");
}

TEST_F(Robustness, OversizedFramesAreRefusedAndSkipped)
{
    FServer->Reconfigure([](TServerConfig& c) { c.MaxFrameBytes = 1024; });
    SeatTwo();
    const double stamp = 46000.5;
    // The 2000-character text alone exceeds the limit of 1024. The frame is still confirmed, and
    // precisely its bytes must be skipped for the next, small chat to be read.
    FAlice->SendRaw(ChatBytes(std::string(2000, 'x'), stamp));
    EXPECT_TRUE(FAlice->WaitConfirm(stamp));
    EXPECT_EQ(FAlice->WaitServerText(), "Command refused: it is larger than 1024 bytes");
    FAlice->SendRecord(csChat, { .RoomId = 0, .Param = mkPublic }, TChatPayload { "Alice", "", "small" });
    const auto chat = FBob->WaitChat(mkPublic);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->Text, "small");
}

TEST_F(Robustness, AFloodingConnectionIsClosed)
{
    FServer->Reconfigure([](TServerConfig& c) {
        c.RateLimitBurst = 10;
        c.RateLimitPerSecond = 5;
    });
    auto client = Member("Alice");
    std::vector<uint8_t> burst;
    // Forty commands in one write go 30 beyond the burst of 10, which at 5 per second would take
    // six seconds to earn. Each has its own stamp, so none is a copy of another.
    for (int i = 0; i < 40; ++i) {
        const auto frame = TTestClient::FrameBytes(csRoomsRequest, {}, {}, 46000.0 + i * 1e-6);
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    client->SendRaw(burst);
    EXPECT_TRUE(client->WaitClosed());
    // The text was received before the close, so no further waiting is needed.
    EXPECT_EQ(client->WaitServerText(0), "Too many commands: the connection is closed");
    // Others are not affected.
    EXPECT_TRUE(Member("Bob"));
}

TEST_F(Robustness, ASilentConnectionIsClosedAfterTheIdleTimeOut)
{
    FServer->Reconfigure([](TServerConfig& c) { c.IdleTimeoutMs = 200; });
    auto client = Connect();
    EXPECT_TRUE(client->WaitClosed(3000));
}

TEST_F(Robustness, EveryReadWithFramesStartsTheIdleTimeAgain)
{
    FServer->Reconfigure([](TServerConfig& c) { c.IdleTimeoutMs = 300; });
    auto client = Connect();
    // Ten reads over a second, each sooner than the idle time after the one before.
    for (int i = 0; i < 10; ++i) {
        client->Send(csRoomsRequest);
        // Waiting 100 ms for a close that must not come also sets the pace: ten rounds pass the
        // 300 ms limit more than three times over, so a timer counted from the connect alone would
        // close the connection inside this loop.
        EXPECT_FALSE(client->WaitClosed(100));
    }
    EXPECT_TRUE(client->WaitClosed(3000));
}

TEST_F(Robustness, CommandsBeforeLogonAreRefused)
{
    auto client = Connect();
    client->Send(csJoin, { .RoomId = OpenRoom });
    EXPECT_EQ(client->WaitServerText(), "Log on first");
    EXPECT_FALSE(client->WaitFor(scUserJoined, 100));
}

TEST_F(Robustness, ALyingSenderCannotSpeakForAnotherUser)
{
    SeatTwo();
    auto carol = Member("Carol");
    carol->Drain();
    // Alice claims to be Carol in a private message to Bob, and in a fake "self" echo.
    for (const char* lie : { "Carol", "self" }) {
        // Both the name in the payload and the user id in the frame header are false; Bob must see
        // Alice in both places.
        FAlice->SendRecord(csChat, { .RoomId = 0, .UserId = carol->UserId(), .Param = mkPrivate },
            TChatPayload { lie, "Bob", "it was me" });
        const auto frame = FBob->WaitFor(scChat);
        ASSERT_TRUE(frame);
        const auto chat = ReadRecord<TChatPayload>(*frame);
        EXPECT_EQ(chat->Sender, "Alice") << lie;
        EXPECT_EQ(frame->UserId(), FAlice->UserId()) << lie;
    }
    EXPECT_FALSE(carol->WaitFor(scChat, 100));
}
