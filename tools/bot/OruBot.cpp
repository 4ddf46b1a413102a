/*
 * Runs the game client as a command-line bot. Run prepares the store folder and profile, wires the
 * events, logs on, and then loops over input, Tick and PlayStep until FQuit or FLost is set. Tick
 * drives the client's main timer, and the client's callbacks report through Emit and Say and keep
 * the state that the other methods use. Input lines become directives or go to the client's own
 * parser, while PlayStep schedules captions and votes by due times instead of waiting for them.
 * Finish logs out and disconnects at the end.
 */
#include "tools/bot/OruBot.h"

#include "base/Clock.h"
#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "engine/OruMessage.h"
#include "platform/StoreFolder.h"
#include "profile/IniFile.h"
#include "profile/UserProfile.h"
#include "protocol/Codes.h"
#include "protocol/Cp1252.h"
#include "tools/bot/JsonLine.h"

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

namespace oru {

namespace {

// Least time in milliseconds between two runs of the client's main timer, and the longest wait for
// input in Run.
constexpr int64_t TickMs = 61;

// PlayStep picks one by random index. The size must match the number of texts, since a missing
// entry would be a null pointer. They are sent without conversion, so they have to be plain ASCII
// or Windows-1252.
const std::array<const char*, 16> Captions { "When the coffee finally kicks in",
    "Nobody told me about the dress code", "This is fine.", "Me, five minutes before the deadline",
    "Plot twist: it was Tuesday all along", "I came for the snacks", "Waiting for the weekend like",
    "Just another Monday", "Act natural, they're watching", "Trust me, I have a plan",
    "It looked bigger in the catalogue", "Who left the door open?", "One more round and then bed",
    "I can explain everything", "Suddenly, silence", "Nailed it" };

std::string RoomsJson(const TOruClient& c)
{
    std::string out = "[";
    for (int i = 0; i < c.RoomCount(); ++i) {
        const TOruClientRoom& r = c.Rooms(i);
        if (i > 0)
            out += ',';
        // The empty event name leaves out the "event" member, which makes this a nested object.
        out += TJsonLine("")
                   .Int("id", r.RoomId())
                   .Text("name", r.Name())
                   .Text("description", r.Description())
                   .Int("maxUsers", r.MaxUsers())
                   .Int("publicity", r.Publicity())
                   .Int("cleanness", r.Cleanness())
                   .Int("phase", r.Phase())
                   .Int("userCount", r.UserCount())
                   .Object();
    }
    return out + "]";
}

std::string UserJson(const TRoomUser& u)
{
    return TJsonLine("")
        .Int("id", u.UserId)
        .Text("name", u.UserName)
        .Int("tokens", u.Tokens)
        .Int("points", u.Points)
        .Int("rankIndex", u.RankIndex)
        .Text("rankAbbrev", u.RankAbbrev)
        .Int("accountKind", u.AccountKind)
        .Int("status", u.Status)
        .Object();
}

std::string UsersJson(const TOruClientRoom& r)
{
    std::string out = "[";
    for (int i = 0; i < r.UserCount(); ++i) {
        if (i > 0)
            out += ',';
        out += UserJson(r.Users(i));
    }
    return out + "]";
}

std::string CaptionsJson(const TOruClientRoom& r)
{
    std::string out = "[";
    for (int i = 0; i < r.CaptionCount(); ++i) {
        const TOruCaption& cap = r.Captions(i);
        if (i > 0)
            out += ',';
        out += TJsonLine("")
                   .Text("author", cap.Author())
                   .Text("text", cap.Text())
                   .Int("votes", cap.Votes())
                   .Object();
    }
    return out + "]";
}

bool ParseInt(const std::string& text, int32_t& out)
{
    try {
        size_t used = 0;
        const long v = std::stol(text, &used);
        // The whole text must be the number, so "12x" fails. The range check matters where long
        // has 64 bits. On failure out keeps its old value.
        if (used != text.size() || v < INT32_MIN || v > INT32_MAX)
            return false;
        out = static_cast<int32_t>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TOruBot::TOruBot(TBotOptions options, std::ostream& out, std::ostream& err)
    : FOptions(std::move(options))
    , FOut(out)
    , FErr(err)
    , FClient(std::make_unique<TOruClient>())
    , FRandom(std::random_device {}())
{
}

TOruBot::~TOruBot()
{
    // The engine stores the lists as it goes, so the profile outlives it.
    FClient.reset();
    UserProfile.reset();
    // Set just when Run made the folder itself, so a store the user named is kept. The error code
    // version is used because a destructor must not throw, and it comes last so that nothing above
    // still needs the folder.
    if (!FTempStore.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(FTempStore, ec);
    }
}

// Emit prints in script mode and Say in the other, so a callback can call both and one line comes
// out. endl flushes, which lets a program reading a pipe see the event at once.
void TOruBot::Emit(const TJsonLine& line)
{
    if (FOptions.Script)
        FOut << line.Object() << std::endl;
}

void TOruBot::Say(const std::string& cp1252)
{
    if (!FOptions.Script)
        FOut << Cp1252ToUtf8(cp1252) << std::endl;
}

// Script mode reports errors on the same stream as the events, so their order is kept; otherwise
// they go to the error stream. Both ways take the text as Windows-1252.
void TOruBot::Fail(const std::string& text)
{
    if (FOptions.Script)
        FOut << TJsonLine("Error").Text("text", text).Object() << std::endl;
    else
        FErr << "oru-bot: " << Cp1252ToUtf8(text) << std::endl;
}

// Has to run before ConnectAndLogon, because OnWork is what keeps the timer going while Logon
// waits. The lambdas refer to this bot and to *FClient, so neither may be replaced while they are
// set.
void TOruBot::WireEvents()
{
    TOruClient& c = *FClient;
    c.OnConnected = [this] { Emit(TJsonLine("Connected")); };
    c.OnDisconnected = [this, &c] {
        // Why the server's side ended it; an end the bot chose has no reason.
        const std::string& reason = c.DisconnectReason();
        TJsonLine line("Disconnected");
        if (reason.empty())
            line.Null("reason");
        else
            line.Text("reason", reason);
        Emit(line);
        Say(reason.empty() ? std::string("*** disconnected") : "*** disconnected: " + reason);
        // Ends the loop in Run, makes its result 1 and tells Finish not to log out.
        FLost = true;
    };
    c.SetAutoReconnect(FOptions.Reconnect);
    c.OnReconnecting = [this](int tryNumber, int64_t delayMs) {
        Emit(TJsonLine("Reconnecting").Int("try", tryNumber).Int("delayMs", delayMs));
        // Whole seconds are enough for a person, so 2500 ms reads as 2 s; the event above keeps
        // the milliseconds.
        Say("*** reconnecting in " + std::to_string(delayMs / 1000) + " s (try " + std::to_string(tryNumber)
            + " of " + std::to_string(ReconnectTries) + ")");
    };
    c.OnReconnected = [this] {
        Emit(TJsonLine("Reconnected"));
        Say("*** reconnected");
    };
    c.OnLogon = [this, &c] {
        Emit(TJsonLine("Logon")
                 .Int("userId", c.MyUserId())
                 .Text("userName", c.UserName())
                 .Int("accountKind", c.AccountKind())
                 .Text("rankName", c.MyRankName())
                 .Text("welcomeText", c.WelcomeText()));
        Say("*** logged on as " + c.UserName() + (c.WelcomeText().empty() ? "" : ": " + c.WelcomeText()));
    };
    c.OnRoomsList = [this, &c] {
        Emit(TJsonLine("RoomsList").Raw("rooms", RoomsJson(c)));
        // Runs for each list, but FJoinWanted lets it join just once.
        JoinWantedRoom();
    };
    c.OnRoomJoined = [this, &c](int32_t room, double stamp) {
        const TOruClientRoom* r = c.CurrentRoom();
        Emit(TJsonLine("RoomJoined")
                 .Int("room", room)
                 .Number("stamp", stamp)
                 .Text("name", r ? r->Name() : ""));
        Say("*** joined " + (r ? r->Name() : std::to_string(room)));
        // The users of the previous room must not be compared with those of the new one. The
        // answer to RequestUsers fills the map again.
        FPrintedUsers.clear();
        c.RequestUsers(room);
    };
    c.OnRoomLeft = [this](int32_t room, double stamp) {
        FPrintedUsers.clear();
        Emit(TJsonLine("RoomLeft").Int("room", room).Number("stamp", stamp));
        // Drops a caption or vote still waiting for its time, so it is not sent into another room.
        FCaptionDue = FVoteDue = -1;
    };
    c.OnUsersList = [this, &c](int32_t room, double stamp) {
        TJsonLine line("UsersList");
        line.Int("room", room).Number("stamp", stamp);
        // The list printed here becomes the baseline from which EmitUserChanged works out later
        // differences.
        FPrintedUsers.clear();
        if (const TOruClientRoom* r = c.CurrentRoom()) {
            line.Raw("users", UsersJson(*r));
            for (int i = 0; i < r->UserCount(); ++i)
                FPrintedUsers[r->Users(i).UserId] = r->Users(i);
        }
        Emit(line);
    };
    c.OnUserChanged = [this](int32_t room, double stamp) { EmitUserChanged(room, stamp); };
    c.OnMessage = [this](uint8_t kind, TOruMessage* message, const std::string& text,
                      const std::string& sender, int32_t room) {
        TJsonLine line("Message");
        line.Int("kind", kind).Text("text", text).Text("sender", sender).Int("room", room);
        // Some messages come without a message object; then "display" is null and the plain text
        // is shown instead.
        if (message)
            line.Text("display", message->DisplayText());
        else
            line.Null("display");
        Emit(line);
        Say(message ? message->DisplayText() : text);
    };
    c.OnRoomState = [this, &c](int32_t room, double stamp) {
        const TOruClientRoom* r = c.CurrentRoom();
        if (r == nullptr)
            return;
        // Keeps the time of the first picture state, so that further states in the same phase do
        // not restart it. The typing times for captions are measured from here, and -1 means that
        // no picture phase is running.
        if (r->Phase() == gpPicture && FPictureStartedAt < 0)
            FPictureStartedAt = Clock().MonotonicMs();
        else if (r->Phase() != gpPicture)
            FPictureStartedAt = -1;
        Emit(TJsonLine("RoomState")
                 .Int("room", room)
                 .Number("stamp", stamp)
                 .Int("phase", r->Phase())
                 .Int("roundId", r->RoundId())
                 .Int("roundIndex", r->RoundIndex())
                 .Bool("newGame", r->NewGame())
                 .Int("timeLeft", r->TimeLeft())
                 .Text("pictureUrl", r->PictureUrl())
                 .Text("finalRoundText", r->FinalRoundText()));
    };
    c.OnCaptionAccepted = [this](int32_t room, int32_t, int32_t value) {
        Emit(TJsonLine("CaptionAccepted").Int("room", room).Int("value", value));
    };
    c.OnCaptionRetracted = [this](int32_t room, int32_t value) {
        Emit(TJsonLine("CaptionRetracted").Int("room", room).Int("value", value));
    };
    c.OnVoteResult = [this](int32_t room, int accepted, int index, int32_t value) {
        Emit(TJsonLine("VoteResult")
                 .Int("room", room)
                 .Bool("accepted", accepted != 0)
                 .Int("index", index)
                 .Int("value", value));
    };
    // Makes one handler for both caption events, which differ just in their name. The name is kept
    // as a pointer, so it has to be a string literal or live as long.
    auto captionsEvent = [this, &c](const char* name) {
        return [this, &c, name](int32_t room, double stamp) {
            TJsonLine line(name);
            line.Int("room", room).Number("stamp", stamp);
            if (const TOruClientRoom* r = c.CurrentRoom())
                line.Raw("captions", CaptionsJson(*r));
            Emit(line);
        };
    };
    c.OnVotingCaptions = captionsEvent("VotingCaptions");
    c.OnResultCaptions = captionsEvent("ResultCaptions");
    c.OnRoundWinner = [this, &c](int32_t room, double stamp) {
        const TOruClientRoom* r = c.CurrentRoom();
        if (r == nullptr)
            return;
        Emit(TJsonLine("RoundWinner")
                 .Int("room", room)
                 .Number("stamp", stamp)
                 .Text("winnerName", r->WinnerName())
                 .Text("winnerCaption", r->WinnerCaption())
                 .Bool("winnerVoted", r->WinnerVoted())
                 .Bool("gameWon", r->GameWon())
                 .Text("gameWinnerName", r->GameWinnerName())
                 .Bool("rankUp", r->RankUp()));
        Say("*** round winner: " + r->WinnerName() + " with \"" + r->WinnerCaption() + "\"");
    };
    c.OnUserInfo = [this](const TFullUserRecord& u) {
        Emit(TJsonLine("UserInfo")
                 .Int("userId", u.UserId)
                 .Text("userName", u.UserName)
                 .Int("accountKind", u.AccountKind)
                 .Text("fullName", u.FullName)
                 .Text("contactInfo", u.ContactInfo)
                 .Text("about", u.About)
                 .Text("photoUrl", u.PhotoUrl)
                 .Int("tokens", u.Tokens)
                 .Int("points", u.Points)
                 .Int("rankIndex", u.RankIndex)
                 .Text("rankAbbrev", u.RankAbbrev)
                 .Text("rankName", u.RankName)
                 .Bool("online", u.Online != 0)
                 .Int("captionsSent", u.CaptionsSent)
                 .Int("captionsWon", u.CaptionsWon));
    };
    c.OnProfileSaved = [this] { Emit(TJsonLine("ProfileSaved")); };
    c.OnChatCleared = [this] { Emit(TJsonLine("ChatCleared")); };
    c.OnExit = [this] {
        Emit(TJsonLine("Exit"));
        // Ends the loop as a normal quit, with result 0, unlike a lost connection.
        FQuit = true;
    };
    // The client calls this during its own waits, so frames are still processed while Run's loop
    // stands still.
    c.OnWork = [this](int, int64_t) { Tick(); };
}

void TOruBot::Tick()
{
    const int64_t now = Clock().MonotonicMs();
    // Called from the loop and from OnWork, possibly much more often than the timer should run.
    // After a tick at 1000 the next one comes at 1061 or later, and missed ticks are not made up.
    if (now < FNextTick)
        return;
    // Set before the timer runs, so a nested call through OnWork returns at once while the
    // interval lasts.
    FNextTick = now + TickMs;
    if (FClient->MainTimerEnabled())
        FClient->tmMainTimer();
}

bool TOruBot::ConnectAndLogon()
{
    TOruClient& c = *FClient;
    try {
        // A host given with --server is used directly; otherwise the client finds one through the
        // address list.
        if (FOptions.ServerHost.empty()) {
            // The engine reads the list's address from the environment, where a development or test
            // setup may override the build's.
            if (!FOptions.AddressList.empty())
                setenv("ORU_ADDRESS_LIST_URL", FOptions.AddressList.c_str(), 1);
            if (!c.ResolveServerAddress() || c.ServerHost().empty())
                throw std::runtime_error("the server-address list names no server");
        } else {
            c.SetServerHost(FOptions.ServerHost);
            c.SetServerPort(FOptions.ServerPort);
        }
        c.Connect("");
        c.Start();
    } catch (const std::exception& e) {
        Fail(std::string("Could not connect to server: ") + e.what());
        return false;
    }
    // A block of its own, so a refused logon is not reported as a failure to connect.
    try {
        c.Logon(FOptions.User, FOptions.Password, FOptions.Guest ? akGuest : akMember);
    } catch (const std::exception& e) {
        Fail(e.what());
        return false;
    }
    // Logon can also return without throwing and without success, so the state is checked as well.
    if (!c.LoggedOn()) {
        Fail("Not connected to the server");
        return false;
    }
    // The list lets "/join NAME" find its room, as the lobby's list does in the client.
    FJoinWanted = !FOptions.Room.empty() || FOptions.Play;
    // FJoinWanted has to be set by now, because the join happens when the answer reaches
    // OnRoomsList.
    c.RequestRoomsList();
    return true;
}

// Prints the differences from the users printed last. If 3 and 5 were printed and the room now
// holds a changed 3 and a new 8, "users" has 3 and 8 and "left" has 5.
void TOruBot::EmitUserChanged(int32_t room, double stamp)
{
    TJsonLine line("UserChanged");
    line.Int("room", room).Number("stamp", stamp);
    std::string users = "[";
    std::string left = "[";
    if (const TOruClientRoom* r = FClient->CurrentRoom()) {
        std::map<int32_t, TRoomUser> now;
        for (int i = 0; i < r->UserCount(); ++i)
            now[r->Users(i).UserId] = r->Users(i);
        for (const auto& [id, user] : now) {
            const auto printed = FPrintedUsers.find(id);
            // Compares the whole record, so a change of points or status alone is enough to print
            // the user again.
            if (printed != FPrintedUsers.end() && printed->second == user)
                continue;
            // The string starts with "[", so a length above 1 means that an entry is already
            // there.
            if (users.size() > 1)
                users += ',';
            users += UserJson(user);
        }
        for (const auto& [id, user] : FPrintedUsers) {
            if (now.contains(id))
                continue;
            if (left.size() > 1)
                left += ',';
            left += std::to_string(id);
        }
        // The current users become the baseline for the next call. Without a current room the old
        // baseline stays and both lists are printed empty.
        FPrintedUsers = std::move(now);
    }
    Emit(line.Raw("users", users + "]").Raw("left", left + "]"));
}

void TOruBot::JoinWantedRoom()
{
    const TOruClientRoom* current = FClient->CurrentRoom();
    // Once in a room other than the lobby there is nothing to do. The wish stays set in that case,
    // so a later list can still fulfil it.
    if (!FJoinWanted || (current != nullptr && !current->IsLobby()))
        return;
    TOruClient& c = *FClient;
    // Cleared before the search, so a room that is not found is reported once and not again with
    // every list.
    FJoinWanted = false;
    int32_t id = -1, number = 0;
    // Room names in the client are Windows-1252, so the option is converted before comparing.
    const std::string wanted = Utf8ToCp1252(FOptions.Room);
    // An empty name, as with --play alone, takes the first room of the list. Names are tried
    // before numbers: a room called "12" wins over the room with id 12.
    for (int i = 0; i < c.RoomCount() && id < 0; ++i)
        if (wanted.empty() || SameText(c.Rooms(i).Name(), wanted))
            id = c.Rooms(i).RoomId();
    if (id < 0 && ParseInt(wanted, number) && c.FindRoom(number) != nullptr)
        id = number;
    if (id < 0) {
        Fail("No room named \"" + wanted + "\"");
        return;
    }
    c.JoinRoom(id);
}

void TOruBot::HandleInput(const std::string& raw)
{
    std::string line = raw;
    // Input with CRLF line ends leaves the carriage return here, as Run splits at the line feed.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    line = Utf8ToCp1252(line);
    // A leading "!" marks the bot's own directives; other lines, empty ones too, go to the
    // client's parser for the current room.
    if (!line.empty() && line[0] == '!')
        Directive(line);
    else
        FClient->ParseInput(line, FClient->CurrentRoomId());
}

void TOruBot::Directive(const std::string& line)
{
    TOruClient& c = *FClient;
    // Splits at the first space and leaves the rest whole, so a caption may contain spaces. "!join
    // 5" gives "!join" and "5".
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
    int32_t number = 0;
    if (word == "!rooms") {
        c.RequestRoomsList();
    } else if (word == "!join" && ParseInt(arg, number)) {
        c.JoinRoom(number);
    } else if (word == "!leave") {
        c.LeaveRoom(-1);
    } else if (word == "!users") {
        c.RequestUsers(c.CurrentRoomId());
    } else if (word == "!caption") {
        // Time since the picture appeared, or 0 when no picture phase is running.
        const int64_t typing = FPictureStartedAt < 0 ? 0 : Clock().MonotonicMs() - FPictureStartedAt;
        c.SendCaption(arg, typing);
    } else if (word == "!retract") {
        c.RetractCaption();
    } else if (word == "!vote" && ParseInt(arg, number)) {
        c.SendVote(number);
    } else if (word == "!whois") {
        c.RequestUserInfo(arg);
    } else if (word == "!quit") {
        FQuit = true;
    } else {
        Fail("Unknown directive or bad argument: " + line);
    }
}

void TOruBot::PlayStep()
{
    if (!FOptions.Play)
        return;
    TOruClient& c = *FClient;
    const TOruClientRoom* r = c.CurrentRoom();
    // The lobby has id 0 and no game to play.
    if (r == nullptr || r->RoomId() == 0)
        return;
    const int64_t now = Clock().MonotonicMs();
    const int32_t round = r->RoundId();
    // FCaptionRound remembers the round already planned for, so one caption is scheduled per round
    // however often this runs.
    if (r->Phase() == gpPicture && FCaptionRound != round && r->TimeLeft() > 0) {
        // A human-like pace: a few seconds of thinking, then typing, well before the time runs out.
        const int64_t left = r->TimeLeft();
        // Leaves 3 seconds spare when there is time: 30000 ms left gives a delay between 2500 and
        // 27000. With 4000 left it is exactly 2000, since the lower bound is cut down to the upper
        // one, which the distribution must not fall below.
        const int64_t latest = left > 6000 ? left - 3000 : left / 2;
        std::uniform_int_distribution<int64_t> pick(std::min<int64_t>(latest, 2500), latest);
        FCaptionRound = round;
        FCaptionDue = now + pick(FRandom);
        FCaptionText = Captions[std::uniform_int_distribution<size_t>(0, Captions.size() - 1)(FRandom)];
    }
    if (FCaptionDue >= 0 && now >= FCaptionDue) {
        // Cleared first, so the caption is tried once whether or not it is still wanted.
        FCaptionDue = -1;
        // The phase or the round may have moved on during the delay; a late caption is dropped.
        if (r->Phase() == gpPicture && r->RoundId() == FCaptionRound) {
            const int64_t typing = FPictureStartedAt < 0 ? 0 : now - FPictureStartedAt;
            c.SendCaption(FCaptionText, typing);
        }
    }
    // The list of the previous round may still be there when the voting phase begins.
    if (r->Phase() == gpVoting && FVoteRound != round && r->CaptionCount() > 0
        && r->Captions(0).RoundId() == round) {
        // Positions in the room's caption list, without the bot's own captions, and SendVote takes
        // such a position.
        std::vector<int> others;
        for (int i = 0; i < r->CaptionCount(); ++i)
            if (!SameText(r->Captions(i).Author(), c.UserName()))
                others.push_back(i);
        // Marked even when there is nobody else to vote for, so the round is not looked at again.
        FVoteRound = round;
        if (!others.empty()) {
            FVoteIndex = others[std::uniform_int_distribution<size_t>(0, others.size() - 1)(FRandom)];
            const int64_t left = r->TimeLeft();
            // Same scheme as for captions with shorter times: 20000 ms left gives 1500 to 18000,
            // and 2000 left gives exactly 1000.
            const int64_t latest = left > 4000 ? left - 2000 : left / 2;
            FVoteDue = now
                + std::uniform_int_distribution<int64_t>(std::min<int64_t>(latest, 1500), latest)(FRandom);
        }
    }
    if (FVoteDue >= 0 && now >= FVoteDue) {
        FVoteDue = -1;
        // Checked again, because the index belongs to the list of that round and would point at
        // another caption later.
        if (r->Phase() == gpVoting && r->RoundId() == FVoteRound)
            c.SendVote(FVoteIndex);
    }
}

void TOruBot::Finish()
{
    TOruClient& c = *FClient;
    // After a lost connection there is nobody to log out from. A failing logout is reported but
    // does not stop the disconnect below.
    if (!FLost) {
        try {
            c.Logout();
        } catch (const std::exception& e) {
            Fail(std::string("Logout: ") + e.what());
        }
    }
    c.Disconnect();
}

int TOruBot::Run(int inputFd)
{
    if (FOptions.Store.empty()) {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/oru-bot-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            Fail("Could not make a temporary folder");
            return 1;
        }
        FTempStore = pattern;
        FOptions.Store = FTempStore;
    }
    try {
        UserProfile = std::make_unique<TUserProfile>();
        UserProfile->StoreFolder = StoreFolderPath(FOptions.Store);
        UserProfile->Load(ProfileFileName);
        // A history in a temporary store would go with it: only a store the user named keeps one.
        TGameOptions game = UserProfile->Game;
        // Changes the copy in game, so the setting in the profile itself stays as loaded.
        if (!FTempStore.empty() || FOptions.NoHistory)
            game.KeepRoundHistory = false;
        ApplyGameOptions(*FClient, game, UserProfile->StoreFolder);
    } catch (const std::exception& e) {
        Fail(std::string("Could not use the store folder: ") + e.what());
        return 1;
    }
    WireEvents();
    if (!ConnectAndLogon()) {
        FClient->Disconnect();
        return 1;
    }
    // Holds input after the last line feed until the rest of that line arrives.
    std::string pending;
    bool inputOpen = true;
    while (!FQuit && !FLost) {
        // Time until the next tick is due, or 0 when it is overdue, since a negative timeout would
        // make poll wait without end.
        const int64_t wait = std::max<int64_t>(0, FNextTick - Clock().MonotonicMs());
        pollfd p { inputFd, POLLIN, 0 };
        const int ready = inputOpen ? poll(&p, 1, static_cast<int>(std::min<int64_t>(wait, TickMs))) : 0;
        if (!inputOpen)
            Clock().SleepMs(wait);
        if (ready > 0) {
            char buf[4096];
            const ssize_t n = read(inputFd, buf, sizeof buf);
            // End of input or a read error ends the bot. A last line without a line feed is still
            // carried out first.
            if (n <= 0) {
                inputOpen = false;
                if (!pending.empty())
                    HandleInput(pending);
                FQuit = true;
            } else {
                pending.append(buf, static_cast<size_t>(n));
                size_t nl;
                // One read can bring several lines or part of one: "!rooms\n!jo" runs "!rooms" and
                // keeps "!jo". The lines after "!quit" are not run.
                while (!FQuit && (nl = pending.find('\n')) != std::string::npos) {
                    const std::string line = pending.substr(0, nl);
                    pending.erase(0, nl + 1);
                    HandleInput(line);
                }
            }
        }
        // Runs on each pass, also after input, so a steady stream of commands cannot hold up the
        // client. PlayStep follows, so it sees the state this tick brought.
        Tick();
        PlayStep();
    }
    // Logging out ends the connection too; only a loss before that is a failure.
    const int status = FLost ? 1 : 0;
    Finish();
    return status;
}

} // namespace oru
