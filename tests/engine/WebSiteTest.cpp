#include "engine/WebSite.h"
#include "engine/Discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace oru;

TEST(WebSite, IsTheSchemeHostAndPortOfTheAddressList)
{
    const struct {
        const char* list;
        const char* site;
    } cases[] = {
        { "http://127.0.0.1:8780/hostsa.txt", "http://127.0.0.1:8780/" },
        { "HTTPS://games.example.org/lists/hostsa.txt?x=1#top", "https://games.example.org/" },
        { "http://games.example.org:9000", "http://games.example.org:9000/" },
        { "http://games.example.org?list", "http://games.example.org/" },
        { "http://[::1]:8780/hostsa.txt", "http://[::1]:8780/" },
        { "http://user:secret@games.example.org:81/hostsa.txt", "http://games.example.org:81/" },
        { "no scheme at all", "" },
        { "://games.example.org/", "" },
        { "1http://games.example.org/", "" },
        { "http:///hostsa.txt", "" },
        { "http://:8780/hostsa.txt", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebSiteOf(c.list), c.site) << c.list;
    EXPECT_EQ(WebPageOf("http://h:1/", "register"), "http://h:1/register");
    EXPECT_EQ(WebPageOf("https://h/games", "register"), "https://h/games/register");
    EXPECT_EQ(WebPageOf("", "register"), "");
}

TEST(WebSite, FollowsTheAddressListUnlessOverridden)
{
    ::setenv("ORU_ADDRESS_LIST_URL", "https://games.example.org:8443/hostsa.txt", 1);
    ::unsetenv("ORU_WEB_SITE");
    EXPECT_EQ(ServerWebSite(""), "https://games.example.org:8443/");
    EXPECT_EQ(ServerWebSite("https://publisher.example.org/"), "https://publisher.example.org/")
        << "a site given to the build";
    ::setenv("ORU_WEB_SITE", "https://elsewhere.example.org/", 1);
    EXPECT_EQ(ServerWebSite("https://publisher.example.org/"), "https://elsewhere.example.org/")
        << "the environment comes first";
    ::setenv("ORU_WEB_SITE", "", 1);
    EXPECT_EQ(ServerWebSite(""), "https://games.example.org:8443/") << "an empty variable is no override";
    ::unsetenv("ORU_WEB_SITE");
    ::unsetenv("ORU_ADDRESS_LIST_URL");
}
