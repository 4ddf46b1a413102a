/*
 * Checks how TOruClient logs on and off against a test server, and how the ignore and buddy lists
 * follow the user. A test connects, makes its calls, and then compares the frames the server
 * received, fetched with Sync, with the client's own state and the stored files. Logon and Logout
 * block until a reply, an error, a timeout or a cancel, and call OnWork meanwhile; that is where
 * the tests run the engine's tick, stop the client or close the connection. The lists are loaded
 * at logon. Buddy changes are stored at once, the ignore list only when the user changes, the
 * connection ends or the client is destroyed.
 */
#include "tests/engine/SessionFixture.h"

#include "profile/IniFile.h"

#include <fstream>
#include <stdexcept>

using namespace oru;
using namespace oru::test;

namespace {

// Turns the outcome of a logon into text that can be compared. The name also selects the test
// server's behaviour: "refused" is answered with an error text and "silent" is not answered.
std::string LogonError(TOruClient& client, const std::string& name)
{
    try {
        client.Logon(name, "pw", akMember);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST_F(SessionTest, LogonCutsNameAndPasswordAndAppliesTheReply)
{
    Connect();
    const std::string name25 = "abcdefghijklmnopqrstuvwxy";
    // The name of 25 letters is cut to 20 and the password of 20 digits to 16. The client then
    // goes by the cut name too, so its own state agrees with what the server was sent.
    Client.Logon(name25, "01234567890123456789", akMember);
    const auto frames = Sync();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Code(), csLogon);
    const auto request = ReadRecord<TLogonRequest>(frames[0]);
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, (TLogonRequest { akMember, name25.substr(0, 20), "0123456789012345" }));
    EXPECT_TRUE(Client.LoggedOn());
    EXPECT_FALSE(Client.NeverLoggedOn());
    EXPECT_EQ(Client.UserName(), name25.substr(0, 20));
    EXPECT_EQ(Client.MyUserId(), OwnId);
    EXPECT_EQ(Client.AccountKind(), akMember);
    EXPECT_EQ(Client.MyRankName(), "Newbie");
    EXPECT_EQ(Client.WelcomeText(), "Welcome!");
    EXPECT_EQ(Events, (std::vector<std::string> { "Logon " + name25.substr(0, 20) }));
}

TEST_F(SessionTest, GuestLogonSendsKindTwoWithWhateverTheWindowHolds)
{
    Connect();
    // An empty name and password are sent as they are; the client does not refuse them for a
    // guest.
    Client.Logon("", "", akGuest);
    const auto frames = Sync();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(*ReadRecord<TLogonRequest>(frames[0]), (TLogonRequest { akGuest, "", "" }));
    EXPECT_EQ(Client.AccountKind(), akGuest);
}

TEST_F(SessionTest, AccessorsWithoutConnection)
{
    EXPECT_EQ(Client.UserName(), "<not connected>");
    EXPECT_EQ(Client.MyRankName(), "<not connected>");
    EXPECT_EQ(Client.AccountKind(), 0);
    EXPECT_EQ(Client.MyUserId(), -1);
    EXPECT_EQ(Client.MyPhotoUrl(), "");
    // Without a connection the call simply returns: an exception here would fail the test.
    Client.Logon("bob", "pw", akMember);
    EXPECT_FALSE(Client.LoggedOn()) << "no connection, no logon";
}

TEST_F(SessionTest, ServerTextEndsTheWaitAndIsLoggedByTheNextTick)
{
    Connect();
    EXPECT_EQ(LogonError(Client, "refused"), "Wrong password");
    EXPECT_FALSE(Client.LoggedOn());
    // The error outlives the exception. After this tick LastError is empty and the log holds the
    // text twice, but only one message event has been raised.
    Client.tmMainTimer();
    EXPECT_EQ(Client.LastError(), "");
    const auto log = Client.LogLines();
    ASSERT_EQ(log.size(), 2u) << "once by the dispatch, once by the tick";
    EXPECT_NE(log[1].find("Wrong password"), std::string::npos);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], (TMessageEvent { mkError, false, "Wrong password", "ORU server", "", -1 }));
}

