/*
 * Checks which command frames the client sends for its requests, and when it sends none. A test
 * first brings the session into a state with Connect, LogOn, EnterRoom or Deliver, then calls the
 * client's request methods, and last compares what Sync hands back, in sending order. The state
 * matters as much as the call: the same request gives a frame inside a round and nothing before
 * logon or in the lobby.
 */
#include "tests/engine/SessionFixture.h"

using namespace oru;
using namespace oru::test;

namespace {

class Builders : public SessionTest {
protected:
    // Puts the client in RoomA with round 17 running. The caption, retract and vote frames carry
    // that 17 as their value, so it must differ from the default 0 to prove anything.
    void InRound()
    {
        EnterRoom(RoomA);
        TRoomState state;
        state.Phase = gpPicture;
        state.RoundId = 17;
        Deliver(Frame(scRoomState, WriteRecord(state), RoomA));
    }

    // The code is streamed into the later checks because the header checks share these lines, and
    // a failure would not tell which frame it was about.
    static void ExpectHeader(const TOruCommand& f, uint8_t code, int32_t room, int32_t user, int32_t value,
        uint8_t param = 0, uint16_t payload = 0)
    {
        EXPECT_EQ(f.Code(), code);
        EXPECT_EQ(f.RoomId(), room) << int(code);
        EXPECT_EQ(f.UserId(), user) << int(code);
        EXPECT_EQ(f.Value(), value) << int(code);
        EXPECT_EQ(f.Param(), param) << int(code);
        EXPECT_EQ(f.PayloadLength(), payload) << int(code);
    }
};

TEST_F(Builders, FramesOfTheRoundAndTheRequests)
{
    InRound();
    Client.RequestRoomsList();
    Client.RequestUsers(RoomA);
    Client.RequestUserInfo("dora");
    Client.SendCaption("abcd", 1000);
    Client.RetractCaption();
    Client.SendVote(1);
    TProfileUpdate profile;
    profile.UserId = OwnId;
    profile.UserName = "bob";
    profile.Password = "secret";
    Client.SubmitProfile(profile);
    Client.LeaveRoom(-1);
    const auto f = Sync();
    ASSERT_EQ(f.size(), 8u);
    ExpectHeader(f[0], csRoomsRequest, 0, 0, 0);
    ExpectHeader(f[1], csUsersRequest, RoomA, 0, 0);
    ExpectHeader(f[2], csWhois, RoomA, 0, 0, 0, 129);
    EXPECT_EQ(ReadRecord<TRequestText>(f[2])->Text, "dora");
    // The payload is 46 fixed bytes plus the four characters of "abcd". The rate checked below is
    // the time divided by the length: 1000 / 4 = 250.
    ExpectHeader(f[3], csCaption, RoomA, OwnId, 17, 0, 46 + 4);
    const auto caption = ReadRecord<TCaptionRecord>(f[3]);
    EXPECT_EQ(caption->Rate, 250.0f);
    EXPECT_EQ(caption->RoundId, 17);
    EXPECT_EQ(caption->AuthorName, "bob");
    ExpectHeader(f[4], csRetractCaption, RoomA, OwnId, 17);
    ExpectHeader(f[5], csVote, RoomA, OwnId, 17, 1);
    ExpectHeader(f[6], csProfile, 0, OwnId, 0, 0, 466);
    EXPECT_EQ(*ReadRecord<TProfileUpdate>(f[6]), profile);
    ExpectHeader(f[7], csLeave, RoomA, 0, 0);
}

TEST_F(Builders, NothingWithoutLogonOrRoomOrForAWrongIndex)
{
    Connect();
    Client.RequestRoomsList();
    Client.RequestUsers(RoomA);
    Client.SendMessage(mkPublic, "hi", "", RoomA);
    Client.SubmitProfile(TProfileUpdate {});
    EXPECT_TRUE(Sync().empty()) << "not logged on";
    LogOn();
    Client.SendCaption("abcd", 1000);
    Client.RetractCaption();
    Client.SendVote(0);
    Client.LeaveRoom(-1);
    Client.JoinRoom(RoomA);
    EXPECT_TRUE(Sync().empty()) << "in no room, and no room is listed yet";
    Deliver(Frame(scRoomsList, WriteRecord(TwoRooms())));
    // The own user id joining room 0 puts the client in the lobby, which counts as a room it
    // cannot leave.
    Deliver(Frame(scUserJoined, {}, 0, OwnId));
    Client.LeaveRoom(-1);
    // Cut down to a byte, 256 would turn into a vote for index 0 and -1 into one for 255.
    Client.SendVote(256);
    Client.SendVote(-1);
    EXPECT_TRUE(Sync().empty()) << "the lobby is not left, and an index must fit its byte";
}

TEST_F(Builders, NotAgainWhileTheFirstIsStillQueued)
{
    InRound();
    // The reader holds back while stopped, so everything below waits in the queue together.
    Client.SetStopped(true);
    // Joining from inside RoomA takes two frames, csLeave and then csJoin. The repeated call adds
    // neither.
    Client.JoinRoom(RoomB);
    Client.JoinRoom(RoomB);
    Client.RequestUsers(RoomA);
    Client.RequestUsers(RoomA);
    Client.SendCaption("one", 10);
    Client.SendCaption("two", 10);
    Client.RetractCaption();
    Client.RetractCaption();
    Client.SendVote(0);
    Client.SendVote(1);
    Client.SetStopped(false);
    const auto f = Sync();
    std::vector<uint8_t> codes;
    for (const auto& frame : f)
        codes.push_back(frame.Code());
    EXPECT_EQ(codes,
        (std::vector<uint8_t> {
            csLeave, csJoin, csUsersRequest, csCaption, csRetractCaption, csVote, csVote }))
        << "votes are not held back";
}

} // namespace
