// Outside bytes read by discovery and by picture conversion: the address list, and a downloaded
// picture of each extension the client converts. The first byte picks the reading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Discovery.h"
#include "engine/OruGetHttpThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const char* const urls[]
        = { "http://h/p.bmp", "http://h/p.png", "http://h/p.gif", "http://h/p.jpg" };
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const uint8_t pick = data[0] % 5;
    if (pick == 4) {
        const oru::TAddressList list = oru::ParseAddressList(bytes);
        std::string host;
        int port = 0;
        double latest = 0, server = 0;
        oru::ApplyAddressList(list, host, port, latest, server);
    } else {
        const std::string bitmap = oru::ConvertPicture(urls[pick], bytes);
        if (!bitmap.empty() && (bitmap.size() < 54 || bitmap[0] != 'B' || bitmap[1] != 'M')) {
            __builtin_trap();
        }
    }
    return 0;
}
