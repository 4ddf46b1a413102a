#pragma once

#include "tests/support/TempFolder.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace oru::test {

// What the server of a run offers: one open room with bot players, short phases, members.
struct TServerSetup {
    std::string RoomName = "Caption Corner";
    int Bots = 2;
    // prepare, picture, voting, captions, ending (milliseconds)
    int PrepareMs = 1000;
    int PictureMs = 9000;
    int VotingMs = 7000;
    int CaptionsMs = 1500;
    int EndingMs = 3000;
    int RoundsPerGame = 1;
    // Where round pictures are addressed; empty: the server's own HTTP side.
    std::string PictureUrlBase;
    // Members created before the server starts: name and password.
    std::vector<std::pair<std::string, std::string>> Members;
    // Administrators created the same way.
    std::vector<std::pair<std::string, std::string>> Admins;
};

// The real oru-server program, with its bots, on free loopback ports and a folder of its own, for as
// long as the object lives. Its standard error goes to a log file that failures print.
class TServerProcess {
public:
    explicit TServerProcess(const TServerSetup& setup);
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    uint16_t GamePort() const { return FGamePort; }
    uint16_t HttpPort() const { return FHttpPort; }
    // An address on the server's HTTP side, such as "/hostsa.txt".
    std::string Url(const std::string& path) const;
    const std::filesystem::path& Folder() const { return FDir.Path(); }
    std::string LogText() const;

    // SIGKILL, as a crash or a pulled plug: the bots lose their server and end by themselves.
    void Kill();
    // SIGSTOP and SIGCONT: a server that stops answering (and confirming) and later comes back.
    void Pause();
    void Resume();
    // Starts the server again, on the same ports and with the same folder, after Kill.
    void Restart();

private:
    // Waits until the started server listens on its ports; false when it ended first.
    bool Answers();
    void Stop();

    TTempFolder FDir { "oru-e2e-server-" };
    uint16_t FGamePort = 0;
    uint16_t FHttpPort = 0;
    pid_t FPid = -1;
    std::string FConfig;
};

// Runs a program to its end with the given text on its standard input; returns its exit status
// (-1 when it could not be started or did not end normally).
int RunProgram(const std::vector<std::string>& argv, const std::string& input, const std::string& logFile);

} // namespace oru::test
