/*
 * Starts real copies of a probe program and reads the lines they print to check that one instance
 * runs per executable file name. A probe that gets the name prints "first"; a later one prints
 * "another raised", and the first then prints "raised". The probes and the test share one
 * temporary runtime folder, so a test can plant or empty a lock file and talk to the socket
 * directly. Each test uses its own executable names, which keeps lock files of one test out of the
 * next.
 */
#include "tests/platform/TempHome.h"
#include "tests/support/TempFolder.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A running copy of the probe under a given executable file name.
class TProbe {
public:
    // Copies the probe under the wanted name once and starts that copy. A second TProbe with the
    // same name runs the same file, which is how a test gets two starts of one program.
    explicit TProbe(const std::string& exeName)
    {
        // Static, so every probe shares one folder. NewFolder also sets up the temporary home, so
        // XDG_RUNTIME_DIR is set before the child process inherits the environment.
        static const std::string folder = oru::test::NewFolder();
        const std::string path = folder + exeName;
        if (!fs::exists(path))
            fs::copy_file(ORU_INSTANCE_PROBE, path);
        FProcess.start(QString::fromStdString(path), {});
        FProcess.waitForStarted(5000);
    }
    ~TProbe()
    {
        // Closing stdin lets the probe end by itself and free its name; it is killed only if that
        // takes more than five seconds.
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.closeWriteChannel();
            if (!FProcess.waitForFinished(5000))
                FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    std::string NextLine()
    {
        // Output can arrive in pieces, so this waits until a whole line is there. A silent or
        // ended probe gives "<no answer>", which fails the comparison instead of hanging the test.
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(5000))
                return "<no answer>";
        return FProcess.readLine().trimmed().toStdString();
    }
    // Ends the probe (its stdin closed) and returns what it printed that was not read yet.
    std::string End()
    {
        FProcess.closeWriteChannel();
        FProcess.waitForFinished(5000);
        return FProcess.readAll().toStdString();
    }
    // Ends the probe without a chance to clean up, so its lock file is left as after a crash.
    void Kill()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }

private:
    QProcess FProcess;
};

TEST(SingleInstance, OnePerExecutableNameAndTheFirstIsRaised)
{
    TProbe first("wimblo");
    ASSERT_EQ(first.NextLine(), "first");

    TProbe second("wimblo");
    EXPECT_EQ(second.NextLine(), "another raised");
    EXPECT_EQ(first.NextLine(), "raised");

    TProbe renamed("wimblo-copy");
    EXPECT_EQ(renamed.NextLine(), "first") << "another file name is an independent instance";
}

TEST(SingleInstance, LockOfAKilledProcessDoesNotBlockTheNextStart)
{
    auto crashed = std::make_unique<TProbe>("wimblo-crash");
    ASSERT_EQ(crashed->NextLine(), "first");
    crashed->Kill();
    crashed.reset();

    TProbe next("wimblo-crash");
    EXPECT_EQ(next.NextLine(), "first");
    TProbe again("wimblo-crash");
    EXPECT_EQ(again.NextLine(), "another raised") << "the new owner listens on the recovered name";
}

// The lock file of an executable name, in the runtime folder the probes use.
std::string LockFile(const std::string& exeName)
{
    // Called for its effect: it sets XDG_RUNTIME_DIR, without which getenv could return null here.
    oru::test::TempHome();
    return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + exeName + ".lock";
}

using oru::test::WriteFile;

TEST(SingleInstance, ALockFileThatNamesNoOwnerIsStale)
{
    struct TCase {
        const char* Name;
        const char* Text;
    };
    for (const TCase& c : { TCase { "empty", "" }, TCase { "garbage", "not a lock\n" },
             TCase { "no process id", "\nwimblo\nhost\n" } }) {
        SCOPED_TRACE(c.Name);
        const std::string name = std::string("wimblo-") + c.Name;
        WriteFile(LockFile(name), c.Text);
        TProbe next(name);
        EXPECT_EQ(next.NextLine(), "first");
        TProbe again(name);
        EXPECT_EQ(again.NextLine(), "another raised") << "the new owner holds the name";
    }
}

TEST(SingleInstance, ALiveOwnerKeepsItsLockEvenWhenItsFileWasEmptied)
{
    TProbe first("wimblo-emptied");
    ASSERT_EQ(first.NextLine(), "first");
    WriteFile(LockFile("wimblo-emptied"), "");
    TProbe second("wimblo-emptied");
    EXPECT_EQ(second.NextLine(), "another raised");
    EXPECT_EQ(first.NextLine(), "raised");
}

TEST(SingleInstance, TheSocketIsTheUsersAloneIgnoresOtherTalkAndGoesWithTheInstance)
{
    std::string socket = LockFile("wimblo-socket");
    // Swaps the five characters of ".lock", so "wimblo-socket.lock" becomes
    // "wimblo-socket.instance" in the same folder.
    socket.replace(socket.size() - 5, 5, ".instance");
    {
        TProbe first("wimblo-socket");
        ASSERT_EQ(first.NextLine(), "first");
        struct stat status { };
        ASSERT_EQ(::stat(socket.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);

        // A connection that closes at once, and one that says something else, raise nothing.
        for (const std::string& said : { std::string(), std::string("hello\n") }) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            // The structure starts zeroed and the last byte is left out of the copy, so the path
            // stays terminated.
            std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
            ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            if (!said.empty()) {
                ASSERT_EQ(::write(fd, said.data(), said.size()), static_cast<ssize_t>(said.size()));
            }
            ::close(fd);
        }
        TProbe second("wimblo-socket");
        EXPECT_EQ(second.NextLine(), "another raised");
        EXPECT_EQ(first.NextLine(), "raised");
        // The one expected "raised" was read above, so anything left over would come from the two
        // foreign connections.
        EXPECT_EQ(first.End(), "") << "raised more than once: by what was not a raise request";
    }
    EXPECT_FALSE(fs::exists(socket)) << "the socket file stays behind";
}

TEST(SingleInstance, EndedInstanceFreesTheName)
{
    {
        TProbe first("wimblo-end");
        ASSERT_EQ(first.NextLine(), "first");
    }
    TProbe next("wimblo-end");
    EXPECT_EQ(next.NextLine(), "first");
}

} // namespace
