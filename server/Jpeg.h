#pragma once

#include <optional>
#include <string_view>

namespace oru {

struct TJpegSize {
    int Width = 0;
    int Height = 0;
};

// Decodes a whole JPEG file and gives its size; nullopt for anything that is not a complete, valid
// JPEG picture of at most maxSide pixels each way.
std::optional<TJpegSize> DecodeJpeg(std::string_view bytes, int maxSide);

} // namespace oru
