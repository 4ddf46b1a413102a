/*
 * Checks how TIniFile reads, edits and saves settings text, mostly by comparing the whole text
 * byte for byte. The first tests work in memory through FromText and Text; the later ones use real
 * files in fresh folders and go through UpdateFile. Between them they fix two promises: an edit
 * touches nothing but the line it is about, and a save that fails leaves the previous file and no
 * leftovers. Tests that change a process limit put it back before they go on.
 */
#include "profile/IniFile.h"
#include "tests/platform/PlainUser.h"
#include "tests/platform/TempHome.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace oru;

namespace {

using test::ReadFile;

TEST(IniFile, WritingKeepsEveryOtherLineByteForByte)
{
    // A deliberately untidy file: a line before the first section, mixed line ends, a byte that is
    // not valid UTF-8, odd spacing, and a last line without a line end.
    const std::string original = "; settings of an older version\r\n"
                                 "stray line without equals\r\n"
                                 "[Main]\r\n"
                                 "  Colour  =  blue  \r\n"
                                 "name=Caf\xE9\r\n"
                                 "\r\n"
                                 "; comment before the next section\r\n"
                                 "[unknown section]\n"
                                 "odd   spacing=\t x \n"
                                 "[Sounds]\r\n"
                                 "volume=10";
    TIniFile ini = TIniFile::FromText(original);
    // Names match without regard to case, and the line keeps its own spelling and the spacing
    // around the equals sign. The two blanks after the old value go with it.
    ini.WriteString("MAIN", "colour", "red");
    // A new key goes after the section's last key, before the blank line and the comment that lead
    // to the next section.
    ini.WriteString("main", "added", "1");
    // This key is on the unfinished last line. The line gets its CRLF here, otherwise the [New]
    // header added next would be glued to the value.
    ini.WriteInteger("sounds", "VOLUME", 99);
    ini.WriteString("New", "key", "v");
    EXPECT_EQ(ini.Text(),
        "; settings of an older version\r\n"
        "stray line without equals\r\n"
        "[Main]\r\n"
        "  Colour  =  red\r\n"
        "name=Caf\xE9\r\n"
        "added=1\r\n"
        "\r\n"
        "; comment before the next section\r\n"
        "[unknown section]\n"
        "odd   spacing=\t x \n"
        "[Sounds]\r\n"
        "volume=99\r\n"
        "[New]\r\n"
        "key=v\r\n");
}

TEST(IniFile, LowerCaseSectionNameUpdatesTheExistingSection)
{
    TIniFile ini = TIniFile::FromText("[PROXY_PARAMS]\r\nuse_proxy=0\r\n[TCP_PARAMS]\r\nread_timeout=-1\r\n");
    ini.WriteBool("proxy_params", "use_proxy", true);
    ini.WriteString("proxy_params", "proxy_server", "gate");
    EXPECT_EQ(ini.Text(),
        "[PROXY_PARAMS]\r\nuse_proxy=1\r\nproxy_server=gate\r\n[TCP_PARAMS]\r\nread_timeout=-1\r\n");
}

TEST(IniFile, LineBreaksInValuesCannotAddLines)
{
    TIniFile ini = TIniFile::FromText("[MAIN]\r\n");
    // Written as is, this value would open a [LOGIN] section with a password in it. The section
    // must still hold a single key afterwards.
    ini.WriteString("MAIN", "ignoredusers_x", "a\r\n[LOGIN]\r\npassword=b");
    EXPECT_EQ(ini.ReadSection("MAIN").size(), 1u);
    EXPECT_FALSE(ini.SectionExists("LOGIN"));
}

// One text and what the three readers make of the same key. The defaults passed in are "def", 7
// and true, so a case that expects exactly these shows that the reader fell back.
struct TReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* asString; // ReadString with default "def"
    int32_t asInteger; // ReadInteger with default 7
    bool asBool; // ReadBool with default true
};
// Found by GoogleTest through the argument type; a failing case is then shown by its name instead
// of its raw bytes.
void PrintTo(const TReadCase& c, std::ostream* os)
{
    *os << c.name;
}
class IniRead : public ::testing::TestWithParam<TReadCase> { };

TEST_P(IniRead, FollowsTheAccessRules)
{
    const TReadCase& c = GetParam();
    const TIniFile ini = TIniFile::FromText(c.text);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.asString);
    EXPECT_EQ(ini.ReadInteger(c.section, c.key, 7), c.asInteger);
    EXPECT_EQ(ini.ReadBool(c.section, c.key, true), c.asBool);
}