TEST_F(SessionTest, NoReplyTimesOutAfterTwentySeconds)
{
    Connect();
    // The engine's tick runs inside the wait, as it would in use, and must neither end the wait
    // nor prolong it.
    Client.OnWork = [this](int, int64_t) { Client.tmMainTimer(); };
    const int64_t start = FakeClock.MonotonicMs();
    EXPECT_EQ(LogonError(Client, "silent"), "Logon reply timeout");
    const int64_t waited = FakeClock.MonotonicMs() - start;
    // Measured on the fake clock. The upper bound leaves 200 ms for the last round of the wait.
    EXPECT_GE(waited, 20000);
    EXPECT_LT(waited, 20200);
}

TEST_F(SessionTest, CancelEndsTheWaitAtOnce)
{
    Connect();
    int works = 0;
    Client.OnWork = [&](int, int64_t) {
        if (++works == 3)
            Client.SetStopped(true);
    };
    EXPECT_EQ(LogonError(Client, "silent"), "User cancel");
    // The stop is noticed right after the callback that set it, so there is no fourth call.
    EXPECT_EQ(works, 3);
}

// The four cases combine the two calls that wait with the two orders in which the tick and the
// wait can come upon the lost connection.
struct LostCase {
    const char* name;
    bool logout;
    bool tickFirst; // the engine's tick runs in the wait before the wait looks at the error
};

// SessionTest is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second fixture base.
class ConnectionLostInTheWait : public SessionTest, public ::testing::WithParamInterface<LostCase> { };

TEST_P(ConnectionLostInTheWait, ReportsTheConnectionsErrorNotUserCancel)
{
    const LostCase& c = GetParam();
    if (c.logout) {
        LogOn();
        // Switched off only after the logon, so that just the logout is left without a
        // confirmation.
        Server.SetAutoConfirm(false);
    } else {
        Connect();
    }
    int works = 0;
    Client.OnWork = [&](int, int64_t) {
        // Acts in the second round only, when the call is certainly waiting.
        if (++works != 2)
            return;
        // Closed once the server has read what the client sent, so the end is an orderly one.
        ASSERT_TRUE(Server.WaitForFrames(1));
        Server.Close();
        // Returns to the wait only when the client has noticed the end. With tickFirst the tick
        // then handles the error before the wait can see it, and the call must still name the peer
        // and not a cancel.
        ASSERT_TRUE(Eventually([&] { return !Client.LastError().empty(); }));
        if (c.tickFirst)
            Client.tmMainTimer();
    };
    std::string error = "no error";
    try {
        if (c.logout)
            Client.Logout();
        else
            Client.Logon("silent", "pw", akMember);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "Connection closed by peer");
    // The wait ended in the very round in which the connection was lost.
    EXPECT_EQ(works, 2);
}

