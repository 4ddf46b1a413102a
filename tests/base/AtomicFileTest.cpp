/*
 * Runs AtomicWriteFile on real files in temporary folders and checks what lies on disk afterwards:
 * the content, the mode bits and the number of entries, which gives away a leftover temporary
 * file. The content comes either as a string or from a callback that writes to a temporary path by
 * name. An exception from the callback reaches the caller, while a failing system call is reported
 * in the returned TAtomicWrite, which then tests as false.
 */
#include "base/AtomicFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

using namespace oru;
using oru::test::ReadFile;
using oru::test::TTempFolder;
using oru::test::WriteFile;

namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
// gives 0, which no case here expects.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Counts direct entries only, files and folders alike; the iterator leaves out "." and "..".
size_t EntriesIn(const std::filesystem::path& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

// The rights the written file ends with: kept from the file it replaces unless told otherwise.
TEST(AtomicFile, RightsOfTheWrittenFile)
{
    struct TCase {
        const char* Name;
        bool Exists;
        // The first value is the mode for a new file, the second says whether an existing file's
        // mode wins over it. With 0604 on disk, { 0600, true } ends as 0604 and { 0600, false } as
        // 0600.
        TFileRights Rights;
        mode_t Expected;
    };
    const TCase cases[] = {
        { "a new file gets NewFile", false, { 0640, true }, 0640 },
        { "a replaced file keeps its rights", true, { 0600, true }, 0604 },
        { "fixed rights replace the old ones", true, { 0600, false }, 0600 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        const auto file = folder / "data.bin";
        if (c.Exists) {
            // The old text has 14 bytes and the new one 9, so writing in place without truncating
            // would leave a tail that the content check finds.
            WriteFile(file, "old and longer");
            ::chmod(file.c_str(), 0604);
        }
        // The explicit length carries the zero byte in the middle; built from the literal alone,
        // the string would end after "new".
        const TAtomicWrite written = AtomicWriteFile(file.string(), std::string("new\0bytes", 9), c.Rights);
        ASSERT_TRUE(written) << written.Error;
        EXPECT_EQ(ReadFile(file), std::string("new\0bytes", 9));
        EXPECT_EQ(ModeOf(file), c.Expected);
        EXPECT_EQ(EntriesIn(folder.Path()), 1u) << "no temporary file is left";
    }
}

TEST(AtomicFile, ContentWrittenByNameReplacesTheFile)
{
    TTempFolder folder;
    const auto file = folder / "package.dat";
    WriteFile(file, "old");
    std::string seen;
    const TAtomicWrite written = AtomicWriteFile(file.string(), [&](const std::string& temporary) {
        seen = temporary;
        // The temporary file must share the target's folder, because a rename cannot cross file
        // systems.
        EXPECT_EQ(std::filesystem::path(temporary).parent_path(), folder.Path());
        WriteFile(temporary, "written by name");
    });
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadFile(file), "written by name");
    // The temporary name must be gone once its content has taken the target's place.
    EXPECT_FALSE(std::filesystem::exists(seen));
}

// Whatever fails, the old file stays as it was and no temporary file is left beside it.
TEST(AtomicFile, FailuresLeaveTheOldFile)
{
    TTempFolder folder;
    const auto file = folder / "keep.txt";
    WriteFile(file, "old");

    EXPECT_THROW(AtomicWriteFile(file.string(),
                     [](const std::string& temporary) {
                         WriteFile(temporary, "half");
                         // Thrown after "half" is already on disk, so the temporary file exists
                         // and has to be removed while the exception passes through.
                         throw std::runtime_error("disk full");
                     }),
        std::runtime_error);
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);

    // No temporary file can be created in a folder that does not exist. The result then carries
    // that error number and the folder, with a slash at its end.
    const TAtomicWrite missing = AtomicWriteFile((folder / "missing" / "file").string(), "x");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.NoTemporary);
    EXPECT_EQ(missing.Error, ENOENT);
    EXPECT_EQ(missing.Folder, (folder / "missing").string() + "/");

    // Renaming over a folder fails after the content was written.
    std::filesystem::create_directory(folder / "sub");
    const TAtomicWrite overFolder = AtomicWriteFile((folder / "sub").string(), "x");
    EXPECT_FALSE(overFolder);
    EXPECT_FALSE(overFolder.NoTemporary);
    // The two entries are keep.txt and sub; a third would be the temporary file.
    EXPECT_EQ(EntriesIn(folder.Path()), 2u);
    EXPECT_EQ(ReadFile(file), "old");
}

TEST(AtomicFile, ALinkIsWrittenThrough)
{
    TTempFolder folder;
    std::filesystem::create_directory(folder / "real");
    WriteFile(folder / "real" / "target.ini", "old");
    // A relative link target is resolved from the link's own folder, not from the working
    // directory.
    std::filesystem::create_symlink("real/target.ini", folder / "link.ini");
    // A plain rename onto link.ini would replace the link itself and leave target.ini old, so the
    // link has to be resolved before writing.
    ASSERT_TRUE(AtomicWriteFile((folder / "link.ini").string(), "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
    EXPECT_EQ(ReadFile(folder / "real" / "target.ini"), "new");
}
