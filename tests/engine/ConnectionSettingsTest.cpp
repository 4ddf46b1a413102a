/*
 * Checks how the engine loads its time-outs and proxy settings from the profile file, saves the
 * proxy part back, and applies the connect time-out. The fixture puts a global UserProfile on a
 * new folder; a test writes the file there, lets a client load or save, and compares either the
 * file text or a snapshot of the client's settings. Loading must come before saving, since a
 * client that has not loaded saves nothing. The password must not show up in the file, an error or
 * the log as clear text.
 */
#include "engine/OruClient.h"
#include "platform/DataProtection.h"
#include "profile/UserProfile.h"
#include "tests/platform/TempHome.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <ostream>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace oru {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Bound at namespace scope, so TempHome() has run before the first test starts.
const auto& GHome = test::TempHome();

using test::ReadFile;
using test::WriteFile;

// The connection parameters as the engine holds them.
struct TSettings {
    // The initial values are the ones the engine must fall back to. An empty {} in the table below
    // therefore means "all defaults".
    int ReadTimeout = -1;
    int ConnectTimeout = 0;
    bool UseProxy = false;
    std::string Server;
    int Port = 3128;
    std::string Username;
    std::string Password;

    bool operator==(const TSettings&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const TSettings& s)
    {
        // The password is shown only by length: a failing test must not print it either.
        return out << "{read " << s.ReadTimeout << ", connect " << s.ConnectTimeout << ", proxy "
                   << s.UseProxy << " " << s.Server << ":" << s.Port << ", user " << s.Username
                   << ", password of " << s.Password.size() << " bytes}";
    }
};

TSettings SettingsOf(const TOruClient& client)
{
    // Filled by position, so the order must follow the members of TSettings. Swapping two strings
    // here would still compile.
    return { client.ReadTimeout(), client.ConnectTimeout(), client.UseProxy(), client.ProxyServer(),
        client.ProxyPort(), client.ProxyUsername(), client.ProxyPassword() };
}

// A fresh profile store folder holding the one profile of the test.
class ConnectionSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine reaches the profile through this global, so it must exist before a client
        // loads, and TearDown drops it so that no test sees the folder of another.
        UserProfile = std::make_unique<TUserProfile>();
        UserProfile->StoreFolder = test::NewFolder();
    }
    void TearDown() override { UserProfile.reset(); }

    // Plain concatenation: the store folder has to end in a slash.
    static std::string File() { return UserProfile->StoreFolder + ProfileFileName; }
    // Loads a new engine from the file as it is now.
    static TSettings Loaded()
    {
        // A new client each time, so the values can only come from the file and not from what an
        // earlier client held in memory.
        TOruClient client;
        client.LoadConnectionSettings();
        return SettingsOf(client);
    }
};

struct TLoadCase {
    const char* name;
    const char* file; // nullptr: no oru.ini yet
    TSettings expected;
};

