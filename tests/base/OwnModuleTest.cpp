/*
 * Loads a real shared object through LoadOwnModule from the places where a program may keep it.
 * Each case puts a copy of the test module, a text file or nothing below a temporary prefix, then
 * asks for an entry point by name. Success is a pointer whose call returns 42; failure is a null
 * pointer and an error text that names the module and the cause.
 */
#include "base/OwnModule.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

namespace oru {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Must match the function's name in the test module exactly. Its C linkage keeps the symbol
// unmangled, so it can be looked up by this string.
constexpr const char* Entry = "oru_test_module_answer";

// Where the module lies, relative to a prefix holding the program's folder bin/, and what it is.
enum class TContent { Module, NotAnObject };
struct TModuleCase {
    const char* Name;
    std::string Place; // empty: no file at all
    TContent Content;
    const char* EntryPoint;
    const char* ErrorPart; // empty when the module loads
};

std::ostream& operator<<(std::ostream& out, const TModuleCase& c)
{
    return out << c.Name;
}

class OwnModuleLookup : public ::testing::TestWithParam<TModuleCase> { };

TEST_P(OwnModuleLookup, LoadsTheModuleBesideTheProgramOrInstalledElseNamesWhy)
{
    const TModuleCase& c = GetParam();
    const test::TTempFolder folder("oru-ownmodule-");
    const fs::path bin = folder.Path() / "bin";
    fs::create_directories(bin);
    const std::string name = "libwimblo-test.so";
    // With an empty place, bin/ exists but holds no module, which leaves the loader nothing to
    // find in either folder.
    if (!c.Place.empty()) {
        const fs::path file = folder.Path() / c.Place / name;
        fs::create_directories(file.parent_path());
        if (c.Content == TContent::Module)
            fs::copy_file(ORU_TEST_MODULE, file);
        else
            std::ofstream(file) << "not a shared object\n";
    }
    std::string error;
    void* entry = LoadOwnModule(bin, name, c.EntryPoint, error);
    // An empty ErrorPart marks a case that must load. The ASSERT then ends the test before a null
    // pointer could be called.
    if (*c.ErrorPart == 0) {
        ASSERT_NE(entry, nullptr) << error;
        // The cast must repeat the entry's real signature, int with no arguments, since nothing
        // checks it at run time.
        EXPECT_EQ(reinterpret_cast<int (*)()>(entry)(), 42);
    } else {
        EXPECT_EQ(entry, nullptr);
        EXPECT_THAT(error, HasSubstr("Cannot load the module " + name + ": "));
        EXPECT_THAT(error, HasSubstr(c.ErrorPart));
    }
}

// The names hold letters only, so they serve as test names unchanged. The "lib" case shows that a
// module lying outside both searched folders is not picked up.
INSTANTIATE_TEST_SUITE_P(Places, OwnModuleLookup,
    ::testing::Values(TModuleCase { "BesideTheProgram", "bin", TContent::Module, Entry, "" },
        TModuleCase { "Installed", InstalledModuleFolder(), TContent::Module, Entry, "" },
        TModuleCase { "Missing", "", TContent::Module, Entry, "not found beside the program nor in ../" },
        TModuleCase { "InTheWrongFolder", "lib", TContent::Module, Entry, "not found beside the program" },
        TModuleCase { "NotASharedObject", "bin", TContent::NotAnObject, Entry, "libwimblo-test.so" },
        TModuleCase {
            "WithoutTheEntry", "bin", TContent::Module, "oru_no_such_entry", "has no oru_no_such_entry" }),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace oru
