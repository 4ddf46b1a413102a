/*
 * Tests the pages, metrics and health check that the server offers over HTTP. The WebSide tests
 * send requests to the fixture's running server and look for expected text in the pages, or
 * compare counters scraped before and after some game traffic. The health test instead builds
 * THttpSide around a stub host and hands request text directly to Serve, so it can choose what the
 * game side answers. A table test pins down which texts ParsePromText accepts, because the metrics
 * test relies on its verdict.
 */
#include "protocol/Cp1252.h"
#include "server/HttpSide.h"
#include "server/Metrics.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/PromText.h"
#include "tests/support/TempFolder.h"

#include <httplib.h>

#include <cmath>

using namespace oru;
using namespace oru::test;

namespace {

// Adds HTTP access to the server fixture. Each request uses a new client, and the helpers record a
// failure and return an empty value when no response comes, so the calling test carries on without
// dereferencing a missing result.
class WebSide : public TServerFixture {
protected:
    httplib::Client Client() { return httplib::Client("127.0.0.1", FServer->HttpPort()); }

    std::string Body(const std::string& path, const httplib::Headers& headers = {})
    {
        const auto result = Client().Get(path, headers);
        EXPECT_TRUE(result) << path;
        if (!result)
            return {};
        EXPECT_EQ(result->status, 200) << path;
        return result->body;
    }

