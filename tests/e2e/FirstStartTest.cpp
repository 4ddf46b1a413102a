// A first start of the wimblo program itself, copied into a writable program folder of its own, for a
// user who never chose a store folder: the settings file is created inside that folder (never beside
// it under a name run together with the folder's), and the user's end of the program saves it there.

#include "profile/IniFile.h"
#include "tests/platform/TempHome.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace oru::test {
namespace {

// The exit status of the child, or -1 when it has not ended within limitMs.
int WaitForExit(pid_t pid, int limitMs)
{
    int status = 0;
    if (!Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limitMs, Sleeping(20)))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitForFile(const fs::path& path, const fs::path& wrongPath, int limitMs)
{
    return Eventually([&] { return fs::exists(path) || fs::exists(wrongPath); }, limitMs, Sleeping(20))
        && fs::exists(path);
}

TEST(FirstStart, KeepsTheSettingsFileInsideTheProgramFolder)
{
    const fs::path base = NewFolder();
    const fs::path program = base / "ui";
    fs::create_directory(program);
    fs::copy_file(ORU_CLIENT_PROGRAM, program / "wimblo");
    // Its modules go with it, as in an unpacked copy.
    for (const char* module : { "libwimblo-http.so", "libwimblo-audio.so" })
        fs::copy_file(fs::path(ORU_CLIENT_PROGRAM).parent_path() / module, program / module);
    // Nothing listens there: the wizard's discovery fails at once and waits for the user.
    ::setenv("ORU_ADDRESS_LIST_URL", "http://127.0.0.1:1/hostsa.txt", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_FALSE(fs::exists(TempHome().Path() + "/XDG_CONFIG_HOME/Oru.conf")) << "no remembered folder";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string exe = (program / "wimblo").string();
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path ini = program / "oru.ini";
    const bool created = WaitForFile(ini, base / "uioru.ini", 30000);
    // The session's SIGTERM ends the client the way its Exit does, settings saved.
    ::kill(pid, SIGTERM);
    int status = WaitForExit(pid, 30000);
    if (status < 0) {
        ::kill(pid, SIGKILL);
        status = WaitForExit(pid, 5000);
    }
    EXPECT_TRUE(created) << "start-up saves the settings file at once";
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(base / "uioru.ini"));
    EXPECT_FALSE(fs::exists(base / "uibuddies.ini"));
    ASSERT_TRUE(fs::exists(ini));
    const TIniFile saved(ini.string());
    EXPECT_EQ(saved.ReadInteger("SOUNDS", "music_volume", -1), 156) << "the default text of a first start";
    EXPECT_TRUE(saved.ValueExists("LOGIN", "remember_password")) << "the immediate save wrote its keys";
    EXPECT_TRUE(saved.ValueExists("PROXY_PARAMS", "use_proxy"));
}

} // namespace
} // namespace oru::test
