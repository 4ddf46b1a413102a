// Outside bytes of the photo upload: whatever a visitor posts as "photo" goes through the JPEG check.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto picture = oru::DecodeJpeg(std::string_view(reinterpret_cast<const char*>(data), size), 2048);
    if (picture
        && (picture->Width <= 0 || picture->Height <= 0 || picture->Width > 2048 || picture->Height > 2048))
        __builtin_trap();
    return 0;
}
