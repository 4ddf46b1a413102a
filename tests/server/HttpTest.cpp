/*
 * Drives the server's HTTP pages over loopback and checks each outcome on more than one side: the
 * HTTP reply, the files left in the data folder, and what a client of the game port then sees.
 * Photo uploads, path lookups and registrations run through tables of cases, while the other tests
 * change the configuration or start a second server. HTTP and game logons work on the same
 * accounts, so a member registered or blocked through one is tested through the other.
 */
#include "server/HttpSide.h"
#include "tests/server/ServerFixture.h"

#include <httplib.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace oru;
using namespace oru::test;

namespace {

std::string ReadAsset(const std::string& name)
{
    // A missing asset gives an empty string here, not an error, so a caller that depends on the
    // content has to check for that.
    std::ifstream in(std::string(ORU_SOURCE_DIR) + "/assets/pictures/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class Http : public TServerFixture {
protected:
    // A new client for each call takes the port from the server running now, so it stays right
    // after Reconfigure has replaced the server.
    httplib::Client Client() { return httplib::Client("127.0.0.1", FServer->HttpPort()); }

    // Sends the form as multipart parts; only the photo part has a file name and a content type.
    // The result is empty when no reply came, so test it before reading its status.
    httplib::Result Upload(const std::string& user, const std::string& password, const std::string& photo,
        const std::string& fileName = "newphoto.jpg")
    {
        const httplib::MultipartFormDataItems form {
            { "username", user, "", "" },
            { "password", password, "", "" },
            { "photo", photo, fileName, "image/jpeg" },
        };
        return Client().Post("/oru/uploadphoto.php", form);
    }

    std::vector<std::string> PhotoFiles() const
    {
        // A photos folder that does not exist sets ec and gives an empty list, the same as an
        // empty folder. Directory order is unspecified, so compare lists only when they hold at
        // most one name.
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(FServer->Dir() / "data" / "photos", ec), end;
             !ec && it != end; ++it)
            names.push_back(it->path().filename().string());
        return names;
    }
};

struct UploadCase {
    const char* name;
    const char* user;
    const char* password;
    const char* asset; // the file sent, from the picture assets
    size_t cut; // send only this many bytes when not 0
    const char* fileName;
    // 200 also tells the test to expect a stored file; with any other status it expects no file
    // and no photo address.
    int status;
    const char* reply;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const UploadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Http already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PhotoUpload : public Http, public ::testing::WithParamInterface<UploadCase> { };

} // namespace

TEST_P(PhotoUpload, StoresOnlyARealJpegOfAMemberUnderItsOwnName)
{
    const UploadCase& c = GetParam();
    // Held to the end of the test so that the guest is online while the case that uploads as
    // Visitor runs.
    auto visitor = Guest("Visitor");
    std::string photo = ReadAsset(c.asset);
    ASSERT_FALSE(photo.empty());
    if (c.cut)
        photo.resize(c.cut);
    const auto result = Upload(c.user, c.password, photo, c.fileName);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.reply);
    // From data/photos, the name ../../evil.jpg would land in the server's own folder, and one
    // level less in data; both places are checked.
    EXPECT_FALSE(std::filesystem::exists(FServer->Dir() / "evil.jpg"));
    EXPECT_FALSE(std::filesystem::exists(FServer->Dir() / "data" / "evil.jpg"));

