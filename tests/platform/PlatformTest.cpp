/*
 * Tests the platform layer against the real system: time-zone bias, stored passwords and their key
 * file, user settings, the store folder and the opening of web addresses. A global environment
 * first moves the user's folders into a temporary home and then makes the one application object
 * Qt needs. Key file path and notice sink hold for the whole process, so fixtures that change them
 * put them back in TearDown. Key files are checked on a thread that gives up the superuser's file
 * powers, since otherwise an unreadable file could still be read.
 */
#include "platform/DataProtection.h"
#include "platform/Notice.h"
#include "platform/OpenUrl.h"
#include "platform/StoreFolder.h"
#include "platform/TimeZone.h"
#include "platform/UserSettings.h"
#include "tests/platform/PlainUser.h"
#include "tests/platform/TempHome.h"

#include <QCoreApplication>
#include <QObject>
#include <QUrl>

#include <QDesktopServices>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace oru;

namespace {

// The application object that QStandardPaths and the local sockets want, made once for the program.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The home has to be moved before Qt works out a path. The two names below become part of
        // those paths, as in Oru/wimblo/ and Oru.conf further down.
        test::TempHome();
        QCoreApplication::setOrganizationName("Oru");
        QCoreApplication::setApplicationName("wimblo");
        FApp = std::make_unique<QCoreApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApp.reset(); }

private:
    // QCoreApplication keeps references to these for as long as it lives, so they are members
    // declared before FApp and not locals of SetUp.
    int FArgc = 1;
    char FArg0[16] = "platform_tests";
    char* FArgv[2] = { FArg0, nullptr };
    std::unique_ptr<QCoreApplication> FApp;
};
// GoogleTest owns and deletes the environment. The variable is there only to make the registration
// run before the tests start.
const auto* GQt = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// ---- time-zone bias

struct TZoneCase {
    const char* zone;
    int year, month, day;
    // Minutes to add to local time to get UTC: positive west of Greenwich, negative east of it.
    int bias;
};
void PrintTo(const TZoneCase& c, std::ostream* os)
{
    *os << c.zone << " " << c.year << "-" << c.month << "-" << c.day;
}
class TimeZoneBias : public ::testing::TestWithParam<TZoneCase> { };

TEST_P(TimeZoneBias, IsUtcMinusLocalInMinutes)
{
    const TZoneCase& c = GetParam();
    const char* saved = std::getenv("TZ");
    // Copied, because the setenv below may overwrite the storage that getenv points to.
    const std::string old = saved ? saved : "";
    ::setenv("TZ", c.zone, 1);
    std::tm noon {};
    // Noon UTC falls on the same date in each listed zone and far from any clock change. timegm
    // reads the fields as UTC whatever TZ says.
    noon.tm_year = c.year - 1900;
    noon.tm_mon = c.month - 1;
    noon.tm_mday = c.day;
    noon.tm_hour = 12;
    EXPECT_EQ(TimeZoneBiasAt(::timegm(&noon)), c.bias);
    // A variable that was unset is removed again, since an empty TZ would mean UTC. The tzset
    // after it makes the C library drop the zone it remembers.
    saved ? ::setenv("TZ", old.c_str(), 1) : ::unsetenv("TZ");
    tzset();
}

// The sign in a POSIX zone is that of the bias: EST5 gives 5 * 60 = 300, or 240 in summer, and
// IST-5:30 gives -330. The rules for summer time are written out, so no zone database is needed.
INSTANTIATE_TEST_SUITE_P(Zones, TimeZoneBias,
    ::testing::Values(TZoneCase { "UTC0", 2024, 1, 15, 0 },
        TZoneCase { "EST5EDT,M3.2.0,M11.1.0", 2024, 1, 15, 300 },
        TZoneCase { "EST5EDT,M3.2.0,M11.1.0", 2024, 7, 15, 240 },
        TZoneCase { "CET-1CEST,M3.5.0,M10.5.0/3", 2024, 1, 15, -60 },
        TZoneCase { "CET-1CEST,M3.5.0,M10.5.0/3", 2024, 7, 15, -120 },
        TZoneCase { "IST-5:30", 2024, 7, 15, -330 }));

// ---- password protection

class Passwords : public ::testing::Test {
protected:
    void TearDown() override { SetDataProtectionKeyFile(""); }
};

