#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace oru {

// One step of a package key register: signed division by two truncating toward zero, with the
// remainder's bit moved into bit 63. Exact 64-bit integer arithmetic, so 2^63-1 becomes
// 0xBFFF'FFFF'FFFF'FFFF.
constexpr int64_t AdvanceKey(int64_t v)
{
    const int64_t r = v % 2;
    v /= 2;
    if (r != 0)
        v = static_cast<int64_t>(static_cast<uint64_t>(v) | (uint64_t { 1 } << 63));
    return v;
}

enum class TFileMode { OpenRead, Create };

// A file stream that XORs every 8-byte block from StartBlock on with the package keystream: block b
// is XORed with AdvanceKey^b(FileKey) ^ AdvanceKey^(2b)(StreamKey). The keystream depends only on the
// file offset, so reads and writes may start anywhere. The register state of the last block touched
// is cached, so sequential access costs constant work per block.
class TCryptedFileStream {
public:
    // Opens FileName (Create truncates or makes it). Throws std::runtime_error with the system's
    // reason when the file cannot be opened.
    TCryptedFileStream(const std::string& fileName, TFileMode mode);
    ~TCryptedFileStream();
    TCryptedFileStream(const TCryptedFileStream&) = delete;
    TCryptedFileStream& operator=(const TCryptedFileStream&) = delete;

    // Turns the XOR stream on. A FileKey of -1 asks for a fresh random key (what package writers
    // use); FileKey() then tells which one was chosen.
    void SetKeys(int64_t streamKey, int64_t fileKey);
    void SetStartBlock(int64_t block) { FStartBlock = block; }
    int64_t StartBlock() const { return FStartBlock; }
    bool Enabled() const { return FEnabled; }
    int64_t FileKey() const { return FFileKey; }
    int64_t StreamKey() const { return FStreamKey; }

    // Reads up to count bytes at the position; returns how many the file delivered.
    size_t Read(void* buffer, size_t count);
    // Writes count bytes at the position; throws on a write error. Returns count.
    size_t Write(const void* buffer, size_t count);
    // Reads exactly count bytes or throws "stream read error".
    void ReadBuffer(void* buffer, size_t count);

    int64_t Position() const;
    void Seek(int64_t position);
    int64_t Size() const;
    const std::string& FileName() const { return FFileName; }

private:
    void Cipher(uint8_t* bytes, size_t count, int64_t position);

    std::string FFileName;
    std::FILE* FFile = nullptr;
    bool FEnabled = false;
    int64_t FStreamKey = 0;
    int64_t FFileKey = 0;
    int64_t FStartBlock = 0;
    // Register state for block FCacheBlock.
    int64_t FCacheBlock = 0;
    int64_t FCacheQ = 0;
    int64_t FCacheR = 0;
};

// A fresh file key: four 16-bit words, least significant first, each a pseudo-random number in
// [0, 1) times 65535 (so never -1). The generator is seeded from the clock once per process.
int64_t RandomFileKey();

} // namespace oru
