/*
 * Checks ApplicationFile against real directory trees. Each case creates its files and folders
 * below a fresh temporary prefix, then compares the path returned for a program under bin/ with
 * the expected one. Together the cases fix the search order: the program's own folder first, then
 * share/ plus the program's name. When neither holds the wanted name, the answer is still the path
 * beside the program.
 */
#include "base/ApplicationFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace oru {
namespace {

namespace fs = std::filesystem;

// Where files are laid out, relative to a prefix holding bin/<program>.
struct TLookupCase {
    const char* Name;
    const char* Program;
    std::vector<std::string> Files; // created relative to the prefix; a final "/" makes a folder
    const char* Wanted;
    const char* Found; // relative to the prefix
};

// GoogleTest prints the parameter of a failed case through this operator; without it the report
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const TLookupCase& c)
{
    return out << c.Name;
}

class ApplicationLookup : public ::testing::TestWithParam<TLookupCase> { };

TEST_P(ApplicationLookup, FindsTheFileBesideTheProgramOrInItsInstalledDataFolder)
{
    const TLookupCase& c = GetParam();
    const test::TTempFolder folder("oru-appfolder-");
    const fs::path& prefix = folder.Path();
    fs::create_directories(prefix / "bin");
    for (const std::string& file : c.Files) {
        // back() needs a non-empty string, so no case may list an empty entry.
        if (file.back() == '/') {
            fs::create_directories(prefix / file);
        } else {
            fs::create_directories((prefix / file).parent_path());
            std::ofstream(prefix / file) << "x";
        }
    }
    // The program file itself is not created, so only its path can guide the lookup. Paths compare
    // by their elements, not by what they reach on disk: a result spelled
    // bin/../share/wimblo/sfx.dat would fail here.
    EXPECT_EQ(ApplicationFile(prefix / "bin" / c.Program, c.Wanted), prefix / c.Found);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ApplicationLookup,
    ::testing::Values(
        TLookupCase { "build tree", "wimblo", { "bin/sfx.dat", "bin/music/" }, "sfx.dat", "bin/sfx.dat" },
        TLookupCase {
            "installed file", "wimblo", { "share/wimblo/sfx.dat" }, "sfx.dat", "share/wimblo/sfx.dat" },
        TLookupCase {
            "installed folder", "wimblo", { "share/wimblo/music/" }, "music", "share/wimblo/music" },
        TLookupCase {
            "beside wins", "wimblo", { "bin/skins/", "share/wimblo/skins/" }, "skins", "bin/skins" },
        TLookupCase { "nowhere", "wimblo", { "share/wimblo/music/" }, "sfx.dat", "bin/sfx.dat" },
        TLookupCase { "data folder named after the program", "oru-server",
            { "share/wimblo/pictures/", "share/oru-server/pictures/" }, "pictures",
            "share/oru-server/pictures" },
        TLookupCase { "another program's data", "oru-server", { "share/wimblo/pictures/" }, "pictures",
            "bin/pictures" }),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "another program's data"
        // becomes "another_program_s_data". Names must still differ after the replacement.
        std::string name = info.param.Name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
} // namespace oru
