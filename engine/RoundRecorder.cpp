/*
 * Follows the current room's frames on the interface thread, gathers one round in FRound, and
 * hands it as a job to a worker thread that fetches the picture and writes the database row.
 * Dispatched begins a round on a room state, adds the captions when they come, and posts the job
 * on the round-winner frame. The queue, FBusy and FStopping are shared under FLock, while FRound
 * stays with the interface thread and the picture cache with the running worker. Nothing is
 * gathered until Configure has switched recording on.
 */
#include "engine/RoundRecorder.h"

#include "engine/OruClient.h"
#include "profile/GameOptions.h"
#include "protocol/Codes.h"
#include "protocol/Cp1252.h"

#include <chrono>
#include <ctime>

#include <pthread.h>

namespace oru {

void ApplyGameOptions(TOruClient& client, const TGameOptions& options, const std::string& storeFolder)
{
    client.Recorder().Configure(storeFolder, options.KeepRoundHistory, options.RoundHistorySize);
    client.Standings().SetEnabled(options.ShowStandings);
}

TRoundRecorder::TRoundRecorder(TOruClient& client)
    : FClient(client)
{
}

TRoundRecorder::~TRoundRecorder()
{
    StopWorker();
}

// Changing only keep leaves the worker and the watched round alone. A new folder or switch first
// lets the old worker finish, so rounds already queued still land in the old folder, and the round
// in progress is dropped.
void TRoundRecorder::Configure(const std::string& storeFolder, bool enabled, int keep)
{
    const bool on = enabled && !storeFolder.empty();
    // Zero or less means the default: 0 keeps 1000 rounds, not none.
    FKeep = keep > 0 ? keep : DefaultKeep;
    if (on == FEnabled && storeFolder == FFolder)
        return;
    StopWorker();
    Forget();
    FEnabled = on;
    FFolder = storeFolder;
    if (FEnabled)
        StartWorker();
}

void TRoundRecorder::StartWorker()
{
    // Still true after an earlier StopWorker; a restarted worker would otherwise leave at its
    // first empty queue.
    FStopping = false;
    FHistory = std::make_unique<TRoundHistory>(FFolder);
    FWorker = std::thread([this] {
        pthread_setname_np(pthread_self(), "oru history");
        Work();
    });
}

void TRoundRecorder::StopWorker()
{
    if (!FWorker.joinable())
        return;
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    // Work empties the queue before it returns, and it uses FHistory until then, so the join has
    // to come before the reset.
    FWorker.join();
    FHistory.reset();
    FCachedUrl.clear();
    FCachedBytes.clear();
}

void TRoundRecorder::Post(TJob job)
{
    {
        std::lock_guard lock(FLock);
        FJobs.push_back(std::move(job));
    }
    FWake.notify_all();
}

void TRoundRecorder::Flush()
{
    std::unique_lock lock(FLock);
    // FBusy covers the job already taken off the queue; without it the wait could end while the
    // last round is still being written.
    FIdle.wait(lock, [&] { return (FJobs.empty() && !FBusy) || !FWorker.joinable(); });
}

void TRoundRecorder::Work()
{
    FHistory->Open();
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [&] { return FStopping || !FJobs.empty(); });
        if (FJobs.empty()) // stopping with nothing left to write
            break;
        TJob job = std::move(FJobs.front());
        FJobs.pop_front();
        // A picture fetched ahead is of no use once the recorder stops.
        if (FStopping && !job.Record)
            continue;
        FBusy = true;
        // Run goes without the lock so that Post never waits for a download, and because Fetch
        // takes FLock itself.
        lock.unlock();
        Run(job);
        lock.lock();
        FBusy = false;
        if (FJobs.empty())
            FIdle.notify_all();
    }
    FIdle.notify_all();
}

void TRoundRecorder::Run(TJob& job)
{
    if (!job.Record) {
        Fetch(job.PictureUrl, job.Proxy);
        return;
    }
    const std::string bytes = Fetch(job.PictureUrl, job.Proxy);
    // No bytes give an empty file name, and the round is stored all the same.
    job.Round.Picture = FHistory->StorePicture(bytes);
    if (FHistory->Add(job.Round, FKeep) != 0)
        ++FStored;
}