void PrintTo(const TLoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoadConnectionSettings : public ConnectionSettings, public ::testing::WithParamInterface<TLoadCase> { };

TEST_P(LoadConnectionSettings, ReadsTheTcpAndProxySections)
{
    const TLoadCase& c = GetParam();
    // With nullptr no file is written, and loading has to create it with the default text.
    if (c.file)
        WriteFile(File(), c.file);
    EXPECT_EQ(Loaded(), c.expected);
    if (!c.file) {
        EXPECT_EQ(ReadFile(File()), TUserProfile::DefaultText()) << "the default file is written first";
    }
}

// Section names match in any case, blanks around a value are trimmed, and the value keeps its
// case. A use_proxy of 2 counts as on. A number must be an integer as a whole: "1.5" and "80a"
// give the defaults 0 and 3128, not 1 and 80. A protected password that cannot be decrypted reads
// as empty, while the user name beside it is still taken.
INSTANTIATE_TEST_SUITE_P(Profile, LoadConnectionSettings,
    ::testing::Values(TLoadCase { "NoFile", nullptr, {} },
        TLoadCase { "KeysMissing", "[MAIN]\r\n[PROXY_PARAMS]\r\n", {} },
        TLoadCase { "LowerCaseSections",
            "[tcp_params]\r\nread_timeout=250\r\nconnect_timeout=1500\r\n[proxy_params]\r\nuse_proxy=2\r\n"
            "proxy_server= Proxy.Example \r\nproxy_port=8080\r\nproxy_username=Ann\r\nproxy_password=\r\n",
            { 250, 1500, true, "Proxy.Example", 8080, "Ann", "" } },
        TLoadCase { "NotIntegersReadAsDefaults",
            "[TCP_PARAMS]\r\nread_timeout=soon\r\nconnect_timeout=1.5\r\n[PROXY_PARAMS]\r\nuse_proxy=yes\r\n"
            "proxy_port=80a\r\n",
            {} },
        TLoadCase { "ClearTextPasswordOfAnOlderVersion", "[PROXY_PARAMS]\r\nproxy_password= old secret \r\n",
            { -1, 0, false, "", 3128, "", "old secret" } },
        TLoadCase { "ProtectedValueThatDoesNotDecrypt",
            "[PROXY_PARAMS]\r\nproxy_username=Ann\r\nproxy_password=orupw1:"
            "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n",
            { -1, 0, false, "", 3128, "Ann", "" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionSettings, SavedProxySettingsReplaceTheKeysInPlaceWithTheirPasswordProtected)
{
    TOruClient client;
    client.LoadConnectionSettings();
    client.SetUseProxy(true);
    client.SetProxyServer("proxy.example");
    client.SetProxyPort(8080);
    client.SetProxyUsername("Ann");
    // The "=" inside the password checks that it survives the way through a key=value file.
    client.SetProxyPassword("s3cret=pw");
    client.SaveProxySettings();

    const std::string text = ReadFile(File());
    EXPECT_THAT(text, Not(HasSubstr("s3cret")));
    // Cuts out the stored value, from behind the key up to the line end. It cannot be a fixed
    // string in the test, so it is read here and put into the expected text below.
    const size_t at = text.find("proxy_password=") + std::string("proxy_password=").size();
    const std::string stored = text.substr(at, text.find("\r\n", at) - at);
    EXPECT_TRUE(IsProtectedPassword(stored)) << stored;

    // Every other line of the default file stays as it was; the section is not repeated.
    std::string expected = TUserProfile::DefaultText();
    // Replaces the first match only. If the default text lacked the string, find would return npos
    // and replace would throw, failing the test.
    auto replace = [&](const std::string& from, const std::string& to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    replace("use_proxy=0", "use_proxy=1");
    replace("proxy_server=", "proxy_server=proxy.example");
    replace("proxy_port=3128", "proxy_port=8080");
    replace("proxy_username=", "proxy_username=Ann");
    replace("proxy_password=", "proxy_password=" + stored);
    EXPECT_EQ(text, expected);

    // Reading the file back with a new client proves that the protected password decrypts to what
    // was set.
    EXPECT_EQ(Loaded(), (TSettings { -1, 0, true, "proxy.example", 8080, "Ann", "s3cret=pw" }));
}

TEST_F(ConnectionSettings, AClearTextPasswordIsProtectedAtTheNextSave)
{
    // The proxy section comes first and has only one key, so the save must add the other four
    // before the next section begins.
    WriteFile(File(), "[PROXY_PARAMS]\r\nproxy_password=old secret\r\n[TCP_PARAMS]\r\nread_timeout=9\r\n");
    TOruClient client;
    client.LoadConnectionSettings();
    client.SaveProxySettings();

    const std::string text = ReadFile(File());
    EXPECT_THAT(text, Not(HasSubstr("old secret")));
    EXPECT_THAT(text, HasSubstr("[PROXY_PARAMS]\r\nproxy_password=" + std::string(ProtectedPrefix)));
    // The closing "[" shows that the added keys end right where the next section starts.
    EXPECT_THAT(
        text, HasSubstr("\r\nuse_proxy=0\r\nproxy_server=\r\nproxy_port=3128\r\nproxy_username=\r\n["))
        << "missing keys are added at the end of the section, in order";
    EXPECT_THAT(text, HasSubstr("[TCP_PARAMS]\r\nread_timeout=9\r\n")) << "the time-outs are never written";
    EXPECT_EQ(Loaded(), (TSettings { 9, 0, false, "", 3128, "", "old secret" }));
}

TEST_F(ConnectionSettings, NothingIsSavedUnlessTheSettingsWereLoaded)
{
    const std::string text = "[PROXY_PARAMS]\r\nuse_proxy=1\r\nproxy_port=8080\r\n";
    WriteFile(File(), text);
    // No load on this client: saving now would overwrite the user's values with the client's own
    // defaults.
    TOruClient client;
    client.SaveProxySettings();
    EXPECT_EQ(ReadFile(File()), text);
}

TEST_F(ConnectionSettings, AnUnwritableFolderIsReportedWithoutThePassword)
{
    TOruClient client;
    // Loaded while the folder is still good, because saving does nothing without it. Only then is
    // the folder switched to one that cannot be created.
    client.LoadConnectionSettings();
    client.SetProxyPassword("s3cret");
    UserProfile->StoreFolder = "/proc/no-such-folder/";
    std::vector<std::string> errors;
    client.OnSettingsError = [&](const std::string& text) { errors.push_back(text); };
    client.SaveProxySettings();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("/proc/no-such-folder/"));
    EXPECT_THAT(errors[0], Not(HasSubstr("s3cret")));

    client.OnSettingsError = nullptr;
    client.SaveProxySettings();
    // Exactly one line, so the first failure, which went to the handler, was not logged as well.
    ASSERT_EQ(client.LogLines().size(), 1u) << "without a handler the error is logged";
    EXPECT_THAT(client.LogLines()[0], Not(HasSubstr("s3cret")));
}

TEST_F(ConnectionSettings, AnUnreadableFileRaises)
{
    // A directory in place of the file exists but cannot be read as one, which must not be taken
    // for a missing file and replaced by defaults.
    std::filesystem::create_directory(File());
    TOruClient client;
    EXPECT_THROW(client.LoadConnectionSettings(), std::runtime_error);
    // Loading with no profile at all raises the same type of error.
    UserProfile.reset();
    EXPECT_THROW(client.LoadConnectionSettings(), std::runtime_error);
}

TEST_F(ConnectionSettings, TheConnectTimeoutFromTheFileHoldsForEveryConnection)
{
    WriteFile(File(), "[TCP_PARAMS]\r\nconnect_timeout=100\r\nread_timeout=5000\r\n");
    TOruClient client;
    client.LoadConnectionSettings();
    client.SetServerHost("127.0.0.1");

    test::TLoopbackServer server;
    client.SetServerPort(server.Port());
    // The normal case first: a listening server is reached well within the short time-out.
    client.Connect();
    EXPECT_TRUE(client.IsConnected());
    client.Disconnect();

    // A listener whose accept queue is full drops further connection requests unanswered, so only the
    // time-out ends the connect.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
    // which.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // With a backlog of 0 this one connection, never accepted, is enough to fill the queue. It
    // must stay open until the attempts are over.
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    client.SetServerPort(ntohs(address.sin_port));
    // The second attempt shows that the time-out holds again after a failed connect and is not
    // used up by the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            client.Connect();
            // Records the failure without leaving the loop, so the sockets below are still closed.
            ADD_FAILURE() << "connected to a full listener";
        } catch (const ETcpError& e) {
            EXPECT_THAT(e.what(), HasSubstr("timed out"));
        }
    }
    ::close(filler);
    ::close(listener);
}

} // namespace
} // namespace oru
