/*
 * Drives a running server from one address, over the game protocol and over HTTP, and checks the
 * limits and rules that hold across both. Failed passwords count together for photo uploads and
 * logons, registrations are limited per hour, and texts from outside reach the log in escaped
 * form. The fixture supplies the server and its test clients, and the helpers below open a new
 * connection for each attempt, so no state is carried over by a connection. What one test uses up
 * of a limit matters to its later steps, so their order counts.
 */
#include "base/Clock.h"
#include "tests/server/ServerFixture.h"

#include <httplib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

using namespace oru;
using namespace oru::test;

namespace {

// The upload page and the logon must answer with this same text, so it is compared whole.
constexpr const char* Blocked = "Too many failed logons from your address; try again later";

class Abuse : public TServerFixture {
protected:
    httplib::Result Upload(
        const std::string& user, const std::string& password, const std::string& photo = "x")
    {
        // The field names are those the upload handler reads. The photo defaults to one letter,
        // enough for the tests that are refused because of the name or password.
        const httplib::MultipartFormDataItems form {
            { "username", user, "", "" },
            { "password", password, "", "" },
            { "photo", photo, "newphoto.jpg", "image/jpeg" },
        };
        return httplib::Client("127.0.0.1", FServer->HttpPort()).Post("/oru/uploadphoto.php", form);
    }
    // Takes the repeated password separately, so that a test can send two that differ.
    httplib::Result Register(const std::string& name, const std::string& password, const std::string& again)
    {
        const httplib::Params form { { "username", name }, { "password", password }, { "password2", again } };
        return httplib::Client("127.0.0.1", FServer->HttpPort()).Post("/register", form);
    }
    // The server's text in answer to a member logon, or "logged on".
    std::string LogonAnswer(const std::string& name, const std::string& password)
    {
        auto client = Connect();
        client->SendRecord(csLogon, {}, TLogonRequest { akMember, name, password });
        // Either answer may arrive, so it waits a little for the reply and then looks for a text,
        // in turns. If neither comes, the result matches no expected answer and the comparison
        // fails with a readable text.
        for (int i = 0; i < 100; ++i) {
            if (client->WaitFor(scLogonReply, 30))
                return "logged on";
            if (client->Has(scServerText))
                return client->WaitServerText();
        }
        return "no answer";
    }
};

// Keeps the permission bits and drops the file type. If stat fails, the zeroed structure gives 0,
// which equals none of the modes expected below.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

} // namespace

TEST_F(Abuse, BadUploadsLockOutNeitherGuestsNorOtherAccounts)
{
    // Read from the configuration, so the loops follow the limit if it changes.
    const int allowed = FServer->Config().LogonFailuresAllowed;
    // Names that are no account are never counted, however many.
    for (int i = 0; i < 3 * allowed; ++i)
        EXPECT_EQ(Upload(i % 2 ? "" : "Nobody", "guessed")->status, 403);
    EXPECT_TRUE(Connect()->Logon(akGuest, "Visitor", ""));
    EXPECT_EQ(LogonAnswer("Alice", Password), "logged on");

    // Failures against one account lock that account from this address, and only it.
    for (int i = 0; i < allowed; ++i)
        EXPECT_EQ(Upload("Bob", "guessed")->body, "Wrong user name or password");
    // The password is right this time and is refused all the same. The next line shows that
    // failures made by upload also block the logon, so both use one count.
    EXPECT_EQ(Upload("Bob", Password)->body, Blocked);
    EXPECT_EQ(LogonAnswer("Bob", Password), Blocked);
    EXPECT_EQ(LogonAnswer("Carol", Password), "logged on");
    EXPECT_TRUE(Connect()->Logon(akGuest, "Another", ""));
}

TEST_F(Abuse, GuessesQueuedAtOnceCannotPassTheLimit)
{
    const int allowed = FServer->Config().LogonFailuresAllowed;
    std::vector<std::unique_ptr<TTestClient>> clients;
    for (int i = 0; i < 10; ++i)
        clients.push_back(Connect());
    // All guesses are sent before any answer is read, so they wait at the server together. A
    // server that checked the limit early and counted the failure later would let too many
    // through.
    for (auto& client : clients)
        client->SendRecord(csLogon, {}, TLogonRequest { akMember, "Carol", "guessed" });
    int failed = 0;
    int refused = 0;
    for (auto& client : clients) {
        const std::string text = client->WaitServerText();
        failed += text == "Logon failed: wrong user name or password";
        refused += text == Blocked;
    }
    // Exact numbers: as many wrong guesses as allowed get the normal answer and the rest of the
    // ten are refused. This needs a limit of at most ten.
    EXPECT_EQ(failed, allowed);
    EXPECT_EQ(refused, 10 - allowed);
    EXPECT_EQ(LogonAnswer("Carol", Password), Blocked);
}

TEST_F(Abuse, OutsideTextsCannotForgeALogLine)
{
    auto member = Connect();
    member->SendRecord(csLogon, {}, TLogonRequest { akMember, "a\nforged logon", "x" });
    EXPECT_EQ(member->WaitServerText(), "Logon failed: wrong user name or password");
    EXPECT_EQ(Upload("b\nforged upload\r\x1b[1A", "x")->status, 403);
    // The password belongs to the account whose name comes before the line break, so the name must
    // be compared whole and not cut there.
    EXPECT_EQ(Upload("Alice\nforged", Password)->status, 403);
    bool escapedSeen = false;
    for (const std::string& line : FServer->LogLines()) {
        // The cast matters where char is signed: a byte of 0x80 or more would be negative and
        // would count as a control character.
        for (const char c : line)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line;
        EXPECT_FALSE(line.starts_with("forged")) << line;
        // The line break, carriage return and escape must appear as \x0A, \x0D and \x1B. Without
        // this search the loop would also pass if the name had not been logged at all.
        escapedSeen = escapedSeen || line.find("\"b\\x0Aforged upload\\x0D\\x1B[1A\"") != std::string::npos;
    }
    EXPECT_TRUE(escapedSeen);
}