// An empty value counts as present for ReadString, which gives "", but not as a number, so
// ReadInteger gives 7. 2147483648 is one more than an int32_t can hold and also falls back.
// Letters outside ASCII are folded as single bytes: \xC4 matches \xE4. A line is split at its
// first equals sign, so "a=x=y" has the value "x=y".
INSTANTIATE_TEST_SUITE_P(Cases, IniRead,
    ::testing::Values(TReadCase { "missing key", "[S]\r\nb=1\r\n", "S", "a", "def", 7, true },
        TReadCase { "missing section", "[T]\r\na=1\r\n", "S", "a", "def", 7, true },
        TReadCase { "names ignore case", "[sEc]\r\nKeY=0\r\n", "SEC", "key", "0", 0, false },
        TReadCase {
            "accented names ignore case", "[M\xC4IN]\r\nn\xE9=2\r\n", "m\xE4in", "N\xC9", "2", 2, true },
        TReadCase { "value trimmed", "[S]\r\na=  -12 \t\r\n", "S", "a", "-12", -12, true },
        TReadCase { "empty value", "[S]\r\na=\r\n", "S", "a", "", 7, true },
        TReadCase { "not an integer", "[S]\r\na=12abc\r\n", "S", "a", "12abc", 7, true },
        TReadCase { "out of range", "[S]\r\na=2147483648\r\n", "S", "a", "2147483648", 7, true },
        TReadCase { "any non-zero is true", "[S]\r\na=2\r\n", "S", "a", "2", 2, true },
        TReadCase { "LF line ends", "[S]\na=0\nb=1\n", "S", "b", "1", 1, true },
        TReadCase { "key of another section", "[S]\r\n[T]\r\na=0\r\n", "S", "a", "def", 7, true },
        TReadCase { "first key wins", "[S]\r\na=1\r\na=0\r\n", "S", "a", "1", 1, true },
        TReadCase { "comment is no key", "[S]\r\n;a=0\r\n", "S", ";a", "def", 7, true },
        TReadCase { "equals in value", "[S]\r\na=x=y\r\n", "S", "a", "x=y", 7, true }));

TEST(IniFile, ReadSectionListsKeysInFileOrder)
{
    // The blanks around "Zeta" are trimmed but its capital is kept, the comment line is not
    // listed, and the list stops at the next header.
    const TIniFile ini = TIniFile::FromText("[SERVERIPS]\r\n  Zeta  =1\r\n; c\r\nalpha=2\r\n[X]\r\nb=3\r\n");
    EXPECT_EQ(ini.ReadSection("serverips"), (std::vector<std::string> { "Zeta", "alpha" }));
    EXPECT_TRUE(ini.ValueExists("SERVERIPS", "zeta"));
    EXPECT_FALSE(ini.ValueExists("SERVERIPS", "b"));
}

TEST(IniFile, FileRoundTripAndMissingFile)
{
    const std::string path = test::NewFolder() + "oru.ini";
    // The file does not exist yet. That reads as empty text and is no error; UpdateFile creates
    // it.
    TIniFile ini(path);
    EXPECT_EQ(ini.Text(), "");
    ini.WriteString("MAIN", "k", "v");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(path), "[MAIN]\r\nk=v\r\n");
    EXPECT_EQ(TIniFile(path).ReadString("main", "K", ""), "v");
}

// A full disk in the middle of the write: the file-size limit makes the write fail part way.
TEST(IniFile, FailedWriteLeavesThePreviousFileIntact)
{
    // The folder is new and holds nothing else, so the entry count at the end would reveal a
    // temporary file.
    const std::string folder = test::NewFolder();
    const std::string path = folder + "oru.ini";
    TIniFile ini(path);
    ini.WriteString("MAIN", "k", "old");
    ini.UpdateFile();
    const std::string before = ReadFile(path);

    ini.WriteString("MAIN", "k", std::string(4096, 'x'));
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // the write fails with an error that UpdateFile can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The new value
    // of 4096 characters cannot fit into 1024 bytes, so the write is bound to break off.
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "no temporary file is left";
}

// The index follows what the lines say after every write, also when a written value turns a key line
// into a section header or a key is itself written as one.
TEST(IniFile, WritesThatChangeTheSectionsAreIndexedAgain)
{
    // The control character before the bracket is trimmed like a blank, so this line is the key
    // "[" with the value 1. It is no header as long as it has no closing bracket.
    TIniFile ini = TIniFile::FromText("[A]\r\n\x01[=1\r\nk=v\r\n");
    // The line becomes "\x01[=x]", which now reads as the header of a section named "=x". The line
    // k=v below it changes its section although nobody wrote to it.
    ini.WriteString("A", "[", "x]");
    EXPECT_FALSE(ini.ValueExists("A", "k")) << "k now belongs to the section \"=x\"";
    EXPECT_EQ(ini.ReadString("=x", "k", ""), "v");
    ini.WriteString("A", "added", "1");
    // A header is recognised by its brackets even when text follows, so this write creates section
    // B. The next key of A must then go in front of that line, or it would belong to B.
    ini.WriteString("A", "[B]", "2");
    ini.WriteString("A", "later", "3");
    // "[B]=2" reads as the header of section B, so A's keys go on before it.
    EXPECT_EQ(ini.Text(), "[A]\r\nadded=1\r\nlater=3\r\n[B]=2\r\n\x01[=x]\r\nk=v\r\n");
    EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string> { "added", "later" }));
    EXPECT_TRUE(ini.SectionExists("B"));
    EXPECT_FALSE(ini.ValueExists("B", "later"));
}

