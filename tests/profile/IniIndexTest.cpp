// The settings file is indexed once per read: the work of a profile's load and save grows with the
// number of keys, not with its square. Measured in allocations, which every line visited by a lookup
// costs, so the test counts instead of timing. Its own program, because it replaces operator new.
#include "profile/IniFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<bool> GCounting { false };
std::atomic<long> GAllocations { 0 };
} // namespace

void* operator new(std::size_t size)
{
    if (GCounting.load(std::memory_order_relaxed))
        GAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The replacement pair is malloc and free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

using namespace oru;

namespace {

// A settings file whose [SERVERIPS] holds Keys entries after the other sections, read and written the
// way the profile's load and save do: every key listed and read, then every key written back, a new
// one added; then the text that goes to disk.
long AllocationsForLoadAndSave(int keys, std::string* text = nullptr)
{
    std::string file = "[MAIN]\r\n[FONTS]\r\nfont_chat_name=Arial\r\n[SERVERIPS]\r\n";
    for (int i = 0; i < keys; ++i)
        file += "server number " + std::to_string(i) + "=10.0." + std::to_string(i % 250) + ".1:5000\r\n";
    file += "[LOGIN]\r\nusername=bob\r\n";
    GAllocations = 0;
    GCounting = true;
    TIniFile ini = TIniFile::FromText(file);
    const std::vector<std::string> names = ini.ReadSection("SERVERIPS");
    std::vector<std::string> values;
    values.reserve(names.size());
    for (const std::string& name : names)
        values.push_back(ini.ReadString("SERVERIPS", name, ""));
    for (size_t i = 0; i < names.size(); ++i)
        ini.WriteString("SERVERIPS", names[i], values[i]);
    ini.WriteString("SERVERIPS", "one more", "10.1.1.1:5000");
    ini.WriteString("LOGIN", "username", "bob");
    const std::string out = ini.Text();
    GCounting = false;
    EXPECT_EQ(names.size(), static_cast<size_t>(keys));
    EXPECT_EQ(out.size(), file.size() + std::string("one more=10.1.1.1:5000\r\n").size())
        << "every untouched line kept";
    if (text)
        *text = out;
    return GAllocations;
}

TEST(IniIndex, LoadAndSaveGrowWithTheNumberOfKeys)
{
    const long small = AllocationsForLoadAndSave(1000);
    const long large = AllocationsForLoadAndSave(4000);
    std::printf("allocations for a load and save: %ld with 1000 keys, %ld with 4000\n", small, large);
    // Four times the keys: about four times the allocations; a scan per lookup would make it sixteen.
    EXPECT_LT(large, 5 * small) << small << " allocations for 1000 keys, " << large << " for 4000";
    EXPECT_LT(large, 40L * 4000) << "a few allocations per key";
}

} // namespace