    TPromText Metrics()
    {
        const auto result = Client().Get("/metrics");
        EXPECT_TRUE(result);
        if (!result)
            return {};
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
        TPromText page = ParsePromText(result->body);
        // Every format problem becomes a failure of its own, so a malformed page fails the test
        // even if the figures it asks for are right.
        for (const std::string& problem : page.Problems)
            ADD_FAILURE() << problem;
        return page;
    }
};

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// Puts markup characters into each kind of configured text and checks that the page shows them as
// text. Reconfigure changes the settings between requests on the same server, so later parts of
// the test build on earlier settings.
TEST_F(WebSide, HomePageShowsTheConfiguredTextsEscapedWithTheRoomsAndPlayers)
{
    FServer->Reconfigure([](TServerConfig& c) {
        c.ServerName = "Fish & <Chips>";
        c.Greeting = "Say \"hi\" <script>alert(1)</script>";
        c.ClientDownloadUrl = "https://example.org/get?a=1&b=\"2\"";
        c.Rooms[0].Name = "<b>Open</b> Table";
        // The game's texts are Windows-1252; the page's own may be written in UTF-8.
        c.Rooms[1].Description = "Caf\xE9 cr\xE8me \x80 5";
    });
    auto guest = Guest("Visitor");
    ASSERT_TRUE(guest->Join(OpenRoom));

    // The request goes to the loopback address but names another host and port. The address list
    // link expected below must follow this header, not the socket address.
    const std::string page = Body("/", { { "Host", "games.example.org:8780" } });
    EXPECT_TRUE(Has(page, "<title>Fish &amp; &lt;Chips&gt;</title>")) << page;
    EXPECT_TRUE(Has(page, "<h1>Fish &amp; &lt;Chips&gt;</h1>"));
    EXPECT_TRUE(Has(page, "Say &quot;hi&quot; &lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(Has(page, "<script")) << "no configured text becomes markup";
    EXPECT_TRUE(Has(page, "href=\"https://example.org/get?a=1&amp;b=&quot;2&quot;\""));
    EXPECT_TRUE(Has(page, "&lt;b&gt;Open&lt;/b&gt; Table"));
    // The bytes E9 and E8 keep their values as code points, but 80 must become U+20AC, the euro
    // sign. A plain Latin-1 conversion would pass the first two and fail on the third.
    EXPECT_TRUE(Has(page, "Caf\u00E9 cr\u00E8me \u20AC 5")) << "a room's text as the clients show it";
    EXPECT_TRUE(IsUtf8(page));
    EXPECT_TRUE(Has(page, "<td>1 of 3</td><td>everyone</td>")) << "the guest in the open room";
    EXPECT_TRUE(Has(page, "<td>0 of 20</td><td>members</td>"));
    EXPECT_TRUE(Has(page, "1 player online in 4 rooms"));
    EXPECT_TRUE(Has(page, "ORU_ADDRESS_LIST_URL=http://games.example.org:8780/hostsa.txt"));
    EXPECT_TRUE(Has(page, "<a href=\"/register\">"));
    EXPECT_TRUE(Has(page, "name=\"viewport\""));

    // A Host that is no host name never reaches the page; the configured port stands in.
    const std::string forged = Body("/", { { "Host", "x\"><img src=y onerror=z>" } });
    EXPECT_FALSE(Has(forged, "<img"));
    // The expected port comes from the configuration, not from the port the request was sent to.
    EXPECT_TRUE(
        Has(forged, "http://127.0.0.1:" + std::to_string(FServer->Config().HttpPort) + "/hostsa.txt"));

    // A greeting written in Windows-1252 still makes a UTF-8 page; one in UTF-8 stays as written.
    for (const auto& [written, shown] : { std::pair { "Gr\xFC\xDF"
                                                      "e",
                                              "Gr\u00FC\u00DF"
                                              "e" },
             std::pair { "Gr\u00FC\u00DF"
                         "e",
                 "Gr\u00FC\u00DF"
                 "e" } }) {
        // The byte FC cannot occur in UTF-8, so the first spelling is recognizable as
        // Windows-1252, while the second is already valid and must not be converted twice. The
        // literals are split before the final "e" because a hex escape would otherwise take that
        // letter as another digit.
        FServer->Reconfigure([&](TServerConfig& c) { c.Greeting = written; });
        EXPECT_TRUE(Has(Body("/"), std::string("<p>") + shown + "</p>")) << shown;
    }

    FServer->Reconfigure([](TServerConfig& c) {
        c.Registration = false;
        c.ClientDownloadUrl = "javascript:alert(1)";
    });
    // One request checks both settings: the registration link has to vanish, and an address with a
    // script scheme must not be linked even though escaping alone would leave it usable.
    const std::string closed = Body("/");
    EXPECT_FALSE(Has(closed, "/register")) << "no link to a closed registration";
    EXPECT_FALSE(Has(closed, "javascript:")) << "only web addresses are linked";
}

TEST_F(WebSide, RegisterPageExplainsTheRulesAndEscapesTheNameItWelcomes)
{
    const std::string form = Body("/register");
    EXPECT_TRUE(Has(form, "A nickname has 1 to 20 characters"));
    EXPECT_TRUE(Has(form, "A password has 1 to 16 characters"));
    EXPECT_TRUE(Has(form, "At most 10 nicknames are registered from one address in an hour"));
    EXPECT_TRUE(Has(form, "<form method=\"post\" action=\"/register\">"));

    // The form data decodes to the name <b>x, four characters and so within the length limit. It
    // is accepted as a nickname and escaped only where it is shown.
    const auto made = Client().Post(
        "/register", "username=%3Cb%3Ex&password=pw&password2=pw", "application/x-www-form-urlencoded");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->status, 200);
    EXPECT_TRUE(Has(made->body, "Welcome, &lt;b&gt;x!")) << made->body;
    EXPECT_FALSE(Has(made->body, "<b>x"));
}

// Counters are judged by their growth between two scrapes, so what the server counted earlier does
// not matter. Gauges, such as open connections and players in a room, are compared directly.
TEST_F(WebSide, MetricsCountWhatTheServerDid)
{
    FServer->Reconfigure([](TServerConfig& c) { c.Rooms[0].Name = "Say \"hi\" \\ caf\xE9"; });
    const TPromText before = Metrics();
    // Checks for the declared types only, because a family must be announced even while it has no
    // series yet.
    for (const char* family : { "oru_connections_accepted_total", "oru_connections_open", "oru_logons_total",
             "oru_refusals_total", "oru_rooms", "oru_room_players", "oru_games_played_total",
             "oru_rounds_played_total", "oru_frames_in_total", "oru_frames_out_total",
             "oru_chat_fanout_seconds", "oru_http_requests_total" })
        EXPECT_TRUE(before.Types.count(family)) << family;

    auto guest = Guest("Visitor");
    ASSERT_TRUE(guest->Join(OpenRoom));
    auto wrong = Connect();
    // The refused client stays connected, which is why two connections are expected to be open
    // below. Its attempt counts as a refusal and not as a member logon.
    EXPECT_FALSE(wrong->Logon(akMember, "Alice", "not the password"));
    guest->SendRecord(
        csChat, { .RoomId = OpenRoom, .Param = mkPublic }, TChatPayload { "Visitor", "", "hello" });
    // Waiting for the line to come back ensures the server has sent it on before the second scrape
    // is taken.
    ASSERT_TRUE(guest->WaitChat(mkPublic));
    EXPECT_EQ(Client().Get("/no/such/page")->status, 404);

    const TPromText after = Metrics();
    const auto grew = [&](const std::string& name, const std::map<std::string, std::string>& labels = {}) {
        // A series appears once it has something to count.
        const double was = before.Value(name, labels);
        // A series missing from the first scrape reads as NaN, and subtracting that would make
        // every comparison fail, so it counts as 0.
        return after.Value(name, labels) - (std::isnan(was) ? 0 : was);
    };
    EXPECT_EQ(grew("oru_logons_total", { { "kind", "guest" } }), 1);
    EXPECT_EQ(grew("oru_logons_total", { { "kind", "member" } }), 0);
    EXPECT_EQ(grew("oru_refusals_total", { { "cause", "logon_refused" } }), 1);
    EXPECT_EQ(grew("oru_connections_accepted_total"), 2);
    EXPECT_EQ(after.Value("oru_connections_open"), 2);
    EXPECT_EQ(grew("oru_chat_fanout_seconds_count"), 1);
    EXPECT_GE(grew("oru_frames_in_total"), 4) << "two logons, a join and a chat line";
    EXPECT_GE(grew("oru_frames_out_total"), 4);
    // An unknown path is counted under the shared label "other" rather than under its own text.
    EXPECT_EQ(grew("oru_http_requests_total", { { "path", "other" }, { "code", "404" } }), 1);
    // The first scrape is itself a request, so the second one must already report it.
    EXPECT_GE(after.Value("oru_http_requests_total", { { "path", "/metrics" }, { "code", "200" } }), 1);
    EXPECT_EQ(after.Value("oru_rooms"), 4);
    EXPECT_EQ(after.Value("oru_room_players", { { "room", "1" }, { "name", "Say \"hi\" \\ caf\u00E9" } }), 1)
        << "a room name with quotes, backslashes and a letter past ASCII reads back whole";
    // An empty room must be listed with 0. If the series were missing, the value would be NaN and
    // the comparison would fail.
    EXPECT_EQ(after.Value("oru_room_players", { { "room", "2" }, { "name", "Members Lounge" } }), 0);
}

// Each rejected text differs from a valid one in a single respect. In the histogram rows the
// buckets are cumulative: 2 then 3 with a count of 3 is valid, 4 then 3 falls, and a count of 2
// contradicts the +Inf bucket of 3.
TEST(PromTextChecker, FindsWhatBreaksTheFormat)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        { "# TYPE a counter\na 1\n", true },
        { "# TYPE a counter\na{x=\"q\\\"\"} 1\n", true },
        { "a 1\n", false }, // no TYPE
        { "# TYPE a counter\na{x=q} 1\n", false }, // unquoted label
        { "# TYPE a counter\na one\n", false },
        { "# TYPE a counter\na -1\n", false },
        { "# TYPE a counter\na 1", false }, // no final line feed
        { "# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_bucket{le=\"+Inf\"} 3\nh_sum 1\nh_count 3\n", true },
        { "# TYPE h histogram\nh_bucket{le=\"1\"} 4\nh_bucket{le=\"+Inf\"} 3\nh_sum 1\nh_count 3\n", false },
        { "# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_bucket{le=\"+Inf\"} 3\nh_sum 1\nh_count 2\n", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePromText(c.text).Problems.empty(), c.valid) << c.text;
}

namespace {

// Stands in for the game server where only its view matters.
class TViewHost final : public IHttpHost {
public:
    // Set by the test and returned unchanged by View. An empty value stands for a game side that
    // gave no answer, which differs from a view that says it is not accepting.
    std::optional<TServerView> Answer;
    TMemberCheck CheckMember(const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
    std::optional<std::string> SetPhoto(int32_t, const std::string&) override { return std::nullopt; }
    std::optional<bool> NameTaken(const std::string&) override { return std::nullopt; }
    std::optional<std::string> HashPassword(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> RegisterMember(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<TServerView> View() override { return Answer; }
};

} // namespace

TEST(HealthCheck, AnswersOkOnlyWhileTheGameSideTakesConnections)
{
    TTempFolder folder("oru-health-");
    TServerConfig config = TServerConfig::Defaults();
    // Port 0 leaves the choice of a free port to the system. The requests below do not need to
    // know it, since they go through Serve.
    config.HttpPort = 0;
    config.DataDir = (folder.Path() / "data").string();
    TPictureFolder pictures(folder.Path().string(), "http://127.0.0.1/pictures/");
    TViewHost host;
    THttpSide http(config, pictures, host, [](const std::string&) {});
    http.Start(8781);

    const struct {
        const char* name;
        std::optional<TServerView> view;
        const char* status;
    } cases[] = {
        { "accepting", TServerView { .Accepting = true }, "HTTP/1.1 200" },
        { "stopping", TServerView { .Accepting = false }, "HTTP/1.1 503" },
        { "no answer in time", std::nullopt, "HTTP/1.1 503" },
    };
    for (const auto& c : cases) {
        host.Answer = c.view;
        // Serve returns the whole response as text, so the status can be checked at its very
        // start.
        const std::string reply = http.Serve("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", "127.0.0.1");
        EXPECT_TRUE(reply.starts_with(c.status)) << c.name << ": " << reply;
    }
    // Set again here so that the checks below do not depend on which case comes last in the table.
    host.Answer = std::nullopt;
    const std::string home = http.Serve("GET / HTTP/1.1\r\nHost: x\r\n\r\n", "127.0.0.1");
    EXPECT_TRUE(home.starts_with("HTTP/1.1 200")) << "the home page is served while the server is busy";
    EXPECT_TRUE(Has(home, "the rooms cannot be listed just now"));
    const std::string metrics = http.Serve("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "127.0.0.1");
    EXPECT_TRUE(metrics.starts_with("HTTP/1.1 200"));
    // Without a view the room series must be left out, since a 0 would claim the rooms were empty.
    // The page itself still succeeds, unlike the health check.
    EXPECT_FALSE(Has(metrics, "oru_room_players")) << "no live figures without an answer";
    http.Stop();
}