    // The game side must agree with the HTTP reply: the record of Alice names the photo after a
    // success and has an empty address after a refusal, also when the upload was made as "alice".
    auto alice = Member("Alice");
    alice->SendRecord(csWhois, { .RoomId = -1 }, TRequestText { "Alice" });
    const auto record = alice->WaitRecord<TFullUserRecord>(scUserInfo);
    ASSERT_TRUE(record);
    const auto files = PhotoFiles();
    if (c.status != 200) {
        EXPECT_TRUE(files.empty());
        EXPECT_EQ(record->PhotoUrl, "");
        return;
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(THttpSide::IsPhotoName(files[0])) << files[0];
    EXPECT_EQ(record->PhotoUrl, FServer->Config().PhotoUrlBase + files[0]);
    const auto served = Client().Get("/photos/" + files[0]);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/jpeg");
    // The bytes served equal the bytes sent, so the picture must be stored without re-encoding.
    EXPECT_EQ(served->body, photo);
}

INSTANTIATE_TEST_SUITE_P(Server, PhotoUpload,
    ::testing::Values(UploadCase { "GoodJpeg", "Alice", Password, "01_beach.jpg", 0, "newphoto.jpg", 200,
                          "Photo uploaded" },
        UploadCase {
            "NameInAnyCase", "alice", Password, "01_beach.jpg", 0, "newphoto.jpg", 200, "Photo uploaded" },
        UploadCase { "FileNameCannotEscape", "Alice", Password, "01_beach.jpg", 0, "../../evil.jpg", 200,
            "Photo uploaded" },
        UploadCase { "WrongPassword", "Alice", "guessed", "01_beach.jpg", 0, "newphoto.jpg", 403,
            "Wrong user name or password" },
        UploadCase { "UnknownMember", "Nobody", Password, "01_beach.jpg", 0, "newphoto.jpg", 403,
            "Wrong user name or password" },
        UploadCase { "Guest", "Visitor", "", "01_beach.jpg", 0, "newphoto.jpg", 403,
            "Guests cannot upload a photo; register a nickname first" },
        UploadCase { "PngIsNotAJpeg", "Alice", Password, "03_robot_city.png", 0, "newphoto.jpg", 415,
            "The photo must be a JPEG picture of at most 2048 x 2048 pixels" },
        UploadCase { "TruncatedJpeg", "Alice", Password, "01_beach.jpg", 4000, "newphoto.jpg", 415,
            "The photo must be a JPEG picture of at most 2048 x 2048 pixels" },
        UploadCase { "JpegHeaderOnly", "Alice", Password, "01_beach.jpg", 3, "newphoto.jpg", 415,
            "The photo must be a JPEG picture of at most 2048 x 2048 pixels" }));

TEST_F(Http, ATooLargePhotoIsRefusedAndANewPhotoReplacesTheOld)
{
    FServer->Reconfigure([](TServerConfig& c) { c.MaxPhotoBytes = 8 * 1024; });
    const std::string photo = ReadAsset("01_beach.jpg");
    // Makes sure the asset really is over the limit of 8192 bytes; a smaller one would not test
    // the refusal.
    ASSERT_GT(photo.size(), 8u * 1024);
    const auto large = Upload("Alice", Password, photo);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_TRUE(PhotoFiles().empty());

    // The restart keeps the data folder, and the same picture now has to pass, which shows that
    // only its size was refused before.
    FServer->Reconfigure([](TServerConfig& c) { c.MaxPhotoBytes = 256 * 1024; });
    ASSERT_EQ(Upload("Alice", Password, photo)->status, 200);
    const auto first = PhotoFiles();
    ASSERT_EQ(Upload("Alice", Password, ReadAsset("04_cat_fishbowl.jpg"))->status, 200);
    const auto second = PhotoFiles();
    // One file left means the old photo was removed; the different name below means its address
    // changes with the picture.
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first, second);
}

TEST_F(Http, WrongUploadPasswordsCountAsFailedLogons)
{
    // Uses up exactly the allowed failures, each still answered as a plain refusal. The next
    // upload has the right password and is refused all the same, and so is a game logon, because
    // both count together.
    for (int i = 0; i < FServer->Config().LogonFailuresAllowed; ++i)
        EXPECT_EQ(Upload("Alice", "guessed", ReadAsset("01_beach.jpg"))->status, 403);
    const auto blocked = Upload("Alice", Password, ReadAsset("01_beach.jpg"));
    EXPECT_EQ(blocked->body, "Too many failed logons from your address; try again later");
    EXPECT_FALSE(Connect()->Logon(akMember, "Alice", Password));
}

TEST_F(Http, AddressListNamesTheGamePortAndTheClientVersion)
{
    const auto list = Client().Get("/hostsa.txt");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_EQ(list->body,
        "127.0.0.1:" + std::to_string(FServer->Port()) + "\r\nclient_ver=1.5\r\nserver_ver=1.5\r\n");
}

