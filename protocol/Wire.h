#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oru {

// Bounds-checked little-endian reader over one payload. A read that would pass the end marks the reader
// failed, consumes nothing and yields zero or empty; parsers check Ok() once at the end.
class TWireReader {
public:
    TWireReader(const uint8_t* data, size_t size)
        : FData(data)
        , FSize(data ? size : 0)
    {
    }
    explicit TWireReader(std::span<const uint8_t> bytes)
        : TWireReader(bytes.data(), bytes.size())
    {
    }

    bool Ok() const { return !FFailed; }
    void Fail() { FFailed = true; }
    size_t Position() const { return FPos; }
    size_t Remaining() const { return FSize - FPos; }

    uint8_t U8();
    int32_t I32();
    float F32();
    double F64();
    void Bytes(void* out, size_t count);
    void Skip(size_t count);
    // A short text of n: n+1 bytes, of which the length byte's count (at most n) is taken.
    std::string ShortText(size_t n);
    // A short text that ends the payload: the length byte, then as many characters as it says, at most
    // maxN and at most what the payload still holds.
    std::string TrailingShortText(size_t maxN = 255);
    // The L bytes of a long text whose length was read before; fails when L is negative or past the end.
    std::string Text(int32_t length);

private:
    bool Take(size_t count);

    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
    bool FFailed = false;
};

// Little-endian writer appending to a byte vector.
class TWireWriter {
public:
    explicit TWireWriter(std::vector<uint8_t>& out)
        : FOut(out)
    {
    }

    void U8(uint8_t v) { FOut.push_back(v); }
    void I32(int32_t v) { Raw(&v, sizeof v); }
    void F32(float v) { Raw(&v, sizeof v); }
    void F64(double v) { Raw(&v, sizeof v); }
    void Bytes(const void* data, size_t count) { Raw(data, count); }
    void Zero(size_t count) { FOut.insert(FOut.end(), count, 0); }
    // n+1 bytes: the length byte, the text cut to n characters, zeros up to n.
    void ShortText(std::string_view text, size_t n);
    // The length byte and the text cut to maxN characters, no padding (for a text that ends a payload).
    void TrailingShortText(std::string_view text, size_t maxN = 255);
    size_t Size() const { return FOut.size(); }

private:
    void Raw(const void* data, size_t count)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        FOut.insert(FOut.end(), p, p + count);
    }

    std::vector<uint8_t>& FOut;
};

} // namespace oru
