#pragma once

#include "engine/OruGetHttpThread.h"
#include "engine/RoundHistory.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace oru {

class TOruClient;
class TOruCommand;
struct TGameOptions;

// Sets the engine's round history (kept in storeFolder) and its standings notice as the options say.
void ApplyGameOptions(TOruClient& client, const TGameOptions& options, const std::string& storeFolder);

// Keeps every round the player sees to its end in the store folder's history.db. The interface thread
// only gathers the round from the frames it dispatches; the database, the picture's download and its
// copy are the recorder's own thread's work, so the game never waits for the disk or the network.
class TRoundRecorder {
public:
    static constexpr int DefaultKeep = 1000;

    explicit TRoundRecorder(TOruClient& client);
    // Writes what was handed over, abandoning running downloads (those rounds are kept without picture).
    ~TRoundRecorder();
    TRoundRecorder(const TRoundRecorder&) = delete;
    TRoundRecorder& operator=(const TRoundRecorder&) = delete;

    // Records into the store folder from now on (keeping the newest `keep` rounds); an empty folder or
    // enabled false stops recording. Interface thread.
    void Configure(const std::string& storeFolder, bool enabled, int keep = DefaultKeep);
    bool Enabled() const { return FEnabled; }
    const std::string& Folder() const { return FFolder; }
    int Keep() const { return FKeep; }

    // Called by the engine after it applied each received frame. Interface thread.
    void Dispatched(const TOruCommand& command);

    // Waits until every round handed over so far has been written (or failed).
    void Flush();
    // Rounds stored since the process started; the History window reloads when it changes.
    uint64_t StoredCount() const { return FStored.load(); }

private:
    struct TJob {
        bool Record = false; // false: fetch the picture ahead of the round's end
        std::string PictureUrl;
        THistoryRound Round;
        TProxySettings Proxy;
    };
    void StartWorker();
    void StopWorker();
    void Post(TJob job);
    void Work();
    void Run(TJob& job);
    // The picture's bytes, from the cache or downloaded now; empty when it cannot be had.
    std::string Fetch(const std::string& url, const TProxySettings& proxy);
    void Forget();
    TProxySettings Proxy() const;

    TOruClient& FClient;
    bool FEnabled = false;
    std::string FFolder;
    int FKeep = DefaultKeep;

    // The round being watched (interface thread).
    std::optional<THistoryRound> FRound;
    bool FFetchPosted = false;
    int32_t FLastRecorded = -1; // the server's id of the round stored last

    // The worker's side.
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<TJob> FJobs;
    bool FBusy = false;
    bool FStopping = false;
    std::atomic<uint64_t> FStored { 0 };
    std::string FCachedUrl; // worker only
    std::string FCachedBytes; // worker only
    std::unique_ptr<TRoundHistory> FHistory; // worker only
    std::thread FWorker;
};

} // namespace oru
