#pragma once

#include <asio.hpp>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace oru {

// One bot player: a guest of this name that stays in this room.
struct TBotSeat {
    std::string Name;
    std::string Room;
};

// Keeps the server's bots running: one `oru-bot --play` child process per bot, started again with a
// growing pause when it ends, and stopped with the server. A bot reads commands from its standard
// input and ends when it closes, so each bot's input is a pipe the keeper holds open until it stops
// the bot. Runs on the server's network thread.
class TBotKeeper {
public:
    TBotKeeper(asio::io_context& io, std::function<void(const std::string&)> log);
    ~TBotKeeper();
    TBotKeeper(const TBotKeeper&) = delete;
    TBotKeeper& operator=(const TBotKeeper&) = delete;

    // Starts the bots against the game server at host:port, each keeping its settings in a folder of
    // its name under storeRoot. A program without a slash is looked up on PATH; when it cannot be found
    // the server runs without bots and says so.
    void Start(const std::string& program, const std::string& host, uint16_t port,
        const std::string& storeRoot, std::vector<TBotSeat> bots);
    // Asks every bot to end (its input closes, so it logs out) and stops restarting them.
    void Stop();
    // After Stop: waits up to the grace time for the bots to end, then kills what is left.
    void Reap(std::chrono::milliseconds grace);
    size_t Running() const;

    // The bot names for a number of bots, the same on every start.
    static std::vector<std::string> Names(size_t count);

private:
    struct TBot {
        TBotSeat Seat;
        pid_t Pid = 0;
        int Input = -1; // the write end of the bot's standard input
        int Failures = 0; // ends in a row without a long run between them
        std::chrono::steady_clock::time_point StartedAt {};
        std::chrono::steady_clock::time_point RestartAt {};
    };

    void Spawn(TBot& bot);
    void Watch();

    asio::steady_timer FTimer;
    std::function<void(const std::string&)> FLog;
    std::string FProgram; // the resolved path
    std::string FAddress; // host:port
    std::string FStoreRoot;
    std::vector<TBot> FBots;
    bool FStopped = false;
};

} // namespace oru
