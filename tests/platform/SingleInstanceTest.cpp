#include "tests/platform/TempHome.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// A running copy of the probe under a given executable file name.
class TProbe {
public:
    explicit TProbe(const std::string& exeName)
    {
        static const std::string folder = oru::test::NewFolder();
        const std::string path = folder + exeName;
        if (!fs::exists(path))
            fs::copy_file(ORU_INSTANCE_PROBE, path);
        FProcess.start(QString::fromStdString(path), {});
        FProcess.waitForStarted(5000);
    }
    ~TProbe()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.closeWriteChannel();
            if (!FProcess.waitForFinished(5000))
                FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    std::string NextLine()
    {
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(5000))
                return "<no answer>";
        return FProcess.readLine().trimmed().toStdString();
    }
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