TEST_F(Http, ASecondServerOnTheSameHttpPortDoesNotStartAndTheFirstKeepsEveryRequest)
{
    TServerConfig config = TestConfig();
    // With a configuration passed in, TInProcessServer does not pick another port when the start
    // fails but throws at the first attempt, which this test needs.
    config.HttpPort = FServer->HttpPort();
    std::string error;
    // Declared outside the try so that a second server that did start would still be running
    // during the requests below. In that case error stays empty and the first check fails.
    std::unique_ptr<TInProcessServer> second;
    try {
        second = std::make_unique<TInProcessServer>("oru-server-test-", config);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("cannot listen for HTTP"), std::string::npos) << error;
    // A second server listening beside the first would take a share of the port's requests.
    const std::string expected = "127.0.0.1:" + std::to_string(FServer->Port()) + "\r\n";
    // Each round opens a new connection. If two servers shared the port evenly, all eight would
    // reach the first one only once in 256 runs.
    for (int i = 0; i < 8; ++i) {
        const auto list = httplib::Client("127.0.0.1", config.HttpPort).Get("/hostsa.txt");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->body.substr(0, expected.size()), expected);
    }
}

struct PathCase {
    const char* name;
    const char* path;
    int status;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class HttpPaths : public Http, public ::testing::WithParamInterface<PathCase> { };

TEST_P(HttpPaths, ServeOnlyListedPicturesAndStoredPhotos)
{
    const auto result = Client().Get(GetParam().path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, GetParam().status);
    if (GetParam().status == 200) {
        // The body is compared too, so a 200 with some other page does not pass for the picture.
        EXPECT_EQ(result->body, "x");
    }
}

// %2F decodes to a slash and %20 to a blank. From data/photos, ..%2Faccounts.db leads to
// data/accounts.db, which exists, so its 404 must come from refusing the name and not from a
// missing file.
INSTANTIATE_TEST_SUITE_P(Server, HttpPaths,
    ::testing::Values(PathCase { "ListedPicture", "/pictures/a-one.jpg", 200 },
        PathCase { "NameWithABlank", "/pictures/b%20two.png", 200 },
        PathCase { "UnlistedFile", "/pictures/notes.txt", 404 },
        PathCase { "EncodedParent", "/pictures/..%2F..%2Fdata%2Faccounts.db", 404 },
        PathCase { "PhotoParent", "/photos/..%2Faccounts.db", 404 },
        PathCase { "NotAPhotoName", "/photos/accounts.db", 404 }));

TEST_F(Http, RegistrationCreatesAMemberWhoCanLogOn)
{
    const auto page = Client().Get("/register");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<form method=\"post\" action=\"/register\">"), std::string::npos);

    // The order counts: Dora is registered first so that "dora" then collides with her in another
    // case. Eve appears only in refused rows, and "seventeen-chars!!" is 17 characters, one over
    // the limit.
    const struct {
        const char* name;
        const char* password;
        const char* again;
        int status;
        const char* message;
    } cases[] = {
        { "Dora", "pw1", "pw1", 200, "Welcome, Dora! You can log on with your nickname now." },
        { "dora", "pw1", "pw1", 400, "The nickname dora is taken" },
        { "Visitor", "pw1", "pw1", 400, "The nickname Visitor is taken" }, // an online guest's
        { "Eve", "pw1", "pw2", 400, "The two passwords differ" },
        { "Two words", "pw1", "pw1", 400, "A nickname has 1 to 20 characters without blanks" },
        { "Server", "pw1", "pw1", 400, "not self, server or parser" },
        { "Eve", "", "", 400, "A password has 1 to 16 characters" },
        { "Eve", "seventeen-chars!!", "seventeen-chars!!", 400, "A password has 1 to 16 characters" },
    };
    // Must stay connected through the loop, since the nickname is taken only by this guest being
    // online.
    auto visitor = Guest("Visitor");
    for (const auto& c : cases) {
        const httplib::Params form { { "username", c.name }, { "password", c.password },
            { "password2", c.again } };
        const auto result = Client().Post("/register", form);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        // The message is looked for inside the body, which may hold a whole page around it.
        EXPECT_NE(result->body.find(c.message), std::string::npos) << c.name << ": " << result->body;
    }
    const auto reply = Connect()->Logon(akMember, "Dora", "pw1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->AccountKind, akMember);
    // No refused row may have left an account behind; pw1 is the password Eve gave first in the
    // row where the two differ.
    EXPECT_FALSE(Connect()->Logon(akMember, "Eve", "pw1"));
}
