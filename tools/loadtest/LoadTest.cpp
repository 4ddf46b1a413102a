/*
 * Runs scripted guests against a server on loopback and gathers what they saw into one report.
 * RunLoadTest checks the options, starts a server in this process when no port is given, and
 * spreads the clients over a few threads, each with its own io_context. A client is a chain of
 * asynchronous reads, writes and timers that runs on its own thread, so its fields and its
 * thread's counters need no lock. Progress crosses to the main thread through atomics, which the
 * main thread polls to move from connecting to counted play to shutdown. The counters are merged
 * after the threads have ended.
 */
#include "tools/loadtest/LoadTest.h"

#include "base/Clock.h"
#include "protocol/Codes.h"
#include "protocol/OruCommand.h"
#include "protocol/Records.h"
#include "server/AccountStore.h"
#include "server/OruServer.h"
#include "tools/loadtest/Abuse.h"

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace oru {

namespace {

using TSteady = std::chrono::steady_clock;

// Only the difference of two readings means anything. The clock never runs backwards, so a change
// of the system time during a run cannot bend a latency.
int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(TSteady::now().time_since_epoch()).count();
}

// What the clients of one thread count; merged when the run ends.
struct TCounters {
    uint64_t FramesSent = 0;
    uint64_t FramesReceived = 0;
    uint64_t ChatsSent = 0;
    // Captions and votes are counted whenever they are sent; frames, chat lines, round winners and
    // latencies only while Playing is set.
    uint64_t CaptionsSent = 0;
    uint64_t VotesSent = 0;
    uint64_t RoundsSeen = 0;
    std::vector<int64_t> FanOutMicros;
};

// Written by the client threads and polled by RunLoadTest. Failed rises only when a connect fails;
// a client lost later is in no sum, so the wait for joins then lasts until its deadline.
struct TShared {
    std::atomic<int> Connected = 0;
    std::atomic<int> LoggedOn = 0;
    std::atomic<int> Joined = 0;
    std::atomic<int> InLobby = 0;
    std::atomic<int> Failed = 0;
    std::atomic<bool> Playing = false; // counting starts once every client has joined
};

// One scripted client on its thread's io_context. Chat lines carry the sending moment, so every
// receiver measures the fan-out itself (the steady clock is shared by every process of the machine).
class TLoadClient : public std::enable_shared_from_this<TLoadClient> {
public:
    // The options, shared state and counters are held by reference and must outlive the client.
    // The seed depends on the index alone, so a client draws the same sequence of random numbers
    // in every run while different clients draw different ones.
    TLoadClient(
        asio::io_context& io, int index, const TLoadOptions& options, TShared& shared, TCounters& counters)
        : FSocket(io)
        , FTimer(io)
        , FActTimer(io)
        , FIndex(index)
        , FOptions(options)
        , FShared(shared)
        , FCounters(counters)
        , FRandom(static_cast<uint32_t>(index) * 7919u + 17u)
        , FStamp(Clock().Now())
        , FName("load" + std::to_string(index))
    {
    }

    // Must run on the thread of the client's io_context, and the client must already be owned by a
    // shared_ptr. Each pending handler holds such a pointer, so the object lives until its last
    // handler has run.
    void Start()
    {
        auto self = shared_from_this();
        FSocket.async_connect(
            { asio::ip::make_address("127.0.0.1"), FOptions.Port }, [self](std::error_code ec) {
                if (ec) {
                    ++self->FShared.Failed;
                    return;
                }
                ++self->FShared.Connected;
                // Without this, small frames could wait in the socket to be joined with later
                // ones, and that wait would show up as fan-out latency.
                self->FSocket.set_option(asio::ip::tcp::no_delay(true));
                self->SendRecord(csLogon, {}, TLogonRequest { akGuest, self->FName, "" });
                self->Read();
            });
    }

    // Closing the socket and cancelling the timers completes every pending operation with an
    // error, which lets the io_context run out of work. FStopped covers the handlers that were
    // already queued as successful and can no longer be cancelled.
    void Stop()
    {
        FStopped = true;
        FTimer.cancel();
        FActTimer.cancel();
        std::error_code ec;
        FSocket.close(ec);
    }

    // FRoomId is -1 at first, 0 once a room is asked for or the client stays in the lobby, and
    // positive once it is in a room. So 0 counts as held only in a lobby run.
    bool Held() const { return FOpen && (FOptions.LobbyOnly ? FRoomId == 0 : FRoomId > 0); }

private:
    template <class TRecord> void SendRecord(uint8_t code, const TFrameFields& f, const TRecord& record)
    {
        Send(code, f, WriteRecord(record));
    }

    // Queues the frame and returns without waiting for the network. Frames are counted here, when
    // queued, and not when written.
    void Send(uint8_t code, const TFrameFields& f, const std::vector<uint8_t>& payload = {})
    {
        if (FStopped || !FOpen)
            return;
        // Moves on by a millisecond per frame, so two frames sent in the same instant still carry
        // different, rising stamps.
        FStamp += MsToDays(1);
        FOutput.push_back(MakeFrame(code, f, payload, FStamp).BuildBytes());
        if (FShared.Playing)
            ++FCounters.FramesSent;
        // A size of one means no write was under way. Otherwise the running write picks this frame
        // up when it ends, since two overlapping async_write calls on one socket could mix their
        // bytes.
        if (FOutput.size() == 1)
            WriteNext();
    }

    // The front element is the buffer being written and stays in the queue until the write
    // completes. Appending to a deque does not move its elements, so Send may add frames
    // meanwhile.
    void WriteNext()
    {
        auto self = shared_from_this();
        asio::async_write(FSocket, asio::buffer(FOutput.front()), [self](std::error_code ec, size_t) {
            if (ec) {
                self->FOpen = false;
                return;
            }
            self->FOutput.pop_front();
            if (!self->FOutput.empty())
                self->WriteNext();
        });
    }

    void Read()
    {
        auto self = shared_from_this();
        FSocket.async_read_some(asio::buffer(FChunk), [self](std::error_code ec, size_t n) {
            if (ec || n == 0) {
                self->FOpen = false;
                return;
            }
            self->FBuffer.Append(self->FChunk.data(), n);
            // One read may bring several frames, or part of one. Parsing starts at the front each
            // time and consumed marks the end of the last whole frame: after two and a half frames
            // the two are dropped and the half stays for the next read.
            self->FBuffer.SetPosition(0);
            size_t consumed = 0;
            while (self->FFrame.ReadFrom(self->FBuffer)) {
                consumed = self->FBuffer.Position();
                self->Handle(self->FFrame);
            }
            self->FBuffer.DropFront(consumed);
            if (!self->FStopped)
                self->Read();
        });
    }

    // Drives the script: the logon reply leads to the rooms request, the list to a join, and the
    // client's own join notice to chatting. Captions and votes then follow the server's round
    // messages. The frame passed in is reused by the next parse, so delayed actions must copy what
    // they need from it.
    void Handle(const TOruCommand& f)
    {
        if (FShared.Playing)
            ++FCounters.FramesReceived;
        switch (f.Code()) {
        case scLogonReply:
            if (const auto reply = ReadRecord<TLogonReply>(f)) {
                FUserId = reply->UserId;
                ++FShared.LoggedOn;
                if (!FOptions.LobbyOnly)
                    Send(csRoomsRequest, {});
            }
            break;
        case scRoomsList:
            // Only the first list with rooms in it is used, because FRoomId leaves -1 here and
            // later lists fail the test.
            if (const auto list = ReadRecord<TRoomsList>(f); list && !list->Rooms.empty() && FRoomId < 0) {
                // A list frame carries about a hundred rooms; the reference server numbers its rooms from
                // 1 in order, so the rooms past the listed ones follow the last listed id.
                const int room = FIndex / FOptions.RoomSize;
                // With rooms of 20, client 45 takes room index 2. With 100 rooms listed and 100 as
                // the last id, client 2050 has index 102 and asks for 100 + (102 - 100 + 1) = 103.
                const int listed = static_cast<int>(list->Rooms.size());
                FRoomId = 0; // asked
                Send(csJoin,
                    { .RoomId = room < listed ? list->Rooms[static_cast<size_t>(room)].Info.RoomId
                                              : list->Rooms.back().Info.RoomId + (room - listed + 1) });
            }
            break;
        case scUserJoined:
            // Room 0 is the lobby. Join notices about other users fail the user id test.
            if (f.UserId() == FUserId && f.RoomId() == 0 && !FInLobby) {
                FInLobby = true;
                ++FShared.InLobby;
                // Staying, it asks for the users list as the game window does on entering a room.
                if (FOptions.LobbyOnly) {
                    FRoomId = 0;
                    Send(csUsersRequest, { .RoomId = 0 });
                }
            }
            // Passes once only, as FRoomId is positive afterwards. A second pass would count the
            // client twice and restart its chat timer.
            if (f.UserId() == FUserId && f.RoomId() > 0 && FRoomId <= 0) {
                FRoomId = f.RoomId();
                ++FShared.Joined;
                ScheduleChat();
            }
            break;
        case scChat:
            if (f.Param() == mkPublic) {
                const auto chat = ReadRecord<TChatPayload>(f);
                // Only lines stamped by ScheduleChat can be measured; the text after the prefix is
                // the sender's clock reading in microseconds.
                if (chat && chat->Text.starts_with("t=") && FShared.Playing)
                    FCounters.FanOutMicros.push_back(NowMicros() - std::stoll(chat->Text.substr(2)));
            }
            break;
        case scRoomState:
            // The state of a round can arrive more than once, so FCaptionRound keeps the client to
            // one caption per round. The delay of 200 to 1699 ms spreads the captions of a room.
            if (const auto state = ReadRecord<TRoomState>(f); state && state->Phase == gpPicture
                && state->RoundFlag && !state->CaptionSent && state->RoundId != FCaptionRound) {
                FCaptionRound = state->RoundId;
                Later(200 + static_cast<int>(FRandom() % 1500), [this, round = state->RoundId] {
                    TCaptionRecord caption;
                    caption.Text = FName + " says something witty about round " + std::to_string(round);
                    caption.Rate = 42;
                    SendRecord(csCaption, { .RoomId = FRoomId, .UserId = FUserId, .Value = round }, caption);
                    ++FCounters.CaptionsSent;
                });
            }
            break;
        case scVotingCaptions:
            if (const auto list = ReadRecord<TCaptionList>(f); list && list->Captions.size() > 1) {
                std::vector<uint8_t> others;
                // A vote names a caption by its place in the list and travels in one byte, hence
                // the limit of 256. The client's own caption is left out, and with no other
                // caption there is no vote.
                for (size_t i = 0; i < list->Captions.size() && i < 256; ++i)
                    if (list->Captions[i].AuthorId != FUserId)
                        others.push_back(static_cast<uint8_t>(i));
                if (others.empty())
                    break;
                const uint8_t choice = others[FRandom() % others.size()];
                Later(100 + static_cast<int>(FRandom() % 1000), [this, choice, round = f.Value()] {
                    Send(csVote, { .RoomId = FRoomId, .UserId = FUserId, .Value = round, .Param = choice });
                    ++FCounters.VotesSent;
                });
            }
            break;
        case scRoundWinner:
            if (FShared.Playing)
                ++FCounters.RoundsSeen;
            break;
        default:
            break;
        }
    }

    // One pending game action (caption or vote) at a time is all a player needs.
    template <class F> void Later(int ms, F action)
    {
        // Setting a new expiry cancels the wait in progress, so a newer action replaces one that
        // has not run yet. The actions capture a bare this, which stays valid because the handler
        // also holds self.
        FActTimer.expires_after(std::chrono::milliseconds(ms));
        auto self = shared_from_this();
        FActTimer.async_wait([self, action](std::error_code ec) {
            if (!ec && !self->FStopped)
                action();
        });
    }

    // Sets the next chat line and calls itself again from the handler, also before play begins, so
    // the clients are already out of step when counting starts.
    void ScheduleChat()
    {
        // Exponential gaps give a random arrival pattern around the mean instead of a common beat.
        // The fixed 50 ms sets a floor, so an interval of 2000 gives about 2050 ms on average.
        std::exponential_distribution<double> gap(1.0 / FOptions.ChatIntervalMs);
        FTimer.expires_after(std::chrono::milliseconds(50 + static_cast<int64_t>(gap(FRandom))));
        auto self = shared_from_this();
        FTimer.async_wait([self](std::error_code ec) {
            if (ec || self->FStopped)
                return;
            if (self->FShared.Playing) {
                // The moment is read before the line is queued, so time spent in this client's own
                // output queue counts as latency too.
                self->SendRecord(csChat, { .RoomId = self->FRoomId, .Param = mkPublic },
                    TChatPayload { self->FName, "", "t=" + std::to_string(NowMicros()) });
                ++self->FCounters.ChatsSent;
            }
            self->ScheduleChat();
        });
    }

    asio::ip::tcp::socket FSocket;
    asio::steady_timer FTimer;
    asio::steady_timer FActTimer;
    int FIndex;
    const TLoadOptions& FOptions;
    TShared& FShared;
    TCounters& FCounters;
    std::mt19937 FRandom;
    // In days, as the frames carry it.
    double FStamp;
    std::string FName;
    std::array<uint8_t, 16384> FChunk {};
    TMemoryStream FBuffer;
    TOruCommand FFrame;
    std::deque<std::vector<uint8_t>> FOutput;
    // True from construction until a read or write fails, so by itself it does not prove a
    // connection.
    bool FOpen = true;
    bool FStopped = false;
    bool FInLobby = false;
    int32_t FUserId = -1;
    int32_t FRoomId = -1;
    int32_t FCaptionRound = -1;
};

// A server of its own: enough rooms of RoomSize, short rounds, and no log lines per connection.
struct TOwnServer {
    std::filesystem::path Dir;
    std::unique_ptr<TAccountStore> Accounts;
    std::unique_ptr<TOruServer> Server;
    std::thread Thread;

    explicit TOwnServer(const TLoadOptions& o)
    {
        // The process id keeps two runs at the same time out of each other's directory.
        Dir = std::filesystem::temp_directory_path() / ("oru-loadtest-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        TServerConfig c = TServerConfig::Defaults();
        // Port 0 lets the system choose a free one; RunLoadTest reads both ports back once the
        // server has started.
        c.GamePort = 0;
        c.HttpPort = 0;
        c.DataDir = Dir.string();
        c.RateLimitPerSecond = 50;
        c.RateLimitBurst = 200;
        // Every client comes from 127.0.0.1, so the limit per address leaves room for all of them: the
        // run is about the defences behind it. Connections that do not log on go after 5 s.
        int abusers = 0;
        // A pattern with ":40" adds 40 clients, one without a count adds AbuseCount.
        for (const std::string& pattern : o.Abuse)
            abusers += pattern.find(':') == std::string::npos
                ? o.AbuseCount
                : std::stoi(pattern.substr(pattern.find(':') + 1));
        c.ConnectionsPerAddress = o.Clients + abusers + 64;
        c.HttpConnectionsPerAddress = 24;
        c.LogonDeadlineMs = 5000;
        c.Game.Phases = { 500, 4000, 3000, 1000, 1000 };
        c.Rooms.clear();
        // Rounds up so that every client has a place: 1000 clients at 20 a room need 50 rooms,
        // 1001 need 51.
        const int rooms = (o.Clients + o.RoomSize - 1) / o.RoomSize;
        for (int i = 0; i < rooms; ++i)
            c.Rooms.push_back({ "Load " + std::to_string(i + 1), "load test", o.RoomSize, 0, 0 });
        Accounts = std::make_unique<TAccountStore>((Dir / "accounts.db").string(), TPasswordCost::Minimal());
        Accounts->Add(o.MemberName, "load-password", akMember, Clock().Now(), 0);
        Server = std::make_unique<TOruServer>(c, *Accounts);
        Server->OnLog = [](const std::string& line) {
            if (line.find("error") != std::string::npos || line.find("fail") != std::string::npos)
                std::fprintf(stderr, "oru-server: %s\n", line.c_str());
        };
        Server->Start();
        Thread = std::thread([this] { Server->Run(); });
    }

    ~TOwnServer()
    {
        // Run has to return before the thread can be joined. The server refers to the account
        // store, so it goes first, and the directory is removed when nothing uses it any more. The
        // error code keeps a failed removal from throwing out of the destructor.
        Server->Stop();
        Thread.join();
        Server.reset();
        Accounts.reset();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
};

} // namespace

// In milliseconds, by nearest rank on the sorted samples, without interpolation; 0 when there are
// none.
double TLoadReport::Percentile(double p) const
{
    if (FanOutMicros.empty())
        return 0;
    // Five samples at p = 50 give ceil(2.5) = 3, so index 2, the middle one; at p = 100 the index
    // is 4, the largest.
    const size_t index = std::min(
        FanOutMicros.size() - 1, static_cast<size_t>(std::ceil(p / 100.0 * double(FanOutMicros.size()))) - 1);
    return double(FanOutMicros[index]) / 1000.0;
}

TLoadReport RunLoadTest(const TLoadOptions& given)
{
    // A copy, because the ports and the thread count are filled in below. The clients refer to
    // this copy, so it must not go away before they do.
    TLoadOptions options = given;
    if (options.Clients < 1 || options.Clients > MaxLoadClients)
        throw std::runtime_error("--clients must be between 1 and " + std::to_string(MaxLoadClients));
    if (options.Seconds < 1 || options.Seconds > 300)
        throw std::runtime_error("--seconds must be between 1 and 300");
    if (options.RoomSize < 2 || options.RoomSize > 1000)
        throw std::runtime_error("--room-size must be between 2 and 1000");
    // Out-of-range thread counts are moved into range instead of refused.
    options.Threads = std::clamp(options.Threads, 1, 16);

    std::unique_ptr<TOwnServer> own;
    if (options.Port == 0) {
        own = std::make_unique<TOwnServer>(options);
        options.Port = own->Server->Port();
        options.HttpPort = own->Server->HttpPort();
    }
    // Tested only now, as an own server has just supplied its HTTP port.
    if (!options.Abuse.empty() && options.HttpPort == 0)
        throw std::runtime_error("abuse against a server given by --port needs its --http-port");

    TShared shared;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    // Sized once and never grown, since the clients keep references to the elements. Each element
    // is written by one thread only.
    std::vector<TCounters> counters(static_cast<size_t>(options.Threads));
    for (int i = 0; i < options.Threads; ++i)
        contexts.push_back(std::make_unique<asio::io_context>());
    std::vector<std::shared_ptr<TLoadClient>> clients;
    for (int i = 0; i < options.Clients; ++i) {
        const size_t t = static_cast<size_t>(i % options.Threads);
        clients.push_back(std::make_shared<TLoadClient>(*contexts[t], i, options, shared, counters[t]));
    }
    std::vector<std::thread> threads;
    // Without a guard, run would return at once on a context that has no work yet.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& io : contexts) {
        guards.push_back(asio::make_work_guard(*io));
        threads.emplace_back([&io] { io->run(); });
    }

    // Connect in batches so the accept queue is never overrun, or all at once for a mass logon.
    const auto begun = TSteady::now();
    for (int i = 0; i < options.Clients; ++i) {
        // Posted so that the socket and timers are touched from their own thread from the start.
        asio::post(*contexts[static_cast<size_t>(i % options.Threads)],
            [c = clients[static_cast<size_t>(i)]] { c->Start(); });
        if (i % 100 == 99 && !options.LobbyOnly)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    TLoadReport report;
    const auto joinDeadline = begun + std::chrono::seconds(60);
    bool lobbyFull = false;
    const auto seconds = [&] { return std::chrono::duration<double>(TSteady::now() - begun).count(); };
    while (TSteady::now() < joinDeadline) {
        // Failed connects are added in, or a single one would hold the wait until the deadline.
        if (!lobbyFull && shared.InLobby + shared.Failed >= options.Clients) {
            lobbyFull = true;
            report.LobbySeconds = seconds();
        }
        if (lobbyFull && (options.LobbyOnly || shared.Joined + shared.Failed >= options.Clients))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!lobbyFull)
        report.LobbySeconds = seconds();
    report.ConnectSeconds = seconds();

    // The hostile clients start before the counting does and run through it.
    std::unique_ptr<TAbuse> abuse;
    if (!options.Abuse.empty()) {
        // The values are matched by position, so their order must follow the fields of
        // TAbuseOptions.
        abuse = std::make_unique<TAbuse>(TAbuseOptions {
            options.Abuse, options.AbuseCount, options.Port, options.HttpPort, options.MemberName });
        abuse->Start();
        std::this_thread::sleep_for(std::chrono::seconds(options.AbuseWarmupSeconds));
    }
    // Turns on counting and chat sending together, so lines sent before this moment never exist to
    // distort the latencies.
    shared.Playing = true;
    const auto playBegun = TSteady::now();
    const auto playEnd = playBegun + std::chrono::seconds(options.Seconds);
    std::vector<size_t> queued;
    for (auto next = playBegun; next < playEnd;) {
        if (own)
            queued.push_back(own->Server->QueuedOutputBytes());
        // The next sample time is stepped from the start and not from the last wake-up, so delays
        // do not add up. Twenty seconds give 200 samples and quarters of 50.
        next += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(std::min(next, playEnd));
    }
    // With fewer than four samples a quarter would be empty and its mean a division by zero.
    if (queued.size() >= 4) {
        const size_t quarter = queued.size() / 4;
        const auto meanKiB = [&](size_t from) {
            double sum = 0;
            for (size_t i = from; i < from + quarter; ++i)
                sum += double(queued[i]);
            return sum / double(quarter) / 1024.0;
        };
        report.QueueSampled = true;
        report.QueuedFirstQuarterKiB = meanKiB(0);
        report.QueuedLastQuarterKiB = meanKiB(queued.size() - quarter);
        report.QueuedPeakKiB = double(*std::max_element(queued.begin(), queued.end())) / 1024.0;
    }
    // Cleared before the abuse stops and the clients leave, which keeps the shutdown out of the
    // figures.
    shared.Playing = false;
    report.PlaySeconds = std::chrono::duration<double>(TSteady::now() - playBegun).count();
    if (abuse) {
        TAbuseReport met = abuse->Stop();
        report.AbuseLines = std::move(met.Lines);
        report.HttpAsked = met.HttpAsked;
        report.HttpAnswered = met.HttpAnswered;
        report.HttpMicros = std::move(met.HttpMicros);
    }

    // Count who is still held, on each client's own thread, then stop them there.
    std::atomic<int> held = 0;
    std::atomic<int> stopped = 0;
    for (size_t i = 0; i < clients.size(); ++i)
        asio::post(*contexts[i % contexts.size()], [&, c = clients[i]] {
            // The held test must come before Stop, which closes the socket. The stopped count goes
            // last because the main thread waits on it.
            held += c->Held();
            c->Stop();
            ++stopped;
        });
    while (stopped < options.Clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // With the guards gone, each run returns once the cancelled handlers have drained, and the
    // joins can finish.
    guards.clear();
    for (auto& t : threads)
        t.join();
    clients.clear();

    report.Connected = shared.Connected;
    report.LoggedOn = shared.LoggedOn;
    report.Joined = shared.Joined;
    report.InLobby = shared.InLobby;
    report.HeldAtEnd = held;
    // The threads have been joined, so their plain counters can be read here without a lock.
    for (TCounters& c : counters) {
        report.FramesSent += c.FramesSent;
        report.FramesReceived += c.FramesReceived;
        report.ChatsSent += c.ChatsSent;
        report.CaptionsSent += c.CaptionsSent;
        report.VotesSent += c.VotesSent;
        report.RoundsSeen += c.RoundsSeen;
        report.FanOutMicros.insert(report.FanOutMicros.end(), c.FanOutMicros.begin(), c.FanOutMicros.end());
    }
    // Percentile relies on this order.
    std::sort(report.FanOutMicros.begin(), report.FanOutMicros.end());
    // On Linux this line holds the peak resident size in kB; the conversion skips the leading
    // blanks and stops at the unit. Where the file does not exist the figure stays 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            report.PeakMemoryKiB = std::stoll(line.substr(6));
    return report;
}

} // namespace oru