TEST_F(Abuse, AnOnlineUsersRecordCarriesTheDateOfItsLogonReply)
{
    // Gives -1 when no record arrives, which cannot equal the date of a reply that has passed the
    // check against the start time.
    const auto whois = [](TTestClient& asker, const std::string& name) {
        asker.SendRecord(csWhois, { .RoomId = -1 }, TRequestText { name });
        const auto record = asker.WaitRecord<TFullUserRecord>(scUserInfo);
        return record ? record->LastLogged : -1.0;
    };
    const double before = Clock().Now();
    auto guest = Connect();
    const auto guestReply = guest->Logon(akGuest, "Visitor", "");
    auto alice = Connect();
    const auto aliceReply = alice->Logon(akMember, "Alice", Password); // her first logon
    ASSERT_TRUE(guestReply && aliceReply);
    for (const auto& [name, reply] :
        { std::pair { "Visitor", *guestReply }, std::pair { "Alice", *aliceReply } }) {
        // Neither user has an earlier logon to report, so the date must be that of the present
        // one. The record is then asked for by both clients, so each user is seen by itself and by
        // the other.
        EXPECT_GE(reply.LastLogged, before) << name;
        EXPECT_EQ(whois(*guest, name), reply.LastLogged) << name;
        EXPECT_EQ(whois(*alice, name), reply.LastLogged) << name;
    }
    // Her next session reports the logon before it, in the reply and in her record.
    alice.reset();
    auto again = Connect();
    const auto second = again->Logon(akMember, "Alice", Password);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->LastLogged, aliceReply->LastLogged);
    EXPECT_EQ(whois(*guest, "Alice"), second->LastLogged);
}

TEST_F(Abuse, RegistrationsAreLimitedPerAddressAndHour)
{
    FServer->Reconfigure([](TServerConfig& c) { c.RegistrationsPerAddressPerHour = 3; });
    // Refused forms cost no place.
    EXPECT_EQ(Register("Two words", "pw", "pw")->status, 400);
    // The two passwords differ. The next form uses a taken name in other letter case, which must
    // be refused as well.
    EXPECT_EQ(Register("Eve", "pw1", "pw2")->status, 400);
    EXPECT_EQ(Register("alice", "pw", "pw")->status, 400);
    for (const char* name : { "Dora", "Erin", "Fay" })
        EXPECT_EQ(Register(name, "pw", "pw")->status, 200) << name;
    const auto fourth = Register("Gus", "pw", "pw");
    EXPECT_EQ(fourth->status, 429);
    EXPECT_NE(fourth->body.find("Too many nicknames were registered from your address; try again in an hour"),
        std::string::npos);
    // The third name works and the fourth does not exist, so the refusal came before the account
    // was created.
    EXPECT_EQ(LogonAnswer("Fay", "pw"), "logged on");
    EXPECT_EQ(LogonAnswer("Gus", "pw"), "Logon failed: wrong user name or password");
}

TEST_F(Abuse, ABurstOfRegistrationsAtOnceCreatesNoMoreThanTheLimit)
{
    constexpr int posts = 10;
    // Every post comes from this one address at once: the cap on its HTTP connections must not answer
    // before the registration limit does.
    FServer->Reconfigure([](TServerConfig& c) {
        c.RegistrationsPerAddressPerHour = 3;
        c.HttpConnectionsPerAddress = 2 * posts;
    });
    // Sized before the threads start, so each one writes to its own element and no lock is needed.
    std::vector<int> status(posts);
    std::vector<std::thread> threads;
    for (int i = 0; i < posts; ++i)
        threads.emplace_back([&, i] {
            const auto result = Register("Burst" + std::to_string(i), "pw", "pw");
            // A request without a response becomes 0, which counts neither as created nor as
            // refused and so makes the sums below fail.
            status[i] = result ? result->status : 0;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::count(status.begin(), status.end(), 200), 3);
    EXPECT_EQ(std::count(status.begin(), status.end(), 429), posts - 3);
    // Counts the accounts that really exist, not just the answers given. The seven logons with
    // unknown names do not block the address, since names without an account are not counted.
    int created = 0;
    for (int i = 0; i < posts; ++i)
        created += LogonAnswer("Burst" + std::to_string(i), "pw") == "logged on";
    EXPECT_EQ(created, 3);
}

TEST_F(Abuse, TheDatabaseAndTheUploadedPhotosAreForTheServersUserAlone)
{
    ::umask(022);
    // With the mask just set, a plain create would give files 0644 and directories 0755, so the
    // narrower modes expected below have to be set by the server.
    FServer->Reconfigure([](TServerConfig&) {});
    std::ifstream in(std::string(ORU_SOURCE_DIR) + "/assets/pictures/01_beach.jpg", std::ios::binary);
    std::ostringstream photo;
    photo << in.rdbuf();
    ASSERT_EQ(Upload("Alice", Password, photo.str())->status, 200);
    const auto data = FServer->Dir() / "data";
    EXPECT_EQ(ModeOf(data), 0700u);
    EXPECT_EQ(ModeOf(data / "accounts.db"), 0600u);
    EXPECT_EQ(ModeOf(data / "photos"), 0700u);
    int photos = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data / "photos")) {
        EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
        ++photos;
    }
    // Makes sure that the loop saw the uploaded photo; with an empty directory it would have
    // checked nothing.
    EXPECT_EQ(photos, 1);
}
