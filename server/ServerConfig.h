#pragma once

#include "protocol/OruCommand.h"
#include "protocol/Records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oru {

// The most rooms one rooms list frame carries (the lobby is not listed).
inline constexpr size_t MaxListedRooms = (MaxPayloadLength - 8) / (TRoomRecord::Size + TRoomState::Size);

// One configured game room.
struct TRoomConfig {
    std::string Name;
    std::string Description;
    int32_t MaxUsers = 20;
    uint8_t Publicity = 0; // 0 "Open House", 1 "Members Only"
    uint8_t Cleanness = 0; // 0 "Dirty", 1 "Clean"
    int32_t Bots = 0; // bot players the server keeps in this room
};

// Lengths of the five phases of a round, in milliseconds.
struct TPhaseLengths {
    int32_t PrepareMs = 5000;
    int32_t PictureMs = 60000;
    int32_t VotingMs = 30000;
    int32_t CaptionsMs = 8000;
    int32_t EndingMs = 8000;
};

struct TGameConfig {
    TPhaseLengths Phases;
    int32_t RoundsPerGame = 5;
    int32_t MinPlayers = 2;
    int32_t MaxCaptionLength = 300;
    // A phase of writing or voting ends as soon as every player has acted.
    bool EndEarly = true;
    std::vector<std::string> FinalInstructions;
};

struct TServerConfig {
    std::string BindAddress = "127.0.0.1";
    uint16_t GamePort = 8781;
    uint16_t HttpPort = 8780;
    std::string PictureUrlBase = "http://127.0.0.1:8780/pictures/";
    std::string PicturesDir; // empty: the default folder (see DefaultPicturesDir)
    // Uploaded photos are kept in DataDir/photos and addressed as PhotoUrlBase plus their file name.
    std::string PhotoUrlBase = "http://127.0.0.1:8780/photos/";
    int32_t MaxPhotoBytes = 256 * 1024;
    // The address list names this host for the game side; empty: the bind address, or the host the
    // list was asked of when the server listens on every address.
    std::string PublicHost;
    std::string ClientVersion = "1.5"; // client_ver= of the address list
    std::string ServerVersion = "1.5"; // server_ver= of the address list
    bool Registration = true; // the /register page
    // The headless client started for each bot; empty: oru-bot beside the server (see DefaultBotProgram).
    std::string BotProgram;
    std::string DataDir = "oru-data";
    std::string WelcomeText = "Welcome to the Wimblo reference server. Have fun!";
    // The home page (/): its title, a greeting below it and where the client can be downloaded.
    std::string ServerName = "Wimblo server";
    std::string Greeting;
    std::string ClientDownloadUrl;
    int32_t MaxFrameBytes = 8192;
    int32_t MaxChatLength = 1024;
    int32_t RateLimitPerSecond = 20;
    int32_t RateLimitBurst = 60;
    int32_t IdleTimeoutMs = 1800 * 1000; // config key idle_timeout_seconds
    // Failed password checks of one member account from one address within the window; beyond them
    // that account cannot be tried from that address until the window has passed.
    int32_t LogonFailuresAllowed = 5;
    int32_t LogonFailureWindowSeconds = 300;
    // Password checks and hashes (logons, profile changes, photo uploads, registrations) run on
    // PasswordThreads threads, at most PasswordChecksPerAddress of one address at once with the
    // addresses taking turns, and at most PasswordQueuePerAddress of one address waiting.
    int32_t PasswordThreads = 2;
    int32_t PasswordChecksPerAddress = 1;
    int32_t PasswordQueuePerAddress = 32;
    // Nicknames registered from one address within an hour; 0: no limit.
    int32_t RegistrationsPerAddressPerHour = 10;
    // Limits against clients that hold the server's resources. A count of 0 sets no limit.
    int32_t ConnectionsPerAddress = 64; // game connections open at once from one address
    int32_t LogonDeadlineMs = 30 * 1000; // config key logon_deadline_seconds
    int32_t OutputBudgetMiB = 512; // output queued for every client together
    int32_t HttpRequestSeconds = 20; // the whole of one HTTP request, from its first byte to the answer
    int32_t HttpConnectionsPerAddress = 8; // HTTP connections served at once for one address
    int32_t HttpThreads = 32; // HTTP connections served at once in all
    // Threads that write the queued frames to the game connections; 0: the network thread writes them.
    int32_t WriteThreads = 4;
    TGameConfig Game;
    std::vector<TRoomConfig> Rooms;

    // The configuration used when no file is given: loopback, the default ports and a few rooms.
    static TServerConfig Defaults();
};

// Reads an ini-style configuration over the defaults. Throws std::runtime_error naming the file and
// line of the first mistake (unknown section or key, malformed number, value out of range).
TServerConfig LoadServerConfig(const std::string& path);
TServerConfig ParseServerConfig(const std::string& text, const std::string& sourceName = "config");

// A restart reads the configuration again, but the data folder stays the one the accounts store is
// open in: photos and accounts must not part. Returns the warning to print when `next` named another
// folder (then set back to the running one), or an empty text.
std::string KeepDataFolder(const TServerConfig& running, TServerConfig& next);

// The picture folder used when none is configured: "pictures" beside the running executable or in
// its installed data folder (share/oru-server/pictures), else assets/pictures of the source tree.
std::string DefaultPicturesDir();

// The bot program used when none is configured: tools/bot/oru-bot of the build tree the server runs
// from, else oru-bot beside the executable, else "oru-bot" (found on PATH).
std::string DefaultBotProgram();

} // namespace oru
