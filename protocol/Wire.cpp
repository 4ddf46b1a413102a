/*
 * Reads and writes the basic values of a payload within its bounds. Each read asks Take before
 * touching the data, and the position moves only after it agrees. Numbers are copied byte for byte
 * as they lie in memory.
 */
#include "protocol/Wire.h"

#include <algorithm>

namespace oru {

bool TWireReader::Take(size_t count)
{
    // The failure is permanent: later reads fail too, even if enough bytes remain for them.
    if (FFailed || Remaining() < count) {
        FFailed = true;
        return false;
    }
    return true;
}

uint8_t TWireReader::U8()
{
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
}

int32_t TWireReader::I32()
{
    int32_t v = 0;
    Bytes(&v, sizeof v);
    return v;
}

float TWireReader::F32()
{
    float v = 0;
    Bytes(&v, sizeof v);
    return v;
}

double TWireReader::F64()
{
    double v = 0;
    Bytes(&v, sizeof v);
    return v;
}

void TWireReader::Bytes(void* out, size_t count)
{
    if (!Take(count)) {
        std::memset(out, 0, count);
        return;
    }
    // An empty payload may have a null data pointer, which must not reach memcpy.
    if (count > 0)
        std::memcpy(out, FData + FPos, count);
    FPos += count;
}

void TWireReader::Skip(size_t count)
{
    if (Take(count))
        FPos += count;
}

std::string TWireReader::ShortText(size_t n)
{
    if (!Take(n + 1))
        return {};
    const size_t length = std::min<size_t>(FData[FPos], n);
    std::string text(reinterpret_cast<const char*>(FData + FPos + 1), length);
    // The whole field is passed over whatever the text length, so the next field stays in place.
    // With n = 20, a length byte of 30 yields 20 characters and moves 21 bytes.
    FPos += n + 1;
    return text;
}

std::string TWireReader::TrailingShortText(size_t maxN)
{
    if (!Take(1))
        return {};
    // Take(1) ensures that Remaining() - 1 cannot wrap. A length byte of 10 followed by 4 bytes
    // yields 4 characters without failing.
    const size_t length = std::min({ static_cast<size_t>(FData[FPos]), maxN, Remaining() - 1 });
    std::string text(reinterpret_cast<const char*>(FData + FPos + 1), length);
    FPos += 1 + length;
    return text;
}

std::string TWireReader::Text(int32_t length)
{
    // Checked before the cast, which would turn a negative length into a huge count.
    if (length < 0) {
        FFailed = true;
        return {};
    }
    const auto count = static_cast<size_t>(length);
    if (!Take(count) || count == 0)
        return {};
    std::string text(reinterpret_cast<const char*>(FData + FPos), count);
    FPos += count;
    return text;
}

// n must not exceed 255, the most the length byte can hold. "abc" with n = 8 gives 3, the three
// characters and five zeros.
void TWireWriter::ShortText(std::string_view text, size_t n)
{
    const size_t length = std::min(text.size(), n);
    U8(static_cast<uint8_t>(length));
    Raw(text.data(), length);
    Zero(n - length);
}

void TWireWriter::TrailingShortText(std::string_view text, size_t maxN)
{
    const size_t length = std::min({ text.size(), maxN, size_t { 255 } });
    U8(static_cast<uint8_t>(length));
    Raw(text.data(), length);
}

} // namespace oru
