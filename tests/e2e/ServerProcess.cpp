/*
 * Runs the server program as a child process and follows its state through the exit status and a
 * shared log. The constructor writes server.ini, adds the accounts with RunProgram, then spawns
 * the server and lets Answers read the log until the ports are announced. FPid holds the running
 * child, or -1 when there is none, and Kill, Stop, Pause and Resume all check it before they send
 * a signal. Restart reuses the stored configuration, and with it the ports and the data folder.
 */
#include "tests/e2e/ServerProcess.h"

#include "tests/support/FreePort.h"
#include "tests/support/TempFolder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace oru::test {

namespace {

// The pointers borrow the text of args, so args must outlive the result and stay unchanged.
// posix_spawn finds the end of the list by the closing null.
std::vector<char*> Argv(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts a program with standard input from inputFd (or /dev/null) and both outputs appended to logFile.
pid_t Spawn(const std::vector<std::string>& args, int inputFd, const std::string& logFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The child carries out these actions in the order they were added: standard output must be
    // the log before standard error is duplicated from it. O_APPEND puts each write at the current
    // end, so successive runs add to the log instead of overwriting it.
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    std::vector<char*> argv = Argv(args);
    // posix_spawn returns the error number itself instead of setting errno. It takes argv[0] as a
    // path and does not search PATH.
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

} // namespace

int RunProgram(const std::vector<std::string>& args, const std::string& input, const std::string& logFile)
{
    int fds[2];
    // With O_CLOEXEC the child does not inherit the write end, which would keep its input from
    // ever ending. The copy made by adddup2 loses the flag, so standard input stays open in the
    // child.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = Spawn(args, fds[0], logFile);
    ::close(fds[0]);
    // A failed write ends the child, so the wait below cannot hang on it; death by a signal then
    // gives -1.
    if (pid > 0 && !input.empty() && ::write(fds[1], input.data(), input.size()) < 0)
        ::kill(pid, SIGKILL);
    ::close(fds[1]);
    if (pid < 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TServerProcess::TServerProcess(const TServerSetup& setup)
{
    fs::create_directories(FDir / "data");
    const std::string config = (FDir / "server.ini").string();
    FConfig = config;
    // Opening the file truncates it, so a repeated call replaces the whole configuration and both
    // port fields. The data folder stays the same, and accounts added earlier remain usable on the
    // new ports.
    const auto writeConfig = [&] {
        FGamePort = FreeLoopbackPort();
        FHttpPort = FreeLoopbackPort();
        // The ports are picked independently and may come out equal.
        while (FHttpPort == FGamePort)
            FHttpPort = FreeLoopbackPort();
        std::ofstream ini(config);
        ini << "[server]\nbind_address = 127.0.0.1\ngame_port = " << FGamePort
            << "\nhttp_port = " << FHttpPort << "\ndata_dir = " << (FDir / "data").string()
            << "\nbot_program = " << ORU_BOT_PROGRAM << "\n";
        if (!setup.PictureUrlBase.empty())
            ini << "picture_url_base = " << setup.PictureUrlBase << "\n";
        ini << "\n[game]\nprepare_ms = " << setup.PrepareMs << "\npicture_ms = " << setup.PictureMs
            << "\nvoting_ms = " << setup.VotingMs << "\ncaptions_ms = " << setup.CaptionsMs
            << "\nending_ms = " << setup.EndingMs << "\nrounds_per_game = " << setup.RoundsPerGame
            << "\n\n[room]\nname = " << setup.RoomName << "\ndescription = Bots and people\nmax_users = 8\n"
            << "publicity = open\ncleanness = clean\nbots = " << setup.Bots << "\n";
    };
    writeConfig();
    const std::string log = (FDir / "server.log").string();
    for (const auto& [name, password] : setup.Members)
        if (RunProgram({ ORU_SERVER_PROGRAM, "--config", config, "adduser", name }, password + "\n", log)
            != 0)
            throw std::runtime_error("oru-server adduser " + name + " failed:\n" + LogText());
    for (const auto& [name, password] : setup.Admins)
        if (RunProgram(
                { ORU_SERVER_PROGRAM, "--config", config, "adduser", name, "--admin" }, password + "\n", log)
            != 0)
            throw std::runtime_error("oru-server adduser " + name + " --admin failed:\n" + LogText());

    // Ports chosen free can be taken by another process before the server listens on them: then the
    // server ends at once, and it starts again on ports chosen anew.
    for (int attempt = 1;; ++attempt) {
        FPid = Spawn({ ORU_SERVER_PROGRAM, "--config", config }, -1, log);
        if (FPid < 0)
            throw std::runtime_error("cannot start " ORU_SERVER_PROGRAM);
        if (Answers())
            return;
        const std::string text = LogText();
        const bool portTaken = text.find("cannot listen") != std::string::npos
            || text.find("Address already in use") != std::string::npos;
        // The fifth failed start is final, so the ports are chosen anew at most four times.
        if (!portTaken || attempt == 5)
            throw std::runtime_error("oru-server ended at start:\n" + text);
        writeConfig();
    }
}

// The comma that ends the expected text keeps a port from matching a longer one: "port 808," is
// not found in "port 8080,".
bool TServerProcess::Answers()
{
    // The server says so once it listens on both of its ports, so another program's listener on one
    // of them is never taken for it.
    const std::string listening = "listening on 127.0.0.1:" + std::to_string(FGamePort) + ", HTTP on port "
        + std::to_string(FHttpPort) + ",";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto listens = [&] {
        const std::string text = LogText();
        const size_t restart = text.rfind("--- restart ---");
        // The search begins at the last restart marker, if any: the ports are unchanged after
        // Restart, so the previous run's line would match at once.
        return text.find(listening, restart == std::string::npos ? 0 : restart) != std::string::npos;
    };
    while (!listens()) {
        int status = 0;
        // WNOHANG gives 0 while the child runs. Once its pid is returned the child is reaped and
        // the number may be reused, so FPid is cleared.
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("oru-server does not answer:\n" + LogText());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TServerProcess::~TServerProcess()
{
    // The members are destroyed after this body, so the server has ended before FDir goes.
    Stop();
}

std::string TServerProcess::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(FHttpPort) + path;
}

std::string TServerProcess::LogText() const
{
    return ReadFile(FDir / "server.log");
}

void TServerProcess::Kill()
{
    if (FPid < 0)
        return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    // Makes a second Kill, or the Stop in the destructor, do nothing.
    FPid = -1;
}

void TServerProcess::Restart()
{
    Kill();
    const std::string log = (FDir / "server.log").string();
    // The new run says again that it listens; only its own line counts.
    std::ofstream(log, std::ios::app) << "--- restart ---\n";
    FPid = Spawn({ ORU_SERVER_PROGRAM, "--config", FConfig }, -1, log);
    if (FPid < 0 || !Answers())
        throw std::runtime_error("oru-server did not start again:\n" + LogText());
}

void TServerProcess::Pause()
{
    // kill with pid -1 would signal every process the user may signal.
    if (FPid > 0)
        ::kill(FPid, SIGSTOP);
}

void TServerProcess::Resume()
{
    if (FPid > 0)
        ::kill(FPid, SIGCONT);
}

void TServerProcess::Stop()
{
    if (FPid < 0)
        return;
    // The server stops its bots on SIGTERM; a paused one has to run again to do so.
    ::kill(FPid, SIGCONT);
    ::kill(FPid, SIGTERM);
    // 500 waits of 10 ms give the server about five seconds before Kill forces the end.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(FPid, nullptr, WNOHANG) == FPid) {
            FPid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
}

} // namespace oru::test