TEST_F(Passwords, RoundTripUnderAFreshKeyFileOnlyTheUserCanRead)
{
    const std::string keyFile = DataProtectionKeyFile();
    EXPECT_EQ(keyFile.rfind(test::TempHome().Path(), 0), 0u) << keyFile;
    for (const std::string& password :
        std::vector<std::string> { "a", "hunter2", "p\xE4ss w=rd; [x]", std::string(300, 'z') }) {
        const std::string stored = ProtectPassword(password);
        EXPECT_TRUE(IsProtectedPassword(stored)) << stored;
        // A very short password can turn up in the encoded text by chance, so only longer ones are
        // searched for.
        if (password.size() > 4) {
            EXPECT_EQ(stored.find(password), std::string::npos);
        }
        // Without blanks or line breaks the value can stand as one word on a line of a settings
        // file.
        EXPECT_EQ(stored.find_first_of(" \t\r\n"), std::string::npos);
        EXPECT_NE(ProtectPassword(password), stored) << "every value gets its own nonce";
        EXPECT_EQ(UnprotectPassword(stored), password);
    }
    struct stat st { };
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    // The key was made by the first ProtectPassword. Only its owner may read or write it, and it
    // holds 32 bytes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST_F(Passwords, EmptyAndClearTextValues)
{
    EXPECT_EQ(ProtectPassword(""), "");
    EXPECT_EQ(UnprotectPassword(""), "");
    EXPECT_EQ(UnprotectPassword("hunter2"), "hunter2") << "written in clear by an older version";
}

TEST_F(Passwords, ValuesThatDoNotDecryptReadEmpty)
{
    const std::string stored = ProtectPassword("secret");
    std::string flipped = stored;
    // Always a real change: A becomes B and anything else becomes A. Both are valid base64
    // characters, so the value still decodes and has to be refused when it is decrypted.
    flipped[flipped.size() / 2 + 4] = flipped[flipped.size() / 2 + 4] == 'A' ? 'B' : 'A';
    for (const std::string& bad : std::vector<std::string> { flipped, stored.substr(0, stored.size() - 6),
             std::string(ProtectedPrefix), std::string(ProtectedPrefix) + "!!not base64!!" })
        EXPECT_EQ(UnprotectPassword(bad), "") << bad;

    // Names a key file that does not exist yet, so the read has no key at all and must leave it
    // that way.
    SetDataProtectionKeyFile(test::NewFolder() + "other.key");
    EXPECT_EQ(UnprotectPassword(stored), "") << "another user's key";
    EXPECT_FALSE(std::filesystem::exists(DataProtectionKeyFile())) << "reading never creates a key";
}

// A key file that cannot serve as the user's key is moved aside, kept as it was, and a new key is made;
// the log says so. Reading a value never touches the file.
struct TBadKeyCase {
    const char* name;
    // False when this machine cannot make such a file.
    std::function<bool(const std::string& path)> make;
    const char* problem;
};
void PrintTo(const TBadKeyCase& c, std::ostream* os)
{
    *os << c.name;
}
class BadKeyFile : public ::testing::TestWithParam<TBadKeyCase> {
protected:
    void TearDown() override
    {
        SetDataProtectionKeyFile("");
        // The sink writes to a vector local to BadKeyCase, so it must not stay installed for later
        // tests.
        SetNoticeSink({});
    }
};

bool WriteKeyBytes(const std::string& path, size_t count, mode_t mode)
{
    // The stream is a temporary and closes at the end of the statement. The mode comes afterwards
    // because a file set to 0000 first could not be opened for writing.
    std::ofstream(path, std::ios::binary) << std::string(count, 'k');
    return ::chmod(path.c_str(), mode) == 0;
}

void BadKeyCase(const TBadKeyCase& c)
{
    const std::string folder = test::NewFolder();
    const std::string keyFile = folder + "wimblo.key";
    SetDataProtectionKeyFile(keyFile);
    // Encrypted under a good key, which is then removed so that the bad file can take its place.
    // The value was readable once, so reading it empty later is due to the key file alone.
    const std::string older = ProtectPassword("older");
    std::filesystem::remove(keyFile);
    if (!c.make(keyFile))
        GTEST_SKIP() << "only the superuser can give a file to another user";
    std::vector<std::string> notices;
    SetNoticeSink([&](const std::string& text) { notices.push_back(text); });
    EXPECT_THAT(KeyFileProblem(keyFile), ::testing::HasSubstr(c.problem));

    EXPECT_EQ(UnprotectPassword(older), "") << "a refused key opens nothing";
    // KeyFileProblem and UnprotectPassword together give one notice. It is asserted because the
    // next line reads the first element.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_THAT(notices[0], ::testing::HasSubstr(keyFile));
    std::vector<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        before.push_back(entry.path());
    EXPECT_EQ(before, std::vector<std::filesystem::path> { keyFile }) << "reading moves nothing";

    // Protecting needs a usable key, so here the refused file is moved aside and a new one is made
    // at the same path. The second notice must name the place it was moved to.
    const std::string stored = ProtectPassword("newer");
    EXPECT_EQ(UnprotectPassword(stored), "newer");
    EXPECT_EQ(KeyFileProblem(keyFile), "");
    struct stat st { };
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_THAT(notices[1], ::testing::HasSubstr("moved to " + keyFile + ".damaged-"));
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path() != keyFile)
            aside.push_back(entry.path().string());
    ASSERT_EQ(aside.size(), 1u) << "the refused file is kept";
    EXPECT_THAT(notices[1], ::testing::HasSubstr(aside[0]));
}

