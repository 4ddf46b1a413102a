// Outside text read by the session: a stored name-list value (first byte even) and a line typed into
// the chat input (first byte odd), parsed by an engine that is not connected.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/NameList.h"
#include "engine/OruClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        oru::TNameList list, again;
        list.LoadFrom(bytes);
        again.LoadFrom(list.Joined());
        // Whatever a file holds, the list it loads stores and loads back unchanged.
        if (again.Names() != list.Names())
            __builtin_trap();
        const std::string key = oru::ListKey("buddies_", bytes);
        if (key.find_first_of("=\r\n") != std::string::npos)
            __builtin_trap();
    } else {
        oru::TOruClient client;
        client.ParseInput(std::string(bytes), -1);
    }
    return 0;
}
