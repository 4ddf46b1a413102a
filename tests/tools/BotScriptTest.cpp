// Drives oru-bot --script through pipes against the loopback test server playing the fake game.
#include "tests/support/FakeGame.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

#include "tests/tools/BotProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace oru;
using namespace oru::test;

namespace {

// Gives a test a fake game behind a loopback server and a temporary store folder. The responder
// calls Game, so Game is declared before Server and outlives it. Store is built from StoreFolder
// and has to follow it for the same kind of reason.
class BotScript : public ::testing::Test {
protected:
    BotScript()
    {
        Server.SetResponder([this](const TOruCommand& frame) { return Game.Answer(frame); });
    }

    std::vector<std::string> Args(std::vector<std::string> account) const
    {
        std::vector<std::string> args { "--server", "127.0.0.1:" + std::to_string(Server.Port()), "--store",
            Store, "--script" };
        args.insert(args.end(), account.begin(), account.end());
        return args;
    }

    // The frames of the given code that the server has received, waiting until there are count.
    std::vector<TOruCommand> Received(uint8_t code, size_t count = 1)
    {
        // Rebuilt from the server's whole frame list at each attempt, so clearing it first keeps
        // frames from being counted twice. On a timeout the frames found so far are returned, and
        // callers therefore check the size before they index.
        std::vector<TOruCommand> found;
        Eventually(
            [&] {
                found.clear();
                for (const auto& f : Server.Frames())
                    if (f.Code() == code)
                        found.push_back(f);
                return found.size() >= count;
            },
            10000, Sleeping(2));
        return found;
    }

