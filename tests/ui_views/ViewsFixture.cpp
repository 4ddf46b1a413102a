/*
 * Joins a real client, a loopback server and a sound engine on a silent output, so that view tests
 * run in one process without a display. The ViewsTest constructor brings up the QApplication, the
 * profile, the sounds and a logged-on client in that order, and the destructor takes the sounds
 * and the connection down again. Tests then feed server frames straight into Client.Dispatch
 * through the Deliver helpers, while SentFrames and SentBeforeBarrier look at what reached the
 * loopback server. Join sets FRoomId, which the helpers for users, state and captions put in their
 * frames, so a test joins a room before using them.
 */
#include "tests/ui_views/ViewsFixture.h"

#include "media/ZPackage.h"
#include "tests/support/TempFolder.h"

#include <httplib.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace oru::test {

namespace {
// Each test process works in its own folder: ctest runs the cases in parallel.
fs::path TestFolder()
{
    // Made on the first call and then shared by the cases that run in this process, so the profile
    // and the sound package of successive cases use the same paths.
    static const TTempFolder folder("oru_ui_views_tests_");
    return folder.Path();
}

// The null output plays one byte per millisecond.
std::vector<uint8_t> Clip(size_t ms)
{
    return std::vector<uint8_t>(ms, 0x55);
}

// The game's effects with their lengths in milliseconds.
const std::map<std::string, size_t> Effects { { "clock3.mp3", 1000 }, { "final_round.mp3", 800 },
    { "chfx1.mp3", 300 }, { "LookWhoMovesUpTheRanks.mp3", 2000 }, { "WeHaveATokenWinner.mp3", 1500 },
    { "gasp.mp3", 700 }, { "clap3.mp3", 900 }, { "boo2.mp3", 600 } };
} // namespace

TPictureServer::TPictureServer()
    : FHttp(std::make_unique<httplib::Server>())
{
}

TPictureServer::~TPictureServer()
{
    // Without Start there is no thread to join. Otherwise stop() has to come before join(), which
    // waits until listen_after_bind returns, and destroying a thread that is still joinable would
    // end the program.
    if (FThread.joinable()) {
        FHttp->stop();
        FThread.join();
    }
}

void TPictureServer::Serve(const std::string& path, std::string body, const std::string& contentType)
{
    // The handler runs for later requests, when the arguments of Serve are gone, so it holds the
    // body and the content type by value.
    FHttp->Get(path, [body = std::move(body), contentType](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, contentType);
    });
}

void TPictureServer::Start()
{
    // Bound here and not on the thread, so the port the system picked is known for FBase before
    // Start returns. Url gives just the bare path until then.
    const int port = FHttp->bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FHttp->listen_after_bind(); });
    FBase = "http://127.0.0.1:" + std::to_string(port);
}

namespace {
// The application object lives from the first test to the last and ends before the program's static
// objects, which Qt's own statics must outlive.
class TAppEnvironment : public ::testing::Environment {
public:
    // May run twice, from EndApp and from GoogleTest's own teardown; the second reset finds an
    // empty pointer and does nothing.
    void TearDown() override { FApp.reset(); }
    QApplication& App()
    {
        if (!FApp) {
            // Widget tests never need a display: without one (or this platform) Qt aborts.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            FApp = std::make_unique<QApplication>(FArgc, FArgv);
        }
        return *FApp;
    }

private:
    // QApplication keeps referring to argc and argv for its whole life, so both are members,
    // declared before FApp and therefore destroyed after it. The 15 characters of FName hold 14
    // letters and the closing null.
    int FArgc = 1;
    char FName[15] = "ui_views_tests";
    char* FArgv[2] = { FName, nullptr };
    std::unique_ptr<QApplication> FApp;
};

// Registered during static initialisation, before RUN_ALL_TESTS can start. GoogleTest takes
// ownership of the object, so it must not be deleted here.
TAppEnvironment* const AppEnvironment
    = static_cast<TAppEnvironment*>(::testing::AddGlobalTestEnvironment(new TAppEnvironment));
} // namespace

QApplication& App()
{
    return AppEnvironment->App();
}

void EndApp()
{
    AppEnvironment->TearDown();
}

ViewsTest::ViewsTest()
{
    // Must come first, as Qt allows no widget before the application object exists.
    App();
    Profile.StoreFolder = TestFolder().string() + "/";
    Profile.Load(ProfileFileName);

    // The output is set before InitSound, and the effects are packed into a file that Sounds then
    // opens by path.
    SetAudioOutput(&Output);
    InitSound(nullptr, true);
    TZPackageWriter writer;
    for (const auto& [name, ms] : Effects)
        writer.Add(name, Clip(ms));
    FPackagePath = (TestFolder() / "sfx_views.dat").string();
    writer.Save(FPackagePath, true, 0);
    Sounds.AddPackage(FPackagePath, false);

    Client.SetServerHost("127.0.0.1");
    Client.SetServerPort(Server.Port());
    Client.Connect();
    Client.Start();
    EXPECT_TRUE(Server.WaitForClient());
    TLogonReply reply;
    reply.UserId = OwnId;
    reply.UserName = OwnName;
    reply.RankAbbrev = "N";
    reply.RankName = "Newbie";
    bool replied = false;
    // Logon waits for its answer inside the call and runs OnWork meanwhile, so the reply is sent
    // from here. It goes out once, after the client's first frame has arrived, and tmMainTimer
    // then lets the client process it.
    Client.OnWork = [&](int, int) {
        if (!replied && !Server.Frames().empty()) {
            Server.SendFrame(TLoopbackServer::MakeFrame(scLogonReply, WriteRecord(reply), Clock().Now()));
            replied = true;
        }
        // The manual clock makes the wait's sleeps instant; give the reader real time to see the reply.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Client.tmMainTimer();
    };
    Client.Logon(OwnName, "secret", akMember);
    // The lambda refers to locals of this constructor and must not outlive it.
    Client.OnWork = nullptr;
    EXPECT_TRUE(Client.LoggedOn());
    // Drops the logon traffic, so that a test finds just the frames it caused itself.
    Server.Forget();
}

