/*
 * Runs one child process per bot and starts it again after a pause that doubles while it keeps
 * ending early. Start forks the children, then a timer polls them without blocking and respawns
 * those that are due. The pipe to each child's input is its lifeline: Stop closes the pipes, and
 * Reap collects the exits and kills what outstays the grace time. Stop must come before Reap, or
 * the children have no cue to end.
 */
#include "server/BotKeeper.h"

#include "server/PrivateFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace oru {

namespace {

using TSteady = std::chrono::steady_clock;

constexpr auto WatchEvery = std::chrono::milliseconds(200);
constexpr auto LongRun = std::chrono::seconds(60); // a bot that ran this long starts its back-off over
// Also the wait after a failed start, where no process came into being.
constexpr auto LongestPause = std::chrono::seconds(60);

// Gives an empty string when nothing executable is found. A name with a slash is used as it
// stands; otherwise the first match on PATH wins, and an empty PATH entry means the current
// directory.
std::string Resolve(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// An exit status of 127 is also what Spawn's child gives when execv fails.
std::string EndText(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

TBotKeeper::TBotKeeper(asio::io_context& io, std::function<void(const std::string&)> log)
    : FTimer(io)
    , FLog(std::move(log))
{
}

// After an earlier Stop and Reap this costs nothing: the pipes are closed already and no child is
// left to wait for.
TBotKeeper::~TBotKeeper()
{
    Stop();
    Reap(std::chrono::seconds(2));
}

std::vector<std::string> TBotKeeper::Names(size_t count)
{
    static const char* const base[] = { "Pixel", "Gizmo", "Sprocket", "Doodle", "Noodle", "Widget", "Bleep",
        "Rusty", "Sparky", "Cogs", "Dottie", "Byte" };
    constexpr size_t n = std::size(base);
    std::vector<std::string> names;
    // With 12 base names, index 0 gives "PixelBot", 12 gives "Pixel2Bot" and 25 gives "Gizmo3Bot"
    // (25 % 12 = 1, 25 / 12 + 1 = 3).
    for (size_t i = 0; i < count; ++i)
        names.push_back(std::string(base[i % n]) + (i < n ? "" : std::to_string(i / n + 1)) + "Bot");
    return names;
}

void TBotKeeper::Start(const std::string& program, const std::string& host, uint16_t port,
    const std::string& storeRoot, std::vector<TBotSeat> bots)
{
    if (bots.empty())
        return;
    FProgram = Resolve(program);
    if (FProgram.empty()) {
        FLog("bot program \"" + program + "\" not found; the rooms run without bots");
        return;
    }
    FAddress = host + ":" + std::to_string(port);
    FStoreRoot = storeRoot;
    FStopped = false;
    for (TBotSeat& seat : bots)
        FBots.push_back({ std::move(seat) });
    for (TBot& bot : FBots)
        Spawn(bot);
    FLog("started " + std::to_string(FBots.size()) + " bots with " + FProgram);
    Watch();
}

// On success sets Pid and Input. On failure Pid stays 0 and RestartAt is set, so Watch tries again
// a minute later.
void TBotKeeper::Spawn(TBot& bot)
{
    const std::string store = FStoreRoot + "/" + bot.Seat.Name;
    try {
        CreatePrivateFolder(store);
    } catch (const std::exception&) {
        // The bot says itself that it cannot keep its settings.
    }
    // Everything the child needs is made before fork: after it only async-signal-safe calls are made.
    const std::vector<std::string> args = { FProgram, "--server", FAddress, "--guest", bot.Seat.Name,
        "--room", bot.Seat.Room, "--store", store, "--play", "--no-history" };
    // The pointers lead into args, which must stay alive and unchanged until execv.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int input[2];
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Close-on-exec keeps this pipe out of the other bots. A copy of the write end held by one of
    // them would keep the pipe open after Stop closes it here.
    if (devNull < 0 || pipe2(input, O_CLOEXEC) != 0) {
        if (devNull >= 0)
            close(devNull);
        FLog("cannot start bot " + bot.Seat.Name + ": out of file descriptors");
        bot.RestartAt = TSteady::now() + LongestPause;
        return;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A bot must not outlive its server, however the server ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the server died between fork and prctl, no signal will come; the changed parent
        // tells.
        if (getppid() != parent)
            _exit(0);
        // The copies made by dup2 do not close on exec, so they outlive execv while the originals
        // go.
        dup2(input[0], STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        close_range(3, ~0U, 0); // none of the server's sockets
        execv(argv[0], argv.data());
        // Reached only when execv fails. Unlike exit, this runs no exit handlers and flushes no
        // buffers copied from the server.
        _exit(127);
    }
    close(devNull);
    close(input[0]);
    bot.StartedAt = TSteady::now();
    if (pid < 0) {
        close(input[1]);
        FLog("cannot start bot " + bot.Seat.Name);
        ++bot.Failures;
        bot.RestartAt = bot.StartedAt + LongestPause;
        return;
    }
    bot.Pid = pid;
    bot.Input = input[1];
}

void TBotKeeper::Watch()
{
    FTimer.expires_after(WatchEvery);
    FTimer.async_wait([this](std::error_code ec) {
        // Stop's cancel sets ec; FStopped catches a wait that had already expired by then.
        if (ec || FStopped)
            return;
        const auto now = TSteady::now();
        for (TBot& bot : FBots) {
            int status = 0;
            // Waits for this pid alone, so other children of the process are left to their owners.
            if (bot.Pid > 0 && waitpid(bot.Pid, &status, WNOHANG) == bot.Pid) {
                bot.Pid = 0;
                close(bot.Input);
                bot.Input = -1;
                if (now - bot.StartedAt >= LongRun)
                    bot.Failures = 0;
                // The pause is 1 s at 0 failures, 2 s at 1 and 32 s at 5; at 6 it would be 64 s
                // and is cut to 60. Capping the exponent keeps the shift in range.
                const auto pause = std::min<TSteady::duration>(
                    LongestPause, std::chrono::seconds(1) * (1 << std::min(bot.Failures, 6)));
                ++bot.Failures;
                bot.RestartAt = now + pause;
                FLog("bot " + bot.Seat.Name + " ended (" + EndText(status) + "); starting it again in "
                    + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(pause).count()) + " s");
            }
            if (bot.Pid == 0 && now >= bot.RestartAt)
                Spawn(bot);
        }
        Watch();
    });
}

// Does not wait: the pids stay set for Reap. Input becomes -1, so a second call closes nothing
// twice.
void TBotKeeper::Stop()
{
    FStopped = true;
    FTimer.cancel();
    for (TBot& bot : FBots) {
        if (bot.Input >= 0)
            close(bot.Input);
        bot.Input = -1;
    }
}

// Blocks the calling thread, looking every 10 ms. The deadline is tested after a collecting pass,
// so even a grace time of zero picks up bots that have ended.
void TBotKeeper::Reap(std::chrono::milliseconds grace)
{
    const auto deadline = TSteady::now() + grace;
    for (;;) {
        for (TBot& bot : FBots) {
            int status = 0;
            if (bot.Pid > 0 && waitpid(bot.Pid, &status, WNOHANG) == bot.Pid)
                bot.Pid = 0;
        }
        if (Running() == 0)
            return;
        if (TSteady::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (TBot& bot : FBots) {
        if (bot.Pid > 0) {
            FLog("bot " + bot.Seat.Name + " did not end; killing it");
            kill(bot.Pid, SIGKILL);
            // Collects the killed child so that it does not stay a zombie; SIGKILL cannot be
            // ignored.
            waitpid(bot.Pid, nullptr, 0);
            bot.Pid = 0;
        }
    }
}

// A child that has ended still counts until Watch or Reap has collected it.
size_t TBotKeeper::Running() const
{
    return static_cast<size_t>(
        std::count_if(FBots.begin(), FBots.end(), [](const TBot& b) { return b.Pid > 0; }));
}

} // namespace oru