INSTANTIATE_TEST_SUITE_P(Waits, ConnectionLostInTheWait,
    ::testing::Values(LostCase { "LogonTickFirst", false, true },
        LostCase { "LogonErrorFirst", false, false }, LostCase { "LogoutTickFirst", true, true },
        LostCase { "LogoutErrorFirst", true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, ListsThatCannotBeSavedOnDisconnectionOrAtShutdownAreReportedAndTheShutdownGoesOn)
{
    // A client of its own, because the test has to destroy it to see what its destructor reports.
    auto client = std::make_unique<TOruClient>();
    client->SetServerHost("127.0.0.1");
    client->SetServerPort(Server.Port());
    client->OnWork = [&](int, int64_t) {
        // The result is ignored: if nothing has arrived in time, the tick runs anyway and the wait
        // goes on to its next round.
        Eventually([&] { return client->ReceivedCount() > 0; }, 50);
        client->tmMainTimer();
    };
    client->Connect();
    client->Start();
    client->Logon("bob", "secret", akMember);
    ASSERT_TRUE(client->LoggedOn());
    client->AddBuddy("carl");
    client->IgnoreUser("dave");
    std::vector<std::string> reported;
    client->OnSettingsError = [&](const std::string& message) { reported.push_back(message); };
    // Changed only after the logon and the list changes, so loading still worked and just the
    // later saves meet a folder that does not exist.
    UserProfile->StoreFolder = Store.Path("missing/");

    // Disconnect saves the ignore list first; the connection closes all the same, and the log says why
    // the list was not saved.
    client->Disconnect();
    EXPECT_FALSE(client->IsConnected());
    ASSERT_FALSE(client->LogLines().empty());
    EXPECT_NE(client->LogLines().back().find("missing"), std::string::npos) << client->LogLines().back();
    // A failed save on disconnection goes to the log only; OnSettingsError is not called for it.
    EXPECT_TRUE(reported.empty());

    // The destructor tries both lists again, and the failure of the first does not keep it from
    // the second.
    client.reset();
    ASSERT_EQ(reported.size(), 2u) << "the buddy list, then the ignore list";
    for (const std::string& message : reported)
        EXPECT_NE(message.find("missing"), std::string::npos) << message;
}

TEST_F(SessionTest, LogonWhileLoggedOnLogsOutFirst)
{
    LogOn("bob");
    Client.Logon("ann", "pw", akMember);
    const auto frames = Sync();
    // The frames of bob's own logon have been taken already, so only the change of user shows: the
    // logout must come before the new logon.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Code(), csLogout);
    EXPECT_EQ(frames[1].Code(), csLogon);
    EXPECT_EQ(Client.UserName(), "ann");
    EXPECT_EQ(Client.MyUserId(), OwnId + 1);
}

TEST_F(SessionTest, LogoutWaitsForTheConfirmationOfItsOwnFrame)
{
    LogOn();
    Client.Logout();
    EXPECT_FALSE(Client.LoggedOn());
    // Read before Sync, so that it is the confirmation on which the logout ended. It has to equal
    // the stamp of the logout frame itself.
    const double confirmed = Client.LastConfirmed();
    const auto frames = Sync();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Code(), csLogout);
    EXPECT_EQ(confirmed, frames[0].StampValue());

    LogOn();
    Server.SetAutoConfirm(false);
    Client.OnWork = [this](int, int64_t) { Client.tmMainTimer(); };
    try {
        Client.Logout();
        FAIL() << "no confirmation, yet the logout returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Logout reply timeout");
    }
    // The client gives up its logged-on state only on a confirmation, so after a timeout it is
    // still logged on.
    EXPECT_TRUE(Client.LoggedOn());
}

TEST_F(SessionTest, LogoffLogonStoresTheFirstUsersListBeforeLoadingTheSecond)
{
    // The entries carry stray blanks, empty places and a capital. Loading drops the empty ones,
    // trims the rest and turns them to lower case, so ann's list reads dave, eve.
    WriteFile(Store.Path("oru.ini"), "[MAIN]\r\nignoredusers_ann= ,Dave,, eve ,\r\nignoredusers_bob=old\r\n");
    WriteFile(Store.Path("buddies.ini"), "[MAIN]\r\nbuddies_ann=,,Fay\r\n");
    LogOn("bob");
    EXPECT_EQ(Client.IgnoreList(), (std::vector<std::string> { "old" }));
    EXPECT_EQ(Client.IgnoreUser("  Zed "), "User zed is ignored.");
    // Zed is so far only in memory. If ann's list were loaded before bob's was stored, bob's entry
    // in the file would lose zed or receive ann's names.
    Client.Logon("ann", "pw", akMember);
    EXPECT_EQ(TIniFile(Store.Path("oru.ini")).ReadString("MAIN", "ignoredusers_bob", "?"), "old,zed");
    EXPECT_EQ(Client.IgnoreList(), (std::vector<std::string> { "dave", "eve" }));
    EXPECT_EQ(Client.BuddyList(), (std::vector<std::string> { "fay" }));
    EXPECT_TRUE(Client.IsIgnored("DAVE "));
    EXPECT_FALSE(Client.IsIgnored("zed"));
}