ViewsTest::~ViewsTest()
{
    // The sound engine goes before the sound system it plays through, and Output is detached
    // before this object's members are destroyed. The Sounds reference must not be used after this
    // line.
    SoundsOwner.reset();
    ShutdownSound();
    SetAudioOutput(nullptr);
    Client.Stop();
    Client.Disconnect();
}

void ViewsTest::Deliver(uint8_t code, const std::vector<uint8_t>& payload, int32_t roomId, int32_t userId,
    uint8_t param, int32_t value)
{
    Client.Dispatch(MakeFrame(code, { .RoomId = roomId, .UserId = userId, .Value = value, .Param = param },
        payload, Clock().Now()));
}

TListedRoom ViewsTest::Room(int32_t id, const std::string& name, int users, int maxUsers, uint8_t phase,
    uint8_t publicity, uint8_t cleanness)
{
    TListedRoom room;
    room.Info.RoomId = id;
    room.Info.Name = name;
    room.Info.Description = name + " room";
    room.Info.MaxUsers = maxUsers;
    room.Info.Publicity = publicity;
    room.Info.Cleanness = cleanness;
    room.State.Phase = phase;
    room.State.UserCount = users;
    return room;
}

TRoomUser ViewsTest::User(
    int32_t id, const std::string& name, int points, int tokens, int rank, uint8_t status)
{
    TRoomUser user;
    user.UserId = id;
    user.UserName = name;
    user.Points = points;
    user.Tokens = tokens;
    user.RankIndex = rank;
    // The abbreviation wraps around after six ranks while RankIndex keeps the given number: rank 7
    // shows the abbreviation at index 1. A negative rank has none.
    user.RankAbbrev = rank >= 0 ? RankLadder[static_cast<size_t>(rank % 6)].Abbrev : "";
    user.AccountKind = akMember;
    user.Status = status;
    return user;
}

void ViewsTest::DeliverRooms(const std::vector<TListedRoom>& rooms)
{
    TRoomsList list;
    list.Rooms = rooms;
    DeliverRecord(scRoomsList, list);
}

void ViewsTest::EnterRoom(const std::vector<TListedRoom>& rooms)
{
    // The list goes first so that the client knows the room when the join arrives. The vector must
    // not be empty, because front() is read next.
    DeliverRooms(rooms);
    Join(rooms.front().Info.RoomId);
}

void ViewsTest::Join(int32_t roomId)
{
    FRoomId = roomId;
    DeliverRecord(scUserJoined, User(OwnId, OwnName, 0), FRoomId, OwnId);
}

void ViewsTest::DeliverUsers(const std::vector<TRoomUser>& users)
{
    TUsersList list;
    list.Users = users;
    DeliverRecord(scUsersList, list, FRoomId);
}

void ViewsTest::DeliverState(const TRoomState& state)
{
    DeliverRecord(scRoomState, state, FRoomId);
}

void ViewsTest::DeliverCaptions(uint8_t code,
    const std::vector<std::pair<std::string, std::string>>& authorsAndTexts, const std::vector<int>& votes)
{
    TCaptionList list;
    for (size_t i = 0; i < authorsAndTexts.size(); ++i) {
        TCaptionRecord caption;
        // Authors get ids from 100 upwards, apart from OwnId. Two captions with votes {3} become
        // authors 100 and 101 with 3 and 0 votes.
        caption.AuthorId = static_cast<int32_t>(100 + i);
        caption.AuthorName = authorsAndTexts[i].first;
        caption.Text = authorsAndTexts[i].second;
        caption.Votes = i < votes.size() ? votes[i] : 0;
        list.Captions.push_back(caption);
    }
    DeliverRecord(code, list, FRoomId);
}

std::vector<TOruCommand> ViewsTest::SentFrames(uint8_t code, size_t count)
{
    std::vector<TOruCommand> found;
    // Polls for up to 200 times 10 ms, about two seconds of real time, since the manual clock does
    // not move by itself. On a timeout it returns what it has, so callers must check the size.
    for (int attempt = 0; attempt < 200; ++attempt) {
        found.clear();
        for (const TOruCommand& frame : Server.Frames()) {
            if (frame.Code() == code)
                found.push_back(frame);
        }
        if (found.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return found;
}

std::vector<TOruCommand> ViewsTest::SentBeforeBarrier(uint8_t code)
{
    // Frames arrive in the order they were sent, so once this request is seen, earlier ones are
    // there too. The scan below stops at the first rooms request on record, so none may be left
    // from before; call Server.Forget() between uses.
    Client.RequestRoomsList();
    SentFrames(csRoomsRequest);
    std::vector<TOruCommand> found;
    for (const TOruCommand& frame : Server.Frames()) {
        if (frame.Code() == csRoomsRequest)
            break;
        if (frame.Code() == code)
            found.push_back(frame);
    }
    return found;
}

void ViewsTest::AdvanceSoundClock(int64_t ms)
{
    // The time moves before Tick, so that Tick sees the new time.
    FakeClock.Advance(ms);
    Sounds.Tick();
}

} // namespace oru::test