TEST(IniFile, LeadingByteOrderMarkIsSkippedAndKept)
{
    const std::string bom = "\xEF\xBB\xBF";
    // Were the mark taken as part of the first line, that line would not start with a bracket and
    // [MAIN] would not be found. The write below would then add a second [MAIN] at the end.
    TIniFile ini = TIniFile::FromText(bom + "[MAIN]\r\nk=v\r\n[SOUNDS]\r\nmusic_volume=7\r\n");
    EXPECT_TRUE(ini.SectionExists("MAIN"));
    EXPECT_EQ(ini.ReadString("MAIN", "k", ""), "v");
    ini.WriteString("MAIN", "added", "1");
    EXPECT_EQ(ini.Text(), bom + "[MAIN]\r\nk=v\r\nadded=1\r\n[SOUNDS]\r\nmusic_volume=7\r\n")
        << "no second [MAIN] section";
    // The same three bytes on a later line are ordinary text and belong to the key's name.
    EXPECT_EQ(TIniFile::FromText("[MAIN]\r\n" + bom + "x=1\r\n").ReadString("MAIN", bom + "x", "-"), "1")
        << "only a mark at the very start is skipped";
}

TEST(IniFile, AnUnchangedTextIsNotWrittenAgainButMustStillBeWritable)
{
    const std::string path = test::NewFolder() + "oru.ini";
    {
        std::ofstream(path, std::ios::binary) << "[MAIN]\r\nk=old\r\n";
    }
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        TIniFile ini(path);
        ini.WriteString("MAIN", "k", "old");
        ini.UpdateFile();
    }
    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A file replaced by a new one has another inode number, so an equal number shows that the old
    // file was left in place. Comparing contents could not tell the two apart.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same bytes replaced the file";
    {
        TIniFile ini(path);
        ini.WriteString("MAIN", "k", "new");
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadFile(path), "[MAIN]\r\nk=new\r\n");
    // A file deleted after it was read is written again; one that became read-only fails as before.
    {
        TIniFile ini(path);
        ::unlink(path.c_str());
        // Nothing was changed in memory, yet the file is gone, so an unchanged text alone is no
        // reason to skip the write.
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadFile(path), "[MAIN]\r\nk=new\r\n");
    ::chmod(path.c_str(), 0444);
    // Root may write regardless of the permission bits, so this part has to run as an ordinary
    // user. The text is unchanged here as well, and the save must still report that the file
    // cannot be written.
    test::AsPlainUser([&] {
        TIniFile ini(path);
        EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    });
}

TEST(IniFile, ReadOnlyFileIsAFailedSave)
{
    const std::string path = test::NewFolder() + "oru.ini";
    {
        std::ofstream(path, std::ios::binary) << "[MAIN]\r\nk=old\r\n";
    }
    ::chmod(path.c_str(), 0444);
    // Replacing a file by renaming needs rights on the folder, not on the file, so a save done
    // that way could overwrite a read-only file. The save must refuse instead, with the system's
    // reason in the message.
    test::AsPlainUser([&] {
        TIniFile ini(path);
        ini.WriteString("MAIN", "k", "new");
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "a file the user may not write was replaced";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write " + path + ": Permission denied");
        }
    });
    EXPECT_EQ(ReadFile(path), "[MAIN]\r\nk=old\r\n");
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST(IniFile, SymbolicLinkIsWrittenThroughToItsTarget)
{
    const std::string folder = test::NewFolder();
    const std::string elsewhere = test::NewFolder();
    std::ofstream(elsewhere + "real.ini", std::ios::binary) << "[MAIN]\r\nk=old\r\n";
    // A chain of two links, the second relative to its own folder.
    std::filesystem::create_symlink(
        "../" + std::filesystem::path(elsewhere).parent_path().filename().string() + "/real.ini",
        folder + "middle.ini");
    // oru.ini leads to middle.ini by an absolute path, and that one leads on by a path like
    // "../dir-abc/real.ini". Such a path counts from the folder of the link itself, not from the
    // current folder.
    std::filesystem::create_symlink(folder + "middle.ini", folder + "oru.ini");
    TIniFile ini(folder + "oru.ini");
    ini.WriteString("MAIN", "k", "new");
    ini.UpdateFile();

    EXPECT_TRUE(std::filesystem::is_symlink(folder + "oru.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "middle.ini"));
    EXPECT_EQ(ReadFile(elsewhere + "real.ini"), "[MAIN]\r\nk=new\r\n");
    // The folder must hold just the two links. A temporary file left beside either the links or
    // the target would change one of these counts.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1)
        << "no temporary file is left";

    // A link whose target does not exist yet: the target is created, the link stays.
    std::filesystem::create_symlink(elsewhere + "new.ini", folder + "fresh.ini");
    TIniFile fresh(folder + "fresh.ini");
    fresh.WriteString("MAIN", "k", "v");
    fresh.UpdateFile();
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "fresh.ini"));
    EXPECT_EQ(ReadFile(elsewhere + "new.ini"), "[MAIN]\r\nk=v\r\n");
}

} // namespace
