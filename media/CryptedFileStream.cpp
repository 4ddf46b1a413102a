#include "media/CryptedFileStream.h"

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>

namespace oru {

namespace {
double RandomUnit()
{
    static std::mutex lock;
    static std::mt19937_64 generator(
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::lock_guard guard(lock);
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}
} // namespace

int64_t RandomFileKey()
{
    uint64_t key = 0;
    for (int word = 0; word < 4; ++word)
        key |= static_cast<uint64_t>(RandomUnit() * 65535.0) << (16 * word);
    return static_cast<int64_t>(key);
}

TCryptedFileStream::TCryptedFileStream(const std::string& fileName, TFileMode mode)
    : FFileName(fileName)
{
    FFile = std::fopen(fileName.c_str(), mode == TFileMode::Create ? "w+b" : "rb");
    if (!FFile) {
        throw std::runtime_error(
            std::string(mode == TFileMode::Create ? "Cannot create file \"" : "Cannot open file \"")
            + fileName + "\". " + std::strerror(errno));
    }
}

TCryptedFileStream::~TCryptedFileStream()
{
    std::fclose(FFile);
}

void TCryptedFileStream::SetKeys(int64_t streamKey, int64_t fileKey)
{
    FEnabled = true;
    FStreamKey = streamKey;
    FFileKey = fileKey == -1 ? RandomFileKey() : fileKey;
    FCacheBlock = 0;
    FCacheQ = FFileKey;
    FCacheR = FStreamKey;
}

int64_t TCryptedFileStream::Position() const
{
    return static_cast<int64_t>(ftello(FFile));
}

void TCryptedFileStream::Seek(int64_t position)
{
    if (position < 0 || fseeko(FFile, static_cast<off_t>(position), SEEK_SET) != 0)
        throw std::runtime_error("Stream seek error in \"" + FFileName + "\"");
}

int64_t TCryptedFileStream::Size() const
{
    const off_t here = ftello(FFile);
    fseeko(FFile, 0, SEEK_END);
    const off_t size = ftello(FFile);
    fseeko(FFile, here, SEEK_SET);
    return static_cast<int64_t>(size);
}

size_t TCryptedFileStream::Read(void* buffer, size_t count)
{
    const int64_t position = Position();
    const size_t got = std::fread(buffer, 1, count, FFile);
    if (FEnabled && got > 0)
        Cipher(static_cast<uint8_t*>(buffer), got, position);
    return got;
}

void TCryptedFileStream::ReadBuffer(void* buffer, size_t count)
{
    if (Read(buffer, count) != count)
        throw std::runtime_error("Stream read error in \"" + FFileName + "\": the file ends early");
}

size_t TCryptedFileStream::Write(const void* buffer, size_t count)
{
    if (count == 0)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    size_t written = 0;
    if (!FEnabled) {
        written = std::fwrite(bytes, 1, count, FFile);
    } else {
        const int64_t position = Position();
        uint8_t work[64 * 1024];
        while (written < count) {
            const size_t n = std::min(sizeof work, count - written);
            std::memcpy(work, bytes + written, n);
            Cipher(work, n, position + static_cast<int64_t>(written));
            if (std::fwrite(work, 1, n, FFile) != n)
                break;
            written += n;
        }
    }
    if (written != count)
        throw std::runtime_error("Stream write error in \"" + FFileName + "\": " + std::strerror(errno));
    return count;
}

namespace {

// Every key register ends in one cycle of AdvanceKey: the 64 values made of k leading one bits and then
// zeros (-1 -> INT64_MIN -> -2^62 -> ... -> -2 -> -1), or stays at 0. Once both registers are there,
// the keystream repeats every KeyCycle blocks (the package register's two steps a block give it half the
// period), so long runs take their keys from a table.
constexpr size_t KeyCycle = 64;

bool InKeyCycle(int64_t v)
{
    const uint64_t inverse = ~static_cast<uint64_t>(v);
    return v == 0 || (v < 0 && (inverse & (inverse + 1)) == 0);
}

// XORs `blocks` whole 8-byte blocks with the keystream from register state (q, r), both in the cycle,
// and leaves the registers at the state of the block after them.
void CipherCycle(uint8_t* bytes, size_t blocks, int64_t& q, int64_t& r, bool twoRegisters)
{
    uint64_t keys[KeyCycle];
    int64_t tq = q;
    int64_t tr = r;
    for (uint64_t& key : keys) {
        key = static_cast<uint64_t>(tq ^ tr);
        tq = AdvanceKey(tq);
        if (twoRegisters)
            tr = AdvanceKey(AdvanceKey(tr));
    }
    for (size_t b = 0; b < blocks; ++b) {
        uint64_t word;
        std::memcpy(&word, bytes + 8 * b, 8);
        word ^= keys[b % KeyCycle];
        std::memcpy(bytes + 8 * b, &word, 8);
    }
    for (size_t b = 0; b < blocks % KeyCycle; ++b) {
        q = AdvanceKey(q);
        if (twoRegisters)
            r = AdvanceKey(AdvanceKey(r));
    }
}

} // namespace

// XORs count bytes that sit at file offset position with the keystream.
void TCryptedFileStream::Cipher(uint8_t* bytes, size_t count, int64_t position)
{
    const int64_t first = position / 8;
    const int64_t last = (position + static_cast<int64_t>(count) - 1) / 8;
    int64_t q = FFileKey;
    int64_t r = FStreamKey;
    int64_t block = 0;
    if (FCacheBlock <= first) {
        block = FCacheBlock;
        q = FCacheQ;
        r = FCacheR;
    }
    const bool twoRegisters = FStreamKey != 0; // AdvanceKey keeps 0 at 0, and only 0
    for (; block < first; ++block) {
        q = AdvanceKey(q);
        if (twoRegisters)
            r = AdvanceKey(AdvanceKey(r));
    }

    size_t done = 0;
    for (block = first;; ++block) {
        const size_t offset = static_cast<size_t>(position + static_cast<int64_t>(done)) % 8;
        if (offset == 0 && block >= FStartBlock && std::endian::native == std::endian::little && InKeyCycle(q)
            && InKeyCycle(r)) {
            // A long aligned run: all but its last whole block from the table (the last goes the
            // ordinary way below, which ends the loop or moves on to a partial block).
            const size_t whole = (count - done) / 8;
            if (whole > 2 * KeyCycle) {
                CipherCycle(bytes + done, whole - 1, q, r, twoRegisters);
                done += 8 * (whole - 1);
                block += static_cast<int64_t>(whole - 1);
            }
        }
        const size_t n = std::min<size_t>(8 - offset, count - done);
        if (block >= FStartBlock) {
            const uint64_t key = static_cast<uint64_t>(q ^ r);
            if (n == 8 && std::endian::native == std::endian::little) {
                uint64_t word;
                std::memcpy(&word, bytes + done, 8);
                word ^= key;
                std::memcpy(bytes + done, &word, 8);
            } else {
                for (size_t i = 0; i < n; ++i)
                    bytes[done + i] ^= static_cast<uint8_t>(key >> (8 * (offset + i)));
            }
        }
        done += n;
        if (block == last)
            break;
        q = AdvanceKey(q);
        if (twoRegisters)
            r = AdvanceKey(AdvanceKey(r));
    }
    FCacheBlock = last;
    FCacheQ = q;
    FCacheR = r;
}

} // namespace oru
