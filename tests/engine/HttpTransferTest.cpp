/*
 * Runs the engine's HTTP code against real peers on the loopback interface: plain transfers,
 * picture conversion, proxy settings, the photo upload, the address list fetch and the discovery
 * in TOruClient. The usual path is to give the server its content, start the operation, and then
 * compare what the client reports with what the server recorded. A transfer is polled with
 * HttpDone until it ends, read through HttpError and HttpResult, and released last, since a
 * released handle reads as nothing. The discovery tests hand over the list's address in an
 * environment variable, which has to be set before the resolve call.
 */
#include <chrono>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include "engine/Discovery.h"
#include "engine/OruClient.h"
#include "engine/OruGetHttpThread.h"
#include "tests/engine/HttpPeers.h"
#include "tests/support/FreePort.h"

namespace oru {
namespace {

using test::THttpTestServer;
using test::TTinyProxy;
using ::testing::HasSubstr;

// The server is declared before the transfers, so it is constructed first and destroyed last.
// Transfers that a test leaves in the list therefore go away while the server they talk to still
// exists.
class HttpTransfers : public ::testing::Test {
protected:
    // Runs a transfer to its end and returns it still in the list.
    TOruGetHttpThread* Fetch(
        const std::string& url, bool convert = false, int tries = 1, const TProxySettings& proxy = {})
    {
        TOruGetHttpThread* handle = FTransfers.StartHttpGet(url, convert, tries, proxy);
        // There is no limit on this loop: it relies on the transfer ending by itself. HttpDone
        // also answers false for a handle outside the list, so polling a released handle would
        // never finish.
        while (!FTransfers.HttpDone(handle)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return handle;
    }

    THttpTestServer FServer;
    TOruHttpTransfers FTransfers;
};

TEST_F(HttpTransfers, DocumentArrivesWhole)
{
    FServer.SetList("host:1\r\n");
    TOruGetHttpThread* handle = Fetch(FServer.Url("/list.txt"));
    EXPECT_EQ(FTransfers.HttpError(handle), "");
    ASSERT_NE(FTransfers.HttpResult(handle), nullptr);
    EXPECT_EQ(*FTransfers.HttpResult(handle), "host:1\r\n");
    FTransfers.ReleaseHttp(handle);
    // The handle is used after its release on purpose. It must read as "not done" with no result,
    // the same as a handle that was never in the list.
    EXPECT_FALSE(FTransfers.HttpDone(handle));
    EXPECT_EQ(FTransfers.HttpResult(handle), nullptr);
}

// Three outcomes have to stay apart: an error text with a null result, no error with a null result
// (a blank address, where nothing was fetched), and no error with an empty string (a picture that
// arrived but could not be converted).
TEST_F(HttpTransfers, FailuresAreDistinguishableFromEmptyResults)
{
    struct Case {
        const char* name;
        std::string url;
        bool convert;
        const char* errorPart; // nullptr: no error
        // Looked at only where no error is expected; with an error the result has to be null in
        // any case.
        bool hasResult;
    };
    // The extension asks for a PNG decoder and the bytes are plain text, so the download succeeds
    // and only the conversion fails.
    FServer.SetFile("garbage.png", "not a picture");
    const Case cases[] = {
        { "HTTP status names the status", FServer.Url("/missing"), false, "404", false },
        { "empty address ends at once", "  ", false, nullptr, false },
        { "undecodable picture", FServer.Url("/pics/garbage.png"), true, nullptr, true },
        { "file address refused", "file:///etc/hostname", false, "", false },
        { "redirect to a file address refused", FServer.Url("/redirect?to=file:///etc/hostname"), false, "",
            false },
        { "document above the size limit", FServer.Url("/big"), false, "larger than 16 MiB", false },
        { "nobody listening", "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/x", false,
            "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOruGetHttpThread* handle = Fetch(c.url, c.convert);
        const std::string error = FTransfers.HttpError(handle);
        if (c.errorPart) {
            // Needed beside the substring check: an empty errorPart is contained in any text, so
            // for those cases this line alone demands that there is an error.
            EXPECT_FALSE(error.empty());
            EXPECT_THAT(error, HasSubstr(c.errorPart));
            EXPECT_EQ(FTransfers.HttpResult(handle), nullptr);
        } else {
            EXPECT_EQ(error, "");
            // Compares presence first and ends the test on a mismatch, so the dereference below
            // never meets a null pointer.
            ASSERT_EQ(FTransfers.HttpResult(handle) != nullptr, c.hasResult);
            if (c.hasResult) {
                EXPECT_EQ(*FTransfers.HttpResult(handle), "");
            }
        }
        FTransfers.ReleaseHttp(handle);
    }
}

TEST_F(HttpTransfers, RedirectWithinHttpIsFollowed)
{
    FServer.SetFile("a.txt", "found");
    // The redirect target is a path without a host, so the client has to resolve it against the
    // address it first asked for.
    TOruGetHttpThread* handle = Fetch(FServer.Url("/redirect?to=/pics/a.txt"));
    ASSERT_NE(FTransfers.HttpResult(handle), nullptr);
    EXPECT_EQ(*FTransfers.HttpResult(handle), "found");
}

TEST_F(HttpTransfers, AttemptsAreMadeExactlyTriesTimes)
{
    FServer.SetFile("b.txt", "second time lucky");
    // The endpoint fails the first request with 500, so two tries are just enough. The error of
    // the first try must not remain once the second has succeeded.
    TOruGetHttpThread* flaky = Fetch(FServer.Url("/flaky/b.txt"), false, 2);
    EXPECT_EQ(FTransfers.HttpError(flaky), "");
    ASSERT_NE(FTransfers.HttpResult(flaky), nullptr);
    EXPECT_EQ(*FTransfers.HttpResult(flaky), "second time lucky");
    EXPECT_EQ(FServer.Hits("/flaky/b.txt"), 2);

    Fetch(FServer.Url("/missing"), false, 3);
    EXPECT_EQ(FServer.Hits("/missing"), 3);
    // Zero tries still makes one request. The server's counter runs on through the test, so three
    // hits from the call above and one from this make 4.
    Fetch(FServer.Url("/missing"), false, 0);
    EXPECT_EQ(FServer.Hits("/missing"), 4);
}

TEST_F(HttpTransfers, BlanksAreRequestedAsPercent20)
{
    FServer.SetFile("my pic.txt", "blank");
    // Blanks around the address are dropped, while the one inside the file name is kept and sent
    // as %20.
    TOruGetHttpThread* handle = Fetch("  " + FServer.Url("/pics/my pic.txt") + " ");
    EXPECT_EQ(FServer.LastTarget(), "/pics/my%20pic.txt");
    ASSERT_NE(FTransfers.HttpResult(handle), nullptr);
    EXPECT_EQ(*FTransfers.HttpResult(handle), "blank");
    // Each blank is replaced on its own, so two in a row give %20%20. The plus and percent signs
    // pass unchanged, which means this is not a general URL encoder.
    EXPECT_EQ(EncodeUrlSpaces("a b  c+%"), "a%20b%20%20c+%");
}

TEST_F(HttpTransfers, HandlesOutsideTheListReadAsNothing)
{
    // This points at the server object and not at a transfer, so the calls have to compare the
    // address with their list and must not read through the pointer.
    TOruGetHttpThread* stranger = reinterpret_cast<TOruGetHttpThread*>(&FServer);
    EXPECT_FALSE(FTransfers.HttpDone(stranger));
    EXPECT_EQ(FTransfers.HttpError(stranger), "");
    EXPECT_EQ(FTransfers.HttpResult(stranger), nullptr);
    FTransfers.ReleaseHttp(stranger);
}

TEST_F(HttpTransfers, ReleaseDoesNotWaitForASlowServer)
{
    TOruGetHttpThread* first = FTransfers.StartHttpGet(FServer.Url("/slow"), false, 5, {});
    // Without this wait the release could come before the download has connected, and the test
    // would not show that a request in progress is cut off.
    FServer.WaitForSlowRequest();
    FTransfers.ReleaseHttp(first);
    // The server still holds the request: release stopped the download instead of waiting for it.
    EXPECT_TRUE(FServer.SlowRequestHeld());
    // Five tries were allowed but one request was made: stopping a transfer also ends its retries.
    EXPECT_EQ(FServer.Hits("/slow"), 1);

    // Nothing waits for these two to connect, so ReleaseAllHttp may meet them before or during
    // their requests; it has to return in both states.
    FTransfers.StartHttpGet(FServer.Url("/slow"), false, 1, {});
    FTransfers.StartHttpGet(FServer.Url("/slow"), false, 1, {});
    FTransfers.ReleaseAllHttp();
    EXPECT_TRUE(FServer.SlowRequestHeld());
}

TEST_F(HttpTransfers, AStalledDownloadEndsAtTheLowSpeedLimit)
{
    // The limit the client uses is 15 seconds under 1 byte a second; the test's is 1 second.
    FTransfers.SetLowSpeedLimit(1, 1);
    // The endpoint sends nothing while the server lives, so the polling in Fetch can end only
    // through the limit set above.
    TOruGetHttpThread* handle = Fetch(FServer.Url("/slow"));
    EXPECT_THAT(FTransfers.HttpError(handle), HasSubstr("too slow"));
    EXPECT_EQ(FTransfers.HttpResult(handle), nullptr);
    EXPECT_TRUE(FServer.SlowRequestHeld()) << "the server still holds the request: the client gave up";
}

// --- Pictures ---

struct PictureCase {
    const char* name;
    const char* file;
    const char* format; // nullptr: a GIF of two frames, red then blue
    // False means an empty string as the result; the transfer itself still ends without an error.
    bool converts;
};

// GoogleTest finds this function by the argument's type and prints the name in its messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.name;
}

class PictureConversion : public ::testing::TestWithParam<PictureCase> { };

TEST_P(PictureConversion, ArrivesAsA32BitBitmap)
{
    const PictureCase& c = GetParam();
    const QColor colour(200, 40, 90);
    // The GIF's first frame has the expected colour and its second is pure blue, so a conversion
    // that took the last frame would fail the colour checks below.
    const std::string bytes = c.format ? test::PictureBytes(test::SolidImage(40, 30, colour), c.format)
                                       : test::GifBytes(40, 30, { colour, QColor(0, 0, 255) });
    THttpTestServer server;
    server.SetFile(c.file, bytes);
    TOruHttpTransfers transfers;
    TOruGetHttpThread* handle = transfers.StartHttpGet(server.Url("/pics/") + c.file, true, 1, {});
    while (!transfers.HttpDone(handle)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(transfers.HttpError(handle), "");
    const std::string* result = transfers.HttpResult(handle);
    ASSERT_NE(result, nullptr);
    if (!c.converts) {
        EXPECT_EQ(*result, "");
        return;
    }
    // A bitmap starts with a 14-byte file header and a 40-byte info header, 54 bytes together, so
    // anything longer also has pixel data. The check also keeps the index 28 below inside the
    // string.
    ASSERT_GT(result->size(), 54u);
    EXPECT_EQ(result->substr(0, 2), "BM");
    // The bit count is stored 14 bytes into the info header, which puts it at 14 + 14 = 28 in the
    // file.
    EXPECT_EQ(static_cast<int>((*result)[28]), 32) << "bits per pixel";
    QImage bitmap;
    ASSERT_TRUE(
        bitmap.loadFromData(QByteArray(result->data(), static_cast<qsizetype>(result->size())), "BMP"));
    EXPECT_EQ(bitmap.size(), QSize(40, 30));
    // The pixel is taken from the centre of the 40 x 30 picture. JPEG does not keep colours
    // exactly, hence the tolerance of 8: a red of 200 may come back as anything from 192 to 208.
    const QColor got = bitmap.pixelColor(20, 15);
    EXPECT_NEAR(got.red(), colour.red(), 8);
    EXPECT_NEAR(got.green(), colour.green(), 8);
    EXPECT_NEAR(got.blue(), colour.blue(), 8);
}

// The extension, in either case of letters, selects the format, and the bytes have to agree with
// it. A PNG named .tif and a BMP named .png both give an empty result although the data itself is
// a valid picture. The case names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ByExtension, PictureConversion,
    ::testing::Values(PictureCase { "bmp", "a.bmp", "BMP", true },
        PictureCase { "png", "a.PNG", "PNG", true },
        PictureCase { "gif_first_frame", "a.gif", nullptr, true },
        PictureCase { "jpg", "a.jpg", "JPEG", true },
        PictureCase { "jpeg_lower_case", "a.jpeg", "JPEG", true },
        PictureCase { "unknown_extension", "a.tif", "PNG", false },
        PictureCase { "wrong_format_for_extension", "a.png", "BMP", false }),
    [](const auto& info) { return std::string(info.param.name); });

// Pictures larger than any picture area come scaled down to fit 2048 x 2048 instead of being refused;
// a file that claims a picture too large to decode still gives nothing.
struct LargePictureCase {
    const char* name;
    const char* url;
    const char* format;
    int width, height;
    QSize expected; // empty: refused
};

void PrintTo(const LargePictureCase& c, std::ostream* out)
{
    *out << c.name;
}

class LargePictures : public ::testing::TestWithParam<LargePictureCase> { };

TEST_P(LargePictures, AreScaledDownToWhatCanBeShown)
{
#if defined(__SANITIZE_THREAD__)
    // Qt converts pictures this large in slices on a thread pool of its own, synchronised by code the
    // thread sanitizer cannot see in Debian's uninstrumented Qt; the engine's threads are not involved.
    GTEST_SKIP() << "Qt's own image threads are invisible to the thread sanitizer";
#endif
    const LargePictureCase& c = GetParam();
    const QColor colour(30, 160, 70);
    // No server takes part here: ConvertPicture gets the address as plain text and the picture's
    // bytes beside it.
    const std::string bitmap
        = ConvertPicture(c.url, test::PictureBytes(test::SolidImage(c.width, c.height, colour), c.format));
    if (c.expected.isEmpty()) {
        EXPECT_EQ(bitmap, "");
        return;
    }
    QImage decoded;
    ASSERT_TRUE(
        decoded.loadFromData(QByteArray(bitmap.data(), static_cast<qsizetype>(bitmap.size())), "BMP"));
    EXPECT_EQ(decoded.size(), c.expected);
    // A solid picture stays solid when scaled, so one pixel in the middle stands for the whole.
    const QColor got = decoded.pixelColor(decoded.width() / 2, decoded.height() / 2);
    EXPECT_NEAR(got.green(), colour.green(), 8);
}

// The longer side becomes 2048 and the other follows in proportion with its fraction dropped: 4000
// x 2048 / 5000 = 1638.4 gives 1638, 1000 x 2048 / 3000 = 682.7 gives 682, and 600 x 2048 / 4100 =
// 299.7 gives 299. A side of exactly 2048 is within the limit and stays as it is.
INSTANTIATE_TEST_SUITE_P(Sizes, LargePictures,
    ::testing::Values(
        LargePictureCase { "jpeg_5000x4000", "/r/big.jpg", "JPEG", 5000, 4000, QSize(2048, 1638) },
        LargePictureCase { "png_3000x1000", "/r/wide.png", "PNG", 3000, 1000, QSize(2048, 682) },
        LargePictureCase { "bmp_tall", "/r/tall.bmp", "BMP", 600, 4100, QSize(299, 2048) },
        LargePictureCase { "fits_unchanged", "/r/fits.jpg", "JPEG", 2048, 100, QSize(2048, 100) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LargePictures, AHeaderClaimingAHugePictureIsRefused)
{
    // A bitmap header for 30000 x 30000 at 32 bits with no pixels behind it: 3.4 GB to decode.
    std::string header = "BM";
    // Appends the lowest bytes of the value, least significant first, as the bitmap format stores
    // its numbers: 30000 is 0x7530 and becomes 30 75 00 00.
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The size field matches the real length, 54 bytes of headers and the 16 added at the end. The
    // next fields are reserved bytes, the offset of the pixels and the length of the info header.
    put(54 + 16, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(30000, 4);
    put(30000, 4);
    // One plane of 32 bits per pixel, followed by zero for "not compressed" and a zero image size,
    // which the format permits for uncompressed data.
    put(1, 2);
    put(32, 2);
    put(0, 4);
    put(0, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // Sixteen bytes are four pixels out of the 900 million that the header announces.
    header += std::string(16, '\x7f');
    EXPECT_EQ(ConvertPicture("/r/bomb.bmp", header), "");
}

// --- Proxy ---

TEST(HttpProxy, SettingsReachTheRequest)
{
    THttpTestServer server;
    server.SetFile("p.txt", "via proxy");
    TTinyProxy open;
    TTinyProxy guarded("alice", "s3cret");
    struct Case {
        const char* name;
        TProxySettings proxy;
        bool throughProxy; // the request arrives with the proxy's Via header
        const char* errorPart; // nullptr: success
    };
    // The first case names a working proxy with the switch off, so it shows that the switch
    // decides and not a filled-in address. In the case with an empty password the guarded proxy
    // answers 407, its answer to missing credentials, so the user name is not sent alone.
    const Case cases[] = {
        { "no proxy", { false, "127.0.0.1", open.Port() }, false, nullptr },
        { "open proxy", { true, "127.0.0.1", open.Port() }, true, nullptr },
        { "wrong proxy port", { true, "127.0.0.1", test::FreeLoopbackPort() }, false, "" },
        { "credentials", { true, "127.0.0.1", guarded.Port(), "alice", "s3cret" }, true, nullptr },
        // tinyproxy answers wrong credentials with 401 and missing ones with 407.
        { "wrong password", { true, "127.0.0.1", guarded.Port(), "alice", "nope" }, false, "401" },
        { "user without password sends no credentials", { true, "127.0.0.1", guarded.Port(), "alice", "" },
            false, "407" },
        { "user without password through an open proxy", { true, "127.0.0.1", open.Port(), "alice", "  " },
            true, nullptr },
    };
    TOruHttpTransfers transfers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server and its counter, so each compares with the count at its own
        // start.
        const int hitsBefore = server.Hits("/pics/p.txt");
        TOruGetHttpThread* handle = transfers.StartHttpGet(server.Url("/pics/p.txt"), false, 1, c.proxy);
        while (!transfers.HttpDone(handle)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (c.errorPart) {
            EXPECT_THAT(transfers.HttpError(handle), HasSubstr(c.errorPart));
            EXPECT_FALSE(transfers.HttpError(handle).empty());
            // A failing proxy must not make the client fall back to a direct connection; the
            // server would then have counted one more request.
            EXPECT_EQ(server.Hits("/pics/p.txt"), hitsBefore);
        } else {
            EXPECT_EQ(transfers.HttpError(handle), "");
            ASSERT_NE(transfers.HttpResult(handle), nullptr);
            EXPECT_EQ(*transfers.HttpResult(handle), "via proxy");
            // Both sides are yes or no, so a Via header on a direct request fails the case just as
            // a missing one does on a proxied request.
            EXPECT_EQ(server.LastVia().find("tinyproxy") != std::string::npos, c.throughProxy)
                << server.LastVia();
        }
        transfers.ReleaseHttp(handle);
    }
}

// --- Photo upload ---

class PhotoUpload : public ::testing::Test {
protected:
    // The closing slash matters, because file names are appended to this text as they are.
    std::string StoreFolder() const { return FFolder.Path().string() + "/"; }

    test::TTempFolder FFolder { "oru-upload-" };
    THttpTestServer FServer;
};

TEST_F(PhotoUpload, FitsInto200AndPostsTheForm)
{
    struct Case {
        int width, height, sentWidth, sentHeight;
    };
    // The longer side always becomes 200, so small pictures are enlarged: 30 x 30 is sent as 200 x
    // 200. For 3000 x 1 the height would be 200 / 3000, which is below one pixel, and it is held
    // at 1.
    for (const Case c : { Case { 400, 100, 200, 50 }, Case { 100, 400, 50, 200 }, Case { 30, 30, 200, 200 },
             Case { 3000, 1, 200, 1 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Both start at -1, a value no real upload reports. If no callback ran they would still be
        // equal, which is why the total is also checked to be above zero.
        int64_t expected = -1;
        int64_t lastWork = -1;
        int ends = 0;
        TWorkEvents events;
        events.OnWorkBegin = [&](int mode, int64_t total) {
            EXPECT_EQ(mode, wmWrite);
            expected = total;
        };
        events.OnWork = [&](int, int64_t count) { lastWork = count; };
        events.OnWorkEnd = [&](int) { ++ends; };
        const std::string reply = UploadPhoto(test::SolidImage(c.width, c.height, Qt::darkGreen),
            "player one", "pa ss", StoreFolder(), FServer.Url("/oru/uploadphoto.php"), events);
        // The size in the reply is the one the server found in the picture it received, not one
        // the client claims.
        EXPECT_EQ(reply, "OK " + std::to_string(c.sentWidth) + "x" + std::to_string(c.sentHeight));
        const THttpTestServer::TUpload upload = FServer.LastUpload();
        EXPECT_EQ(upload.UserName, "player one");
        EXPECT_EQ(upload.Password, "pa ss");
        EXPECT_EQ(upload.ContentType, "image/jpeg");
        EXPECT_EQ(upload.FileName, "newphoto.jpg");
        // The picture that was sent stays in the store folder. Consecutive cases have different
        // sizes and use the same file name, so this also shows that the earlier file was replaced.
        QImage saved(QString::fromStdString(StoreFolder() + "newphoto.jpg"));
        EXPECT_EQ(saved.size(), QSize(c.sentWidth, c.sentHeight));
        EXPECT_GT(expected, 0);
        EXPECT_EQ(lastWork, expected);
        EXPECT_EQ(ends, 1);
    }
}

TEST_F(PhotoUpload, FailuresComeBackAsText)
{
    const QImage picture = test::SolidImage(10, 10, Qt::red);
    // A null picture gives an empty text even though the address is good. The calls in this test
    // pass no callbacks, so an upload has to work without them.
    EXPECT_EQ(UploadPhoto(QImage(), "u", "p", StoreFolder(), FServer.Url("/oru/uploadphoto.php"), {}), "");
    EXPECT_THAT(UploadPhoto(picture, "u", "p", StoreFolder(), FServer.Url("/missing"), {}), HasSubstr("404"));
    const std::string dead
        = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/oru/uploadphoto.php";
    EXPECT_FALSE(UploadPhoto(picture, "u", "p", StoreFolder(), dead, {}).empty());
    // The address is dead as well, yet the text names the file: writing the picture comes before
    // connecting, and its failure is the one reported.
    EXPECT_THAT(UploadPhoto(picture, "u", "p", StoreFolder() + "no/such/folder/", dead, {}),
        HasSubstr("newphoto.jpg"));
}

// --- Fetching the address list ---

TEST_F(HttpTransfers, AddressListFetchWaitsThroughOnWork)
{
    FServer.SetList("game.example:6000\r\nclient_ver=1.6\r\n");
    int waits = 0;
    EXPECT_EQ(FetchAddressList(FTransfers, FServer.Url("/list.txt"), {}, [&] { ++waits; }),
        "game.example:6000\r\nclient_ver=1.6\r\n");
    // The number of waits depends on timing, so only the first one can be relied on.
    EXPECT_GE(waits, 1);

    const std::string url = FServer.Url("/no such list.txt");
    try {
        // A null callback is allowed; the fetch then waits without calling anything.
        FetchAddressList(FTransfers, url, {}, nullptr);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        const std::string requestUrl = FServer.Url("/no%20such%20list.txt");
        // The message quotes the address twice, as it was given and as it was requested with %20
        // for the blanks. Its parts are separated by carriage returns alone.
        EXPECT_EQ(std::string(error.what()),
            "Error during reception server hostname\rurl: \"" + url + "\"\reurl: \"" + requestUrl
                + "\"\rerror msg: The requested URL returned error: 404\rmaybe used incorrect proxy "
                  "settings?");
    }
}

// --- The engine's discovery ---

// Points the engine's discovery at the test server for one test.
class EngineDiscovery : public ::testing::Test {
protected:
    // The final 1 replaces a value that is already set. The variable belongs to the whole process,
    // so TearDown removes it again for the tests that follow.
    void SetUp() override { ::setenv("ORU_ADDRESS_LIST_URL", FServer.Url("/hostsa.txt").c_str(), 1); }
    void TearDown() override { ::unsetenv("ORU_ADDRESS_LIST_URL"); }

    THttpTestServer FServer;
    TOruClient FClient;
};

TEST_F(EngineDiscovery, ResolvesThroughTheConfiguredProxy)
{
    TTinyProxy proxy;
    FServer.SetList("Game.Example:6000\r\nclient_ver=1.6\r\nserver_ver=2.04\r\n");
    FClient.SetUseProxy(true);
    FClient.SetProxyServer("127.0.0.1");
    FClient.SetProxyPort(proxy.Port());
    int waits = 0;
    FClient.OnWork = [&](int mode, int64_t count) {
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(count, 0);
        ++waits;
    };
    EXPECT_TRUE(FClient.ResolveServerAddress());
    EXPECT_EQ(FClient.ServerHost(), "Game.Example");
    EXPECT_EQ(FClient.ServerPort(), 6000);
    EXPECT_DOUBLE_EQ(FClient.LatestClientVersion(), 1.6);
    // This holds only while the engine's own ClientVersion is below 1.6; raising it that far needs
    // a higher client_ver in the list above.
    EXPECT_GT(FClient.LatestClientVersion(), ClientVersion);
    EXPECT_DOUBLE_EQ(FClient.ServerVersion(), 2.04);
    EXPECT_GE(waits, 1);
    EXPECT_THAT(FServer.LastVia(), HasSubstr("tinyproxy"));

    // A second list without versions keeps them; an empty one empties the host and keeps the port.
    FServer.SetList("other:7000\n");
    EXPECT_TRUE(FClient.ResolveServerAddress());
    EXPECT_EQ(FClient.ServerPort(), 7000);
    EXPECT_DOUBLE_EQ(FClient.LatestClientVersion(), 1.6);
    FServer.SetList("");
    EXPECT_FALSE(FClient.ResolveServerAddress());
    EXPECT_EQ(FClient.ServerHost(), "");
    EXPECT_EQ(FClient.ServerPort(), 7000);
}

TEST_F(EngineDiscovery, APortOutsideOneTo65535FailsTheDiscovery)
{
    FServer.SetList("good:6000\r\n");
    ASSERT_TRUE(FClient.ResolveServerAddress());
    // The number is 1000 x 65536, so cutting it to 16 bits would leave 0. The message has to quote
    // it in full as it stood in the list.
    FServer.SetList("evil.example:65536000\r\nclient_ver=1.6\r\n");
    try {
        FClient.ResolveServerAddress();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        const std::string url = FServer.Url("/hostsa.txt");
        EXPECT_EQ(std::string(error.what()),
            "Error during reception server hostname\rurl: \"" + url + "\"\reurl: \"" + url
                + "\"\rerror msg: invalid server port \"65536000\": the port must be a number from 1 to "
                  "65535\rmaybe used incorrect proxy settings?");
    }
    // The failure empties the host found by the first list but keeps its port. The client version
    // is still 0, so the client_ver line after the bad port was not applied.
    EXPECT_EQ(FClient.ServerHost(), "");
    EXPECT_EQ(FClient.ServerPort(), 6000);
    EXPECT_DOUBLE_EQ(FClient.LatestClientVersion(), 0);
}

TEST_F(EngineDiscovery, ExitDuringASlowListStopsTheDownload)
{
    ::setenv("ORU_ADDRESS_LIST_URL", FServer.Url("/slow").c_str(), 1);
    // Without the stop the wait would end at this limit, with another error.
    FClient.SetHttpLowSpeedLimit(1, 3);
    FClient.OnWork = [&](int, int64_t) {
        // Stopping only once the server holds the request makes sure that a running download is
        // interrupted, not one that has yet to connect.
        if (FServer.SlowRequestHeld())
            FClient.SetStopped(true); // what Exit does
    };
    try {
        FClient.ResolveServerAddress();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("\rerror msg: User cancel\r"));
    }
    EXPECT_TRUE(FServer.SlowRequestHeld()) << "the server still holds the request: the client gave up";
    EXPECT_EQ(FClient.ServerHost(), "");

    // The request is answered once: the next discovery runs.
    FClient.OnWork = nullptr;
    ::setenv("ORU_ADDRESS_LIST_URL", FServer.Url("/hostsa.txt").c_str(), 1);
    FServer.SetList("good:6000\r\n");
    // The test never sets the stop back to false, so this succeeds only if the cancelled discovery
    // has used it up.
    EXPECT_TRUE(FClient.ResolveServerAddress());
}

TEST_F(EngineDiscovery, FailedFetchEmptiesTheHost)
{
    FClient.SetUseProxy(true);
    FClient.SetProxyServer("127.0.0.1");
    // Nobody listens on this port, so the fetch itself fails, whereas in the port test the list
    // arrives and is then refused. Both ways end in an exception and an empty host.
    FClient.SetProxyPort(test::FreeLoopbackPort());
    EXPECT_THROW(FClient.ResolveServerAddress(), std::runtime_error);
    EXPECT_EQ(FClient.ServerHost(), "");
}

} // namespace
} // namespace oru