TEST_P(BadKeyFile, IsMovedAsideAndANewKeyMade)
{
    // As a plain user meets it: under the superuser the check runs without the power to override
    // permissions.
    test::AsPlainUser([&] { BadKeyCase(GetParam()); });
}

INSTANTIATE_TEST_SUITE_P(Keys, BadKeyFile,
    ::testing::Values(
        TBadKeyCase { "empty", [](const std::string& p) { return WriteKeyBytes(p, 0, 0600); }, "0 bytes" },
        TBadKeyCase {
            "ten bytes", [](const std::string& p) { return WriteKeyBytes(p, 10, 0600); }, "10 bytes" },
        TBadKeyCase { "one byte too many", [](const std::string& p) { return WriteKeyBytes(p, 33, 0600); },
            "33 bytes" },
        TBadKeyCase { "readable by others", [](const std::string& p) { return WriteKeyBytes(p, 32, 0644); },
            "other users have access to it (mode 0644)" },
        TBadKeyCase { "unreadable", [](const std::string& p) { return WriteKeyBytes(p, 32, 0000); },
            "cannot be opened" },
        TBadKeyCase { "a folder", [](const std::string& p) { return std::filesystem::create_directory(p); },
            "not a plain file" },
        TBadKeyCase { "another user's",
            [](const std::string& p) {
                // Giving a file away takes a right that AsPlainUser leaves to the superuser; for
                // others chown fails and the case is skipped. Mode 0644 keeps the file readable,
                // so the refusal must come from its owner.
                return WriteKeyBytes(p, 32, 0644) && ::chown(p.c_str(), 65534, 65534) == 0;
            },
            "belongs to another user" }));

// ---- per-user settings and the store folder

TEST(StoreFolder, SettingIsPerUserAndRemembered)
{
    // A setting never written reads as no value, which callers can tell from an empty one.
    EXPECT_FALSE(ReadStoreFolderSetting().has_value());
    WriteStoreFolderSetting("/data/oru/");
    EXPECT_EQ(ReadStoreFolderSetting().value_or(""), "/data/oru/");
    WriteUserSetting("FormMain/Left", "120");
    EXPECT_EQ(ReadUserSetting("FormMain/Left").value_or(""), "120");
    EXPECT_TRUE(std::filesystem::exists(test::TempHome().Path() + "/XDG_CONFIG_HOME/Oru.conf"));
}

TEST(StoreFolder, FirstStartUsesTheExecutableFolderWhenWritable)
{
    const std::string writable = test::NewFolder();
    EXPECT_EQ(FirstStoreFolder(writable), writable);
    // Passes the folder without its last slash; the result must have it again.
    EXPECT_EQ(FirstStoreFolder(writable.substr(0, writable.size() - 1)), writable)
        << "a program folder named without its separator";
    EXPECT_TRUE(std::filesystem::is_empty(writable)) << "the write probe leaves nothing behind";

    // Not even the superuser can create a file directly in /proc, so the fallback is taken whoever
    // runs the tests. The folder it names is created as well.
    const std::string fallback = FirstStoreFolder("/proc/");
    EXPECT_EQ(fallback, test::TempHome().Path() + "/XDG_DATA_HOME/Oru/wimblo/");
    EXPECT_TRUE(std::filesystem::is_directory(fallback));
}

// ---- opening a web address

class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl& url) { Opened.append(url); }
};

TEST(OpenUrl, HandsValidAddressesToTheDesktop)
{
    TUrlCatcher catcher;
    // Qt calls the handler by the name of its slot, which is why the class needs Q_OBJECT and this
    // file includes its own moc output. The scheme belongs to the test alone, so no browser opens.
    QDesktopServices::setUrlHandler("oru-test", &catcher, "Open");
    EXPECT_TRUE(OpenUrl("oru-test://host/page?x=1"));
    EXPECT_FALSE(OpenUrl("no scheme at all"));
    // The handler is taken out before catcher goes out of scope. One address in the list then
    // shows that the text without a scheme never got this far.
    QDesktopServices::unsetUrlHandler("oru-test");
    ASSERT_EQ(catcher.Opened.size(), 1);
    EXPECT_EQ(catcher.Opened[0].toString(), "oru-test://host/page?x=1");
}

} // namespace

#include "PlatformTest.moc"
