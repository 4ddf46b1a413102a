// oru-pack as a user runs it: the package is written through a temporary file of its own beside the
// target, so a file the user keeps under any name there survives, and entry names are listed and
// extracted the way the client looks them up.
#include "media/ZPackage.h"
#include "tests/platform/TempHome.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace oru;
namespace fs = std::filesystem;

namespace {

using test::ReadFile;
using test::WriteFile;

// Runs oru-pack with the arguments; its exit status, standard output in Output.
int Pack(const std::vector<std::string>& args, std::string* output = nullptr)
{
    std::string command = "'" ORU_PACK_PATH "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return -1;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output)
        *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(PackTool, CreateKeepsTheUsersFilesBesideTheTarget)
{
    const fs::path folder = test::NewFolder();
    WriteFile(folder / "bling1.mp3", "ding");
    WriteFile(folder / "sfx.dat.tmp", "the user's own notes");
    const std::string out = (folder / "sfx.dat").string();
    ASSERT_EQ(Pack({ "create", out, (folder / "bling1.mp3").string() }), 0);

    EXPECT_EQ(ReadFile(folder / "sfx.dat.tmp"), "the user's own notes");
    EXPECT_EQ(Names(folder), (std::set<std::string> { "bling1.mp3", "sfx.dat", "sfx.dat.tmp" }))
        << "no temporary file is left";
    std::string listed;
    ASSERT_EQ(Pack({ "list", out }, &listed), 0);
    EXPECT_EQ(listed, "bling1.mp3\n");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(out).permissions()), 0666 & ~mask)
        << "a package gets the permissions of any new file";

    // A run that fails (an input is missing) leaves the earlier package and nothing else.
    EXPECT_NE(Pack({ "create", out, (folder / "missing.mp3").string() }), 0);
    EXPECT_EQ(Names(folder), (std::set<std::string> { "bling1.mp3", "sfx.dat", "sfx.dat.tmp" }));
    ASSERT_EQ(Pack({ "list", out }, &listed), 0);
    EXPECT_EQ(listed, "bling1.mp3\n");
}

TEST(PackTool, NulPaddedNamesAreListedAndExtractedTrimmed)
{
    const fs::path folder = test::NewFolder();
    const std::string package = (folder / "music.dat").string();
    TZPackageWriter writer;
    writer.Add(std::string("tune.mod") + std::string(32, '\0'), { 'm', 'o', 'd' });
    writer.Save(package, false, 0);

    std::string listed;
    ASSERT_EQ(Pack({ "list", package }, &listed), 0);
    EXPECT_EQ(listed, "tune.mod\n");
    const std::string extracted = (folder / "tune.mod").string();
    ASSERT_EQ(Pack({ "extract", package, "tune.mod", "-o", extracted }), 0);
    EXPECT_EQ(ReadFile(extracted), "mod");
}

} // namespace