    TFakeGame Game;
    TLoopbackServer Server;
    TTempFolder StoreFolder { "oru-bot-test-" };
    std::string Store = StoreFolder.Path().string();
};

TEST_F(BotScript, SessionFromLogonToQuit)
{
    TBotProcess bot(Args({ "--user", "bob" }), "secret");
    // ReadUntil returns the whole line that holds the text, so the comparison covers each field
    // and the order of the fields.
    EXPECT_EQ(bot.ReadUntil("\"Logon\""),
        R"({"event":"Logon","userId":7,"userName":"bob","accountKind":1,"rankName":"Newbie","welcomeText":"Welcome!"})");
    const auto logon = Received(csLogon);
    ASSERT_EQ(logon.size(), 1u);
    EXPECT_EQ(*ReadRecord<TLogonRequest>(logon[0]), (TLogonRequest { akMember, "bob", "secret" }));
    // ReadUntil had already read past this line on its way to the logon, which is why it is looked
    // up in Lines.
    EXPECT_NE(std::find(bot.Lines.begin(), bot.Lines.end(), R"({"event":"Connected"})"), bot.Lines.end());

    // This first list has to be consumed here. Otherwise the later wait for a rooms list would
    // return it instead of the answer to the typed directive.
    EXPECT_NE(bot.ReadUntil("\"RoomsList\""), "") << "the list comes by itself after logon";
    bot.Write("!rooms");
    // Two requests in all: the one the bot sent by itself after logon and the one for !rooms.
    EXPECT_EQ(Received(csRoomsRequest, 2).size(), 2u);
    EXPECT_EQ(bot.ReadUntil("\"RoomsList\""),
        R"({"event":"RoomsList","rooms":[)"
        R"({"id":3,"name":"Main Hall","description":"About Main Hall","maxUsers":12,"publicity":0,"cleanness":1,"phase":0,"userCount":2},)"
        R"({"id":4,"name":"Quiet Corner","description":"About Quiet Corner","maxUsers":12,"publicity":0,"cleanness":1,"phase":0,"userCount":2}]})");

    bot.Write("!join 3");
    EXPECT_EQ(bot.ReadUntil("\"RoomJoined\""),
        R"({"event":"RoomJoined","room":3,"stamp":46000.25,"name":"Main Hall"})");
    EXPECT_EQ(bot.ReadUntil("\"UsersList\""),
        R"({"event":"UsersList","room":3,"stamp":46000.25,"users":[)"
        R"({"id":7,"name":"bob","tokens":0,"points":0,"rankIndex":0,"rankAbbrev":"N","accountKind":1,"status":0},)"
        R"({"id":20,"name":"carl","tokens":0,"points":0,"rankIndex":0,"rankAbbrev":"N","accountKind":1,"status":0}]})");

    // An arrival, a change and a departure print what changed, not the whole list again.
    Server.SendFrame(
        Frame(scUserJoined, WriteRecord(TRoomUser { 30, "dora", 5, 2, 1, "R", akMember, 0 }), RoomA, 30));
    EXPECT_EQ(bot.ReadUntil("\"UserChanged\""),
        R"({"event":"UserChanged","room":3,"stamp":46000.25,"users":[)"
        R"({"id":30,"name":"dora","tokens":5,"points":2,"rankIndex":1,"rankAbbrev":"R","accountKind":1,"status":0}],"left":[]})");
    Server.SendFrame(
        Frame(scUserStatus, WriteRecord(TRoomUser { 20, "carl", 0, 0, 0, "N", akMember, 1 }), RoomA, 20));
    EXPECT_EQ(bot.ReadUntil("\"UserChanged\""),
        R"({"event":"UserChanged","room":3,"stamp":46000.25,"users":[)"
        R"({"id":20,"name":"carl","tokens":0,"points":0,"rankIndex":0,"rankAbbrev":"N","accountKind":1,"status":1}],"left":[]})");
    // The frame has no payload. The user who left is named by the id in its header, 20 for carl
    // and 30 for dora below.
    Server.SendFrame(Frame(scUserLeft, {}, RoomA, 20));
    EXPECT_EQ(bot.ReadUntil("\"UserChanged\""),
        R"({"event":"UserChanged","room":3,"stamp":46000.25,"users":[],"left":[20]})");
    Server.SendFrame(Frame(scUserLeft, {}, RoomA, 30));
    EXPECT_EQ(bot.ReadUntil("\"UserChanged\""),
        R"({"event":"UserChanged","room":3,"stamp":46000.25,"users":[],"left":[30]})");

    // Chat both ways; texts travel as Windows-1252 and print as UTF-8.
    bot.Write("caf\u00E9 au lait");
    // The typed é is two bytes in UTF-8 and has to arrive as the single byte E9. In the other
    // direction byte 80 has to print as the euro sign, U+20AC.
    auto chat = Received(csChat);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].Param(), mkPublic);
    EXPECT_EQ(chat[0].RoomId(), RoomA);
    EXPECT_EQ(*ReadRecord<TChatPayload>(chat[0]), (TChatPayload { "bob", "", "caf\xE9 au lait" }));
    Server.SendFrame(
        Frame(scChat, WriteRecord(TChatPayload { "dora", "", "na\xEFve \x80" }), RoomA, 30, mkPublic));
    EXPECT_EQ(bot.ReadUntil("\"Message\""),
        "{\"event\":\"Message\",\"kind\":1,\"text\":\"na\u00EFve \u20AC\",\"sender\":\"dora\",\"room\":3,"
        "\"display\":\"<dora> na\u00EFve \u20AC\"}");

    bot.Write("/msg ann see you later");
    // Received returns the earlier chat frames as well, so the wait is for two and the new one is
    // at index 1.
    chat = Received(csChat, 2);
    ASSERT_EQ(chat.size(), 2u);
    EXPECT_EQ(chat[1].Param(), mkPrivate);
    EXPECT_EQ(*ReadRecord<TChatPayload>(chat[1]), (TChatPayload { "bob", "ann", "see you later" }));

    // An ignored sender's private line is answered with the kind-3 notice and never printed.
    bot.Write("/ignore Carl");
    // The name is typed as Carl, reported as carl and then used by the sender as CARL, so the test
    // also requires that ignoring does not depend on case.
    EXPECT_EQ(bot.ReadUntil("\"Message\""),
        R"({"event":"Message","kind":6,"text":"User carl is ignored.","sender":"parser","room":3,"display":"User carl is ignored."})");
    Server.SendFrame(
        Frame(scChat, WriteRecord(TChatPayload { "CARL", "bob", "let me in" }), RoomA, 20, mkPrivate));
    chat = Received(csChat, 3);
    ASSERT_EQ(chat.size(), 3u);
    EXPECT_EQ(chat[2].Param(), mkPrivateNotice);
    EXPECT_EQ(chat[2].RoomId(), RoomA);
    EXPECT_EQ(*ReadRecord<TChatPayload>(chat[2]),
        (TChatPayload { "bob", "CARL", "User bob choose to ignore you" }));
    Server.SendFrame(
        Frame(scChat, WriteRecord(TChatPayload { "dora", "bob", "psst" }), RoomA, 30, mkPrivate));
    // ReadUntil stops at the first message line. Had the ignored text been printed, it would be
    // returned here in place of dora's line and the comparison would fail.
    EXPECT_EQ(bot.ReadUntil("\"Message\""),
        R"({"event":"Message","kind":2,"text":"psst","sender":"dora","room":-1,"display":"*MSG* from <dora> psst"})")
        << "the ignored line printed nothing before this one";

    // A round: the picture phase, a caption, the voting phase, a vote.
    TRoomState state;
    state.Phase = gpPicture;
    state.RoundId = 17;
    state.TimeLeft = 60000;
    state.PictureUrl = "http://127.0.0.1/p.jpg";
    Server.SendFrame(Frame(scRoomState, WriteRecord(state), RoomA));
    EXPECT_EQ(bot.ReadUntil("\"RoomState\""),
        R"({"event":"RoomState","room":3,"stamp":46000.25,"phase":2,"roundId":17,"roundIndex":0,"newGame":false,)"
        R"("timeLeft":60000,"pictureUrl":"http://127.0.0.1/p.jpg","finalRoundText":""})");
    bot.Write("!caption Nailed it");
    const auto caption = Received(csCaption);
    ASSERT_EQ(caption.size(), 1u);
    EXPECT_EQ(caption[0].RoomId(), RoomA);
    EXPECT_EQ(caption[0].UserId(), OwnId);
    // The frame's value carries the round id from the state sent above, which ties the caption to
    // that round.
    EXPECT_EQ(caption[0].Value(), 17);
    // "Nailed it" takes 9 bytes, one for each character, and the other 46 belong to the rest of
    // the record.
    EXPECT_EQ(caption[0].PayloadLength(), 46u + 9u);
    const auto record = ReadRecord<TCaptionRecord>(caption[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Reserved, 0);
    EXPECT_EQ(record->RoundId, 17);
    EXPECT_EQ(record->AuthorId, OwnId);
    EXPECT_EQ(record->AuthorName, "bob");
    EXPECT_EQ(record->Votes, 0);
    EXPECT_EQ(record->Text, "Nailed it");
    // The time taken differs from run to run, so the rate is checked by its form. It must be a
    // finite number that is not negative, and times 9 it must come out whole: 900 ms over 9
    // characters is 100, and 100 * 9 leaves no fraction.
    EXPECT_TRUE(std::isfinite(record->Rate) && record->Rate >= 0) << record->Rate;
    EXPECT_EQ(std::fmod(record->Rate * 9.0f, 1.0f), 0.0f) << "whole milliseconds over 9 characters";
    Server.SendFrame(Frame(scCaptionAccepted, {}, RoomA, 0, 0, 17));
    EXPECT_EQ(bot.ReadUntil("\"CaptionAccepted\""), R"({"event":"CaptionAccepted","room":3,"value":17})");

    // The same state is sent again with another phase, so the round id stays 17 and the vote below
    // can be matched to it.
    state.Phase = gpVoting;
    Server.SendFrame(Frame(scRoomState, WriteRecord(state), RoomA));
    // The position in this list is the index a vote uses: 0 is ann's caption and 1 is bob's own.
    TCaptionList list;
    for (auto [author, text] :
        { std::pair { "ann", "Suddenly, silence" }, std::pair { "bob", "Nailed it" } }) {
        TCaptionRecord c;
        c.RoundId = 17;
        c.AuthorName = author;
        c.Text = text;
        list.Captions.push_back(c);
    }
    Server.SendFrame(Frame(scVotingCaptions, WriteRecord(list), RoomA));
    EXPECT_EQ(bot.ReadUntil("\"VotingCaptions\""),
        R"({"event":"VotingCaptions","room":3,"stamp":46000.25,"captions":[)"
        R"({"author":"ann","text":"Suddenly, silence","votes":0},{"author":"bob","text":"Nailed it","votes":0}]})");
    bot.Write("!vote 0");
    // A vote has no payload: the caption's index is in the parameter and the round id in the
    // value.
    const auto vote = Received(csVote);
    ASSERT_EQ(vote.size(), 1u);
    EXPECT_EQ(vote[0].Param(), 0);
    EXPECT_EQ(vote[0].RoomId(), RoomA);
    EXPECT_EQ(vote[0].UserId(), OwnId);
    EXPECT_EQ(vote[0].Value(), 17);
    EXPECT_EQ(vote[0].PayloadLength(), 0u);
    Server.SendFrame(Frame(scVoteAccepted, {}, RoomA, 0, 0, 17));
    EXPECT_EQ(bot.ReadUntil("\"VoteResult\""),
        R"({"event":"VoteResult","room":3,"accepted":true,"index":0,"value":17})");

    // A bad directive prints an error and leaves the bot running, since !quit still has to work
    // after it.
    bot.Write("!bogus");
    EXPECT_EQ(bot.ReadUntil("\"Error\""),
        R"({"event":"Error","text":"Unknown directive or bad argument: !bogus"})");
    bot.Write("!quit");
    // Waiting for the exit first means the bot can send nothing more, so the logout can be checked
    // as its last frame.
    EXPECT_EQ(bot.Wait(), 0);
    EXPECT_EQ(Received(csLogout).size(), 1u);
    EXPECT_EQ(Server.Frames().back().Code(), csLogout);
}

TEST_F(BotScript, FailedLogonPrintsErrorAndExitsWithOne)
{
    // Here the password comes from the command line, and no environment variable is set for the
    // bot.
    TBotProcess bot(Args({ "--user", "refused", "--password", "x" }));
    EXPECT_EQ(bot.ReadUntil("\"Error\""), R"({"event":"Error","text":"Wrong password"})");
    EXPECT_EQ(bot.Wait(), 1);
}

TEST_F(BotScript, AConnectionTheServerEndsSaysWhy)
{
    // The same ending is checked in both output forms, JSON with --script and plain text without
    // it. The arguments are written out below because Args puts --script in every list.
    struct {
        bool script;
        const char* line;
    } const cases[] = {
        { true, R"({"event":"Disconnected","reason":"You have been kicked off the server"})" },
        { false, "*** disconnected: You have been kicked off the server" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args { "--server", "127.0.0.1:" + std::to_string(Server.Port()), "--store",
            Store, "--guest", "gus" };
        if (c.script)
            args.push_back("--script");
        TBotProcess bot(args);
        // The first line of the session shows that the bot is running before the server ends the
        // connection.
        bot.ReadUntil(c.script ? "\"Logon\"" : "***");
        ASSERT_TRUE(Server.WaitForClient());
        // The reason is sent as a server text before the connection closes, and the bot has to
        // repeat it in its own line about the end.
        Server.SendFrame(TLoopbackServer::MakeFrame(
            scServerText, WriteRecord(TNoticeText { "You have been kicked off the server" })));
        Server.Close();
        // Without its first letter the word matches both "Disconnected" and "disconnected".
        EXPECT_EQ(bot.ReadUntil("isconnected"), c.line);
        EXPECT_EQ(bot.Wait(), 1);
    }
}

TEST_F(BotScript, EndOfInputLogsOutAndKeepsTheListsInTheStore)
{
    TBotProcess bot(Args({ "--guest", "gus" }));
    bot.ReadUntil("\"Logon\"");
    EXPECT_EQ(ReadRecord<TLogonRequest>(Received(csLogon)[0])->AccountKind, akGuest);
    bot.Write("/buddy ann");
    // Waiting for the reply to /buddy makes sure the command was handled before the input ends.
    EXPECT_NE(bot.ReadUntil("freeloading"), "");
    // The end of input takes the place of !quit and has to give the same logout and exit status 0.
    bot.CloseInput();
    EXPECT_EQ(bot.Wait(), 0);
    EXPECT_EQ(Received(csLogout).size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(Store + "/oru.ini")) << "the bot keeps its settings in --store";
}

TEST_F(BotScript, FindsTheServerThroughTheAddressList)
{
    httplib::Server http;
    // The list that the address server hands out: the loopback server's address on the first line
    // and a version entry on the second.
    const std::string list = "127.0.0.1:" + std::to_string(Server.Port()) + "\r\nclient_ver=1.5\r\n";
    http.Get("/hostsa.txt",
        [&](const httplib::Request&, httplib::Response& res) { res.set_content(list, "text/plain"); });
    // Binding before the thread starts gives the port that the bot's address needs.
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { http.listen_after_bind(); });
    {
        TBotProcess bot({ "--address-list", "http://127.0.0.1:" + std::to_string(port) + "/hostsa.txt",
            "--store", Store, "--guest", "gus", "--script" });
        EXPECT_NE(bot.ReadUntil("\"Logon\""), "");
        bot.Write("!quit");
        EXPECT_EQ(bot.Wait(), 0);
    }
    // listen_after_bind returns after stop, so joining first would wait forever. The block above
    // has already ended the bot by now.
    http.stop();
    serving.join();
}

TEST_F(BotScript, UnreachableAddressListIsAFailedConnection)
{
    // The test counts on nothing listening on port 1 of this machine, so fetching the list fails
    // before any game server is known.
    TBotProcess bot({ "--address-list", "http://127.0.0.1:1/hostsa.txt", "--store", Store, "--guest", "gus",
        "--script" });
    // Just the beginning of the text is compared, so what follows it in the line may vary.
    EXPECT_NE(bot.ReadUntil("{\"event\":\"Error\",\"text\":\"Could not connect to server: Error during "
                            "reception server hostname"),
        "");
    EXPECT_EQ(bot.Wait(), 1);
}

} // namespace