TEST_F(SessionTest, ListRepliesAndWhenTheyAreStored)
{
    LogOn("bob");
    EXPECT_EQ(Client.IgnoreUser("Carl"), "User carl is ignored.");
    EXPECT_EQ(Client.IgnoreUser("CARL"), "User carl already ignored.");
    EXPECT_EQ(Client.UnignoreUser("nobody"), "User nobody not found in ignored list.");
    EXPECT_EQ(Client.IgnoreUser("dan"), "User dan is ignored.");
    EXPECT_EQ(Client.UnignoreUser(" Dan"), "User dan is ignored off.");
    EXPECT_EQ(Client.IgnoreList(), (std::vector<std::string> { "carl" }));
    EXPECT_FALSE(TIniFile(Store.Path("oru.ini")).ValueExists("MAIN", "ignoredusers_bob"))
        << "the ignore list waits for the next store point";
    Client.Disconnect();
    EXPECT_EQ(TIniFile(Store.Path("oru.ini")).ReadString("MAIN", "ignoredusers_bob", "?"), "carl");

    // These calls come after the disconnection and still write under bob's key: the lists keep
    // their owner when the connection is gone.
    EXPECT_EQ(Client.AddBuddy("Ann"), "User ann successfully added to your buddys list.");
    EXPECT_EQ(Client.AddBuddy("ann"), "User ann is already in buddys list.");
    EXPECT_EQ(Client.AddBuddy("eve"), "User eve successfully added to your buddys list.");
    EXPECT_EQ(TIniFile(Store.Path("buddies.ini")).ReadString("MAIN", "buddies_bob", "?"), "ann,eve");
    EXPECT_EQ(Client.RemoveBuddy("ANN"), "User ann removed from your buddys list.");
    EXPECT_EQ(Client.RemoveBuddy("ann"), "User ann not found in your buddys list.");
    EXPECT_EQ(TIniFile(Store.Path("buddies.ini")).ReadString("MAIN", "buddies_bob", "?"), "eve");
    EXPECT_TRUE(Client.IsBuddy(" EVE"));
}

struct KindCase {
    // Also the user name of the logon, and so the end of the keys looked up in both files.
    const char* name;
    uint8_t kind;
    bool ignoreWritten, buddiesWritten;
};

class ListsOfAccountKinds : public SessionTest, public ::testing::WithParamInterface<KindCase> { };

TEST_P(ListsOfAccountKinds, AreUsedAndWrittenAsTheKindAllows)
{
    const KindCase& c = GetParam();
    LogOn(c.name, c.kind);
    Client.IgnoreUser("carl");
    Client.AddBuddy("ann");
    // In memory the lists work for each of these kinds; the kind decides only what reaches the
    // files.
    EXPECT_TRUE(Client.IsIgnored("carl"));
    EXPECT_TRUE(Client.IsBuddy("ann"));
    Client.Disconnect();
    EXPECT_EQ(TIniFile(Store.Path("oru.ini")).ValueExists("MAIN", std::string("ignoredusers_") + c.name),
        c.ignoreWritten);
    EXPECT_EQ(TIniFile(Store.Path("buddies.ini")).ValueExists("MAIN", std::string("buddies_") + c.name),
        c.buddiesWritten);
}

// A member has both lists stored and a guest neither. Kind 4 has its ignore list stored but not
// its buddies, so the two decisions are separate.
INSTANTIATE_TEST_SUITE_P(Kinds, ListsOfAccountKinds,
    ::testing::Values(KindCase { "member", akMember, true, true },
        KindCase { "guest", akGuest, false, false }, KindCase { "kindfour", 4, true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, NamesThatWouldBreakTheFileAreEncodedOrRefused)
{
    // Written unchanged into a key, this name would split the line at the equals sign and start a
    // section called z].
    LogOn("x=y\r\n[z]");
    Client.AddBuddy("a=b");
    Client.AddBuddy("[c]");
    // A comma separates the entries in the file and a line break ends them, so names with either
    // are refused. A name of blanks is empty once trimmed.
    EXPECT_THROW(Client.AddBuddy("d,e"), std::runtime_error);
    EXPECT_THROW(Client.IgnoreUser("f\ng"), std::runtime_error);
    EXPECT_THROW(Client.IgnoreUser("   "), std::runtime_error);
    // Replaces the list in memory with the one in the file, so the next check covers what was
    // written.
    Client.LoadBuddyList();
    EXPECT_EQ(Client.BuddyList(), (std::vector<std::string> { "a=b", "[c]" })) << "read back as written";
    const TIniFile ini(Store.Path("buddies.ini"));
    // Only the equals sign and the line break are encoded, as %3D and %0D%0A; the brackets do no
    // harm inside a key and stay.
    EXPECT_EQ(ini.ReadSection("MAIN"), (std::vector<std::string> { "buddies_x%3Dy%0D%0A[z]" }));
    EXPECT_FALSE(ini.SectionExists("z]")) << "no line of the owner's name became a section";
}

} // namespace
