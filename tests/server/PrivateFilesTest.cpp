/*
 * Checks the permission bits of the folders, files and account database the server makes. Under
 * the fixture's umask, default modes of 0777 and 0666 would come out as 0755 and 0644, so the
 * expected 0700 and 0600 cannot arise by default.
 */
#include "server/PrivateFiles.h"
#include "server/AccountStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using namespace oru;

namespace {

// Masking with 0777 drops the file-type bits, leaving just the permissions to compare.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// A fresh folder, and the usual umask of 022 so that what is private is so by the server's own doing.
class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override { FSavedMask = ::umask(022); }
    // The umask belongs to the whole process, so it is put back for the tests that follow.
    void TearDown() override { ::umask(FSavedMask); }
    mode_t FSavedMask = 0;
    test::TTempFolder FDir { "oru-private-" };
};

} // namespace

TEST_F(PrivateFiles, FoldersAreMadeForTheOwnerAloneAndExistingOnesKeptAsTheyAre)
{
    ::chmod(FDir.Path().c_str(), 0755);
    CreatePrivateFolder(FDir / "data" / "photos");
    EXPECT_EQ(ModeOf(FDir / "data"), 0700u);
    EXPECT_EQ(ModeOf(FDir / "data" / "photos"), 0700u);
    EXPECT_EQ(ModeOf(FDir.Path()), 0755u);
    CreatePrivateFolder(FDir / "data"); // already there
    std::ofstream(FDir / "file") << "x";
    EXPECT_THROW(CreatePrivateFolder(FDir / "file"), std::filesystem::filesystem_error);
}

TEST_F(PrivateFiles, FilesAreWrittenForTheOwnerAlone)
{
    const auto file = FDir / "photo.jpg.part";
    // Longer than the new text and readable by others, so the write must both truncate the file
    // and tighten its mode.
    std::ofstream(file) << "old and longer";
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(WritePrivateFile(file, "new"));
    EXPECT_EQ(ModeOf(file), 0600u);
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(WritePrivateFile(FDir / "missing" / "file", "x"));
}

TEST_F(PrivateFiles, TheAccountDatabaseAndItsJournalsAreForTheOwnerAlone)
{
    const auto path = (FDir / "accounts.db").string();
    {
        // The modes are read while the store is open, when its journals exist beside the database.
        TAccountStore store(path, TPasswordCost::Minimal());
        store.Add("Alice", "secret", 1, 46000.0, 0);
        for (const char* suffix : { "", "-wal", "-shm" })
            EXPECT_EQ(ModeOf(path + suffix), 0600u) << suffix;
    }
    // A database made readable by others before is closed to them when opened.
    for (const char* suffix : { "", "-wal", "-shm" })
        ::chmod((path + suffix).c_str(), 0644);
    TAccountStore reopened(path, TPasswordCost::Minimal());
    EXPECT_TRUE(reopened.Find("Alice"));
    for (const char* suffix : { "", "-wal", "-shm" }) {
        // A journal may be gone after the first store closed, so modes are compared just for what
        // exists.
        if (std::filesystem::exists(path + suffix)) {
            EXPECT_EQ(ModeOf(path + suffix), 0600u) << suffix;
        }
    }
}
