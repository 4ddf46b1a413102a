/*
 * Checks how the fetched address list is turned into the server's host, port and version numbers,
 * and where the list and the photo upload are addressed. ParseAddressList splits the text;
 * ApplyAddressList then writes the result over the caller's four fields, which persist from one
 * fetch to the next. AddressListPortError judges the port separately, from the same parsed list.
 * The last two tests check that environment variables override the built-in addresses.
 */
#include <cstdlib>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "engine/Discovery.h"
#include "engine/OruGetHttpThread.h"

namespace oru {
namespace {

// The engine's fields after one or two fetches, starting from their initial values.
struct Fields {
    std::string Host = "localhost";
    int Port = 0;
    double Latest = 0;
    double Server = 0;
    // Versions are compared exactly, with no tolerance, which works because the engine rounds them
    // to three decimals.
    bool operator==(const Fields&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fields& f)
{
    return out << "host \"" << f.Host << "\" port " << f.Port << " client_ver " << f.Latest << " server_ver "
               << f.Server;
}

struct ListCase {
    const char* name;
    // Needed for the cases about what a second fetch keeps and what it overwrites.
    std::optional<std::string> firstList; // fetched before `list` when set
    std::string list;
    bool result;
    Fields expected;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class AddressList : public ::testing::TestWithParam<ListCase> { };

TEST_P(AddressList, ReadsHostPortAndVersions)
{
    const ListCase& c = GetParam();
    Fields f;
    if (c.firstList) {
        // Works on the same fields as the fetch checked below, so its values are what that one
        // starts from.
        ApplyAddressList(ParseAddressList(*c.firstList), f.Host, f.Port, f.Latest, f.Server);
    }
    EXPECT_EQ(ApplyAddressList(ParseAddressList(c.list), f.Host, f.Port, f.Latest, f.Server), c.result);
    EXPECT_EQ(f, c.expected);
}

// The first line is split at its first colon, so "h:1:2" has the port text "1:2", which is no
// number and gives 0. Versions round to three decimals with ties to even: 0.0625 becomes 0.062 and
// 0.0635 becomes 0.064. A missing key keeps the earlier version, but an unreadable one such as
// "1,6" sets it to 0. Only the empty list returns false: it clears the host and keeps the port.
INSTANTIATE_TEST_SUITE_P(Lists, AddressList,
    ::testing::Values(
        ListCase { "three_lines", {}, "oru.example.org:6000\r\nclient_ver=1.5\r\nserver_ver=2.04\r\n", true,
            { "oru.example.org", 6000, 1.5, 2.04 } },
        ListCase { "lf_and_cr_endings", {}, "h:1\nclient_ver=1.6\rserver_ver=3", true, { "h", 1, 1.6, 3 } },
        ListCase { "rounds_down_to_1_5", {}, "h:1\nclient_ver=1.5004", true, { "h", 1, 1.5, 0 } },
        ListCase { "rounds_up_to_1_501", {}, "h:1\nclient_ver=1.5006", true, { "h", 1, 1.501, 0 } },
        ListCase {
            "ties_to_even", {}, "h:1\nclient_ver=0.0625\nserver_ver=0.0635", true, { "h", 1, 0.062, 0.064 } },
        ListCase {
            "upper_case_key_with_blanks", {}, "h:1\r\n   CLIENT_VER=1.6  \r\n", true, { "h", 1, 1.6, 0 } },
        ListCase {
            "blank_before_equals_not_a_key", {}, "h:1\r\nclient_ver =1.6\r\n", true, { "h", 1, 0, 0 } },
        ListCase { "blanks_around_host_and_port", {}, "  Oru.Example.ORG  :  7000 \r\n", true,
            { "Oru.Example.ORG", 7000, 0, 0 } },
        ListCase { "last_key_wins", {}, "h:1\nclient_ver=1.6\nclient_ver=1.4", true, { "h", 1, 1.4, 0 } },
        ListCase { "key_on_first_line", {}, "client_ver=1.7", true, { "", 0, 1.7, 0 } },
        ListCase { "no_colon", {}, "localhost", true, { "", 0, 0, 0 } },
        ListCase { "only_first_colon_splits", {}, "h:1:2", true, { "h", 0, 0, 0 } },
        ListCase { "port_not_a_number", {}, "h:abc\nclient_ver=x1", true, { "h", 0, 0, 0 } },
        ListCase { "empty_list_keeps_port", std::string("h:6000"), "", false, { "", 6000, 0, 0 } },
        ListCase { "empty_first_line_counts", {}, "\r\nclient_ver=1.2", true, { "", 0, 1.2, 0 } },
        ListCase { "second_fetch_without_client_ver_keeps_it",
            std::string("a:1\nclient_ver=1.6\nserver_ver=2"), "b:2\n", true, { "b", 2, 1.6, 2 } },
        ListCase { "version_not_a_number_reads_0", std::string("a:1\nclient_ver=1.6"), "a:1\nclient_ver=1,6",
            true, { "a", 1, 0, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

struct PortCase {
    const char* list;
    // The message quotes the port as the list had it, with outer blanks trimmed, so the whole text
    // is compared.
    const char* error; // empty: the port can be used
};

class AddressListPort : public ::testing::TestWithParam<PortCase> { };

TEST_P(AddressListPort, OutsideOneTo65535CannotBeUsed)
{
    // Works from the port's text, not from a converted number, so a value too long for any integer
    // type is still reported as written.
    EXPECT_EQ(AddressListPortError(ParseAddressList(GetParam().list)), GetParam().error);
}

// 1 and 65535 are the accepted ends, 0 and 65536 their rejected neighbours. An empty list is no
// error here, but an empty port is. Without a colon the first line itself is quoted as the port.
// The cases are named by index because the list texts contain characters that a test name must not
// have.
INSTANTIATE_TEST_SUITE_P(Lists, AddressListPort,
    ::testing::Values(PortCase { "h:1", "" }, PortCase { "h:65535\r\n", "" }, PortCase { "", "" },
        PortCase { "h:0", "invalid server port \"0\": the port must be a number from 1 to 65535" },
        PortCase { "h:65536", "invalid server port \"65536\": the port must be a number from 1 to 65535" },
        PortCase {
            "h: 65536000 ", "invalid server port \"65536000\": the port must be a number from 1 to 65535" },
        PortCase { "h:-1", "invalid server port \"-1\": the port must be a number from 1 to 65535" },
        PortCase { "h:99999999999999999999",
            "invalid server port \"99999999999999999999\": the port must be a number from 1 to 65535" },
        PortCase { "h:", "invalid server port \"\": the port must be a number from 1 to 65535" },
        PortCase {
            "localhost", "invalid server port \"localhost\": the port must be a number from 1 to 65535" }),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

// The variable is removed first, since the shell that runs the tests may have set it, and again at
// the end so that later tests get the built-in address. Both answers come from one process, so the
// variable is looked up on each call and not remembered.
TEST(AddressListUrl, EnvironmentOverridesTheBuiltInAddress)
{
    ::unsetenv("ORU_ADDRESS_LIST_URL");
    EXPECT_EQ(AddressListUrl(), "http://127.0.0.1:8780/hostsa.txt");
    ::setenv("ORU_ADDRESS_LIST_URL", "http://10.0.0.1/x/hostsa.txt", 1);
    EXPECT_EQ(AddressListUrl(), "http://10.0.0.1/x/hostsa.txt");
    ::unsetenv("ORU_ADDRESS_LIST_URL");
}

// The upload address has a variable of its own, so it can be moved without touching the address
// list.
TEST(PhotoUploadUrl, EnvironmentOverridesTheBuiltInAddress)
{
    ::unsetenv("ORU_PHOTO_UPLOAD_URL");
    EXPECT_EQ(PhotoUploadUrl(), "http://127.0.0.1:8780/oru/uploadphoto.php");
    ::setenv("ORU_PHOTO_UPLOAD_URL", "http://10.0.0.1/up.php", 1);
    EXPECT_EQ(PhotoUploadUrl(), "http://10.0.0.1/up.php");
    ::unsetenv("ORU_PHOTO_UPLOAD_URL");
}

} // namespace
} // namespace oru
