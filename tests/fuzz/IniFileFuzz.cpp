// Settings files come from older versions and from users' editors: parsing, reading and writing any
// bytes must neither crash nor lose lines that were not written.
#include "profile/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    oru::TIniFile ini = oru::TIniFile::FromText(text);
    for (const std::string& key : ini.ReadSection("MAIN"))
        (void)ini.ReadInteger("MAIN", key, 0);
    (void)ini.ReadBool("sounds", "mute_all", false);
    const std::string before = ini.Text();
    if (before != text)
        std::abort();
    ini.WriteString("main", "fuzz_key", "value");
    ini.WriteString("New Section", "k", "v");
    if (ini.ReadString("MAIN", "FUZZ_KEY", "") != "value" || ini.ReadString("new section", "k", "") != "v")
        std::abort();
    return 0;
}