std::string TRoundRecorder::Fetch(const std::string& url, const TProxySettings& proxy)
{
    if (url.empty())
        return {};
    // The cache holds one picture, usually the one fetched ahead for this round. Only a success is
    // cached, so a failed early fetch gets a second try when the round is recorded.
    if (url == FCachedUrl)
        return FCachedBytes;
    TOruGetHttpThread download(EncodeUrlSpaces(url), false, 2, proxy);
    download.Start();
    std::unique_lock lock(FLock);
    while (!download.Done()) {
        // Checked at least about every 20 ms, so a slow server cannot hold up StopWorker for long.
        if (FStopping)
            download.Terminate();
        FWake.wait_for(lock, std::chrono::milliseconds(20));
    }
    lock.unlock();
    const std::string* result = download.Result();
    if (!result || !download.Error().empty())
        return {};
    FCachedUrl = url;
    FCachedBytes = *result;
    return FCachedBytes;
}

// Read on the interface thread and copied into each job, so the worker never has to ask FClient.
TProxySettings TRoundRecorder::Proxy() const
{
    return { FClient.UseProxy(), FClient.ProxyServer(), FClient.ProxyPort(), FClient.ProxyUsername(),
        FClient.ProxyPassword() };
}

void TRoundRecorder::Forget()
{
    FRound.reset();
    FFetchPosted = false;
}

void TRoundRecorder::Dispatched(const TOruCommand& command)
{
    if (!FEnabled)
        return;
    const TOruClientRoom* room = FClient.CurrentRoom();
    if (!room || room->IsLobby()) {
        Forget();
        return;
    }
    // A round left for another room before its winner frame is never recorded.
    if (FRound && FRound->RoomId != room->RoomId())
        Forget();
    if (command.RoomId() != room->RoomId())
        return;
    switch (DispatchCode(command.Code())) {
    case scRoomState: {
        const uint8_t phase = room->Phase();
        if (phase == gpIdle) {
            Forget();
            break;
        }
        if (!FRound || FRound->ServerRound != room->RoundId()) {
            Forget();
            // A state repeated after the round's end starts no second record of it.
            if (room->RoundId() == FLastRecorded)
                break;
            FRound.emplace();
            FRound->RoomId = room->RoomId();
            FRound->Room = Cp1252ToUtf8(room->Name());
            FRound->ServerRound = room->RoundId();
        }
        // Refreshed on each state of the same round, since a later one may carry a picture or
        // final instruction the first lacked.
        FRound->RoundIndex = room->RoundIndex();
        FRound->PictureUrl = room->PictureUrl();
        FRound->FinalInstruction = Cp1252ToUtf8(room->FinalRoundText());
        // The picture is fetched while the round runs, so it is at hand when the round ends.
        if (!FFetchPosted && !FRound->PictureUrl.empty() && phase >= gpPicture) {
            FFetchPosted = true;
            Post({ false, FRound->PictureUrl, {}, Proxy() });
        }
        break;
    }
    case scResultCaptions:
        if (FRound) {
            // A repeated results frame replaces the captions instead of doubling them.
            FRound->Captions.clear();
            for (int i = 0; i < room->CaptionCount(); ++i) {
                const TOruCaption& c = room->Captions(i);
                FRound->Captions.push_back({ Cp1252ToUtf8(c.Author()), Cp1252ToUtf8(c.Text()), c.Votes() });
            }
        }
        break;
    case scRoundWinner:
        if (FRound) {
            THistoryRound& r = *FRound;
            r.Winner = Cp1252ToUtf8(room->WinnerName());
            r.WinnerCaption = Cp1252ToUtf8(room->WinnerCaption());
            r.WinnerVoted = room->WinnerVoted();
            // The server marks the last round with its final instruction; a game nobody scored in has
            // no winner but ends all the same.
            r.EndedGame = room->GameWon() || !room->FinalRoundText().empty();
            r.GameWinner = Cp1252ToUtf8(room->GameWinnerName());
            r.RankUp = room->RankUp();
            r.Player = Cp1252ToUtf8(FClient.UserName());
            r.EndedAt = static_cast<int64_t>(std::time(nullptr));
            // Set at the hand-over, whether or not the worker then manages to store the round.
            FLastRecorded = r.ServerRound;
            // Copied out because r is moved into the same job. r refers into FRound, so Forget
            // comes last.
            const std::string url = r.PictureUrl;
            Post({ true, url, std::move(r), Proxy() });
            Forget();
        }
        break;
    default:
        break;
    }
}

} // namespace oru
