/*
 * Checks reading and writing of package files and the cipher over them. The table-driven cases
 * build a package byte by byte with RawPackage, put it on disk through WriteFile and run it
 * through Load and Extract, both with and without on-demand loading. The cipher tests compare disk
 * bytes with a keystream stepped independently through AdvanceKey, so an error shared by the
 * stream's reading and writing sides still shows. The package key must be set before Load, and a
 * stream needs its start block and keys before enciphered bytes pass through it.
 */
#include "media/CryptedFileStream.h"
#include "media/ZPackage.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace oru;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters without a terminating NUL, so sizes equal the text's length.
Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Zlib(const std::string& text)
{
    // compressBound gives the worst-case size for the buffer. compress2 then overwrites size with
    // the bytes really used, and the resize below drops the unused tail.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    Bytes out(size);
    compress2(
        out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    out.resize(size);
    return out;
}

// Deflate data without the two-byte zlib header and the Adler-32 value.
Bytes RawDeflate(const std::string& text)
{
    // For a zlib stream of n bytes this keeps offsets 2 to n - 5, which is n - 6 bytes.
    Bytes z = Zlib(text);
    return Bytes(z.begin() + 2, z.end() - 4);
}

Bytes WrongAdler(const std::string& text)
{
    // Only the last checksum byte changes; the deflate data before it still inflates to the full
    // text.
    Bytes z = Zlib(text);
    z.back() ^= 0xFF;
    return z;
}

Bytes Truncated(const std::string& text)
{
    // Keeps the first half, so the data stops before the deflate stream's end and the checksum is
    // gone as well.
    Bytes z = Zlib(text);
    z.resize(z.size() / 2);
    return z;
}

Bytes InvalidBlock(const std::string& text)
{
    // Offset 2 is the first deflate byte after the zlib header. In 0x07 the lowest bit marks the
    // final block and the next two bits, 11, give the type.
    Bytes z = Zlib(text);
    z[2] = 0x07; // final block of the reserved type 3
    return z;
}

// One entry as RawPackage writes it. The optional fields let a case store a size or name length
// that contradicts the real data.
struct RawEntry {
    std::string name;
    Bytes data;
    std::optional<int64_t> size; // the data's length unless given
    std::optional<uint8_t> nameLength; // the name's length unless given
};

// Appends the value's bytes in the machine's own order. The width comes from the deduced type, so
// callers cast to the exact field type: an int64_t adds 8 bytes, a uint8_t adds 1.
template <typename T> void Put(Bytes& out, T value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// Lays out a package in plain form: version at offset 0 (2 bytes), Ciphered byte at 2, five zero
// bytes, FileKey at 8, entry count at 16 (4 bytes), then the entries. An entry is 8 bytes of size,
// 1 of name length, 40 of name and the data, so the first entry's data starts at 20 + 49 = 69. The
// ciphered argument only sets the byte; WriteFile does the enciphering.
Bytes RawPackage(const std::vector<RawEntry>& entries, uint16_t version = 512,
    std::optional<int32_t> count = {}, uint8_t ciphered = 0, int64_t fileKey = 0x0102030405060708)
{
    Bytes out;
    Put(out, version);
    Put(out, ciphered);
    out.insert(out.end(), 5, 0);
    Put(out, fileKey);
    // A given count replaces the real one, which lets a case claim more entries than follow, or a
    // negative number.
    Put(out, count.value_or(static_cast<int32_t>(entries.size())));
    for (const RawEntry& e : entries) {
        Put(out, e.size.value_or(static_cast<int64_t>(e.data.size())));
        Put(out, e.nameLength.value_or(static_cast<uint8_t>(e.name.size())));
        std::string name = e.name;
        // Pads a short name with NULs and cuts a longer one, so the field keeps its 40 bytes
        // whatever the length byte says.
        name.resize(40, '\0');
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

// Writes the bytes as they would lie on disk: enciphered from offset 16 when the Ciphered byte is set.
void WriteFile(const std::string& path, const Bytes& bytes, int64_t packageKey)
{
    TCryptedFileStream file(path, TFileMode::Create);
    // Two blocks of 8 bytes, the 16-byte header, stay plain because a reader needs the Ciphered
    // byte and FileKey before it can decipher.
    file.SetStartBlock(2);
    // The size test comes first because a case may be only 3 bytes long; reading the FileKey at
    // offsets 8 to 15 needs 16. Such a short file is written plain.
    if (bytes.size() >= 16 && bytes[2] != 0) {
        int64_t fileKey = 0;
        std::memcpy(&fileKey, bytes.data() + 8, 8);
        file.SetKeys(packageKey, fileKey);
    }
    file.Write(bytes.data(), bytes.size());
}

Bytes ReadAll(const std::string& path)
{
    // Reads the raw disk bytes without the cipher stream, so that tests see the enciphered form.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test process works in its own folder: ctest runs the cases of this file in parallel.
std::string TempPath(const std::string& name)
{
    static const test::TTempFolder folder("oru_media_tests_");
    return (folder / name).string();
}

// The keystream byte at file offset p, computed the slow way: AdvanceKey stepped from the start.
uint8_t ReferenceKeyByte(int64_t fileKey, int64_t packageKey, int64_t p)
{
    // q starts from the file key and moves one step per 8-byte block; r starts from the package
    // key and moves two. Blocks count from offset 0, so the plain header uses up steps too: at
    // offset 16, q has moved 2 times and r 4 times.
    int64_t q = fileKey;
    int64_t r = packageKey;
    for (int64_t b = 0; b < p / 8; ++b) {
        q = AdvanceKey(q);
        r = AdvanceKey(AdvanceKey(r));
    }
    // The low byte of the register comes first. For p = 21 the block is 2 and the byte within it
    // 5, so the shift is 40 bits.
    return static_cast<uint8_t>(static_cast<uint64_t>(q ^ r) >> (8 * (p % 8)));
}

// One row of the table. A loadError ends the case at Load; otherwise count is checked and lookup
// is extracted, with extractError taking precedence over expected.
struct PackCase {
    const char* name;
    Bytes bytes;
    int64_t key = 0;
    const char* loadError = nullptr; // substring of the error; "%s" stands for the path, compared exactly
    int count = 0;
    std::string lookup;
    std::optional<std::string> expected; // inflated bytes; none and no extractError: not found
    const char* extractError = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the struct's raw bytes.
void PrintTo(const PackCase& c, std::ostream* os)
{
    *os << c.name;
}

// Rows are positional and omitted trailing fields keep their defaults: "missing name" gives no
// expected bytes, so Extract must return false. Version 2 is 512 with its two bytes swapped, which
// catches a reader using the wrong byte order. In "count past the end" the file has 20 + 49 + 200
// = 269 bytes, so entry 0 fits and entry 1 would begin exactly at the end.
std::vector<PackCase> Cases()
{
    // Long and repetitive, so it compresses to a small part of its 5000 bytes and inflating must
    // yield far more than it reads.
    const std::string big(5000, 'x');
    return {
        { "version 512 accepted", RawPackage({ { "a.txt", Zlib("alpha") } }), 0, nullptr, 1, "a.txt",
            "alpha" },
        { "other version refused", RawPackage({ { "a.txt", Zlib("alpha") } }, 513), 0,
            "[E] error loading pack \"%s\", incorrect version" },
        { "version 2 refused", RawPackage({}, 2), 0, "[E] error loading pack \"%s\", incorrect version" },
        { "plain package ignores its FileKey", RawPackage({ { "a.txt", Zlib("alpha") } }, 512, {}, 0, -1), 0,
            nullptr, 1, "a.txt", "alpha" },
        { "ciphered sound package", RawPackage({ { "a.txt", Zlib(big) } }, 512, {}, 1), 0, nullptr, 1,
            "a.txt", big },
        { "ciphered skin package", RawPackage({ { "a.txt", Zlib("alpha") } }, 512, {}, 1), SkinPackageKey,
            nullptr, 1, "a.txt", "alpha" },
        { "name trimmed and lower-cased", RawPackage({ { "bling1.mp3", Zlib("ding") } }), 0, nullptr, 1,
            " Bling1.MP3 ", "ding" },
        { "NUL padding and control bytes trimmed",
            RawPackage({ { std::string("\tgasp.mp3") + std::string(31, '\0'), Zlib("padded") } }), 0, nullptr,
            1, "GASP.mp3", "padded" },
        { "earlier of two equal names wins",
            RawPackage({ { "gasp.mp3", Zlib("first") }, { "GASP.mp3", Zlib("second") } }), 0, nullptr, 2,
            "gasp.mp3", "first" },
        { "missing name", RawPackage({ { "a.txt", Zlib("alpha") } }), 0, nullptr, 1, "b.txt" },
        { "count 0", RawPackage({}), 0, nullptr, 0, "a.txt" },
        { "name length over 40 reads 40 characters",
            RawPackage({ { std::string(40, 'n'), Zlib("long"), {}, uint8_t { 200 } } }), 0, nullptr, 1,
            std::string(40, 'n'), "long" },
        { "raw deflate without header", RawPackage({ { "a.txt", RawDeflate("plain deflate") } }), 0, nullptr,
            1, "a.txt", "plain deflate" },
        { "Adler-32 not checked", RawPackage({ { "a.txt", WrongAdler("checked?") } }), 0, nullptr, 1, "a.txt",
            "checked?" },
        { "damaged deflate data", RawPackage({ { "a.txt", InvalidBlock("alpha") } }), 0, nullptr, 1, "a.txt",
            std::nullopt, "invalid block type" },
        { "truncated deflate data", RawPackage({ { "a.txt", Truncated(big) } }), 0, nullptr, 1, "a.txt",
            std::nullopt, "unexpected end of compressed data" },
        { "shorter than a header", Bytes { 0x00, 0x02, 0x00 }, 0, "shorter than a package header" },
        { "count past the end", RawPackage({ { "a.txt", Bytes(200, 1) } }, 512, 2), 0,
            "entry 1 is cut off by the end of the file" },
        { "count the file cannot hold", RawPackage({}, 512, INT32_MAX), 0, "more than the file holds" },
        { "negative count", RawPackage({}, 512, -1), 0, "negative entry count" },
        { "negative size", RawPackage({ { "a.txt", Zlib("alpha"), -5 } }), 0, "negative size" },
        { "size past the end", RawPackage({ { "a.txt", Zlib("alpha"), 1 << 30 } }), 0,
            "reaches past the end" },
        { "huge size", RawPackage({ { "a.txt", Zlib("alpha"), INT64_MAX } }), 0, "reaches past the end" },
    };
}

// The bool is the onDemand argument of Load, so both ways of loading must give the same results
// and the same error texts.
class PackageCases : public ::testing::TestWithParam<std::tuple<PackCase, bool>> { };

TEST_P(PackageCases, LoadAndExtract)
{
    const auto& [c, onDemand] = GetParam();
    const std::string path = TempPath("case.dat");
    // The case's key both enciphers the file here and is given to the package before Load; a plain
    // package is written without it.
    WriteFile(path, c.bytes, c.key);
    TZPackage package;
    package.SetPackageKey(c.key);
    if (c.loadError) {
        try {
            package.Load(path, onDemand);
            FAIL() << "Load did not fail";
        } catch (const std::runtime_error& e) {
            std::string expected = c.loadError;
            // With "%s" the whole message must match once the path is filled in; without it,
            // finding the text somewhere in the message is enough.
            if (const size_t at = expected.find("%s"); at != std::string::npos)
                EXPECT_EQ(e.what(), expected.replace(at, 2, path));
            else
                EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        // A failed Load must leave no entries behind, even when an earlier entry was readable, as
        // in "count past the end".
        EXPECT_EQ(package.EntryCount(), 0);
        return;
    }
    package.Load(path, onDemand);
    EXPECT_EQ(package.EntryCount(), c.count);
    EXPECT_EQ(package.FileName(), path);
    // The prefix shows that Extract appends to dest: success gives "kept:" plus the inflated
    // bytes, while an error or a missing name must leave the prefix alone.
    Bytes dest = ToBytes("kept:");
    if (c.extractError) {
        try {
            package.Extract(c.lookup, dest);
            FAIL() << "Extract did not fail";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.extractError), std::string::npos) << e.what();
        }
        // Damage may be noticed only after some output was inflated; none of that may remain in
        // dest.
        EXPECT_EQ(dest, ToBytes("kept:"));
    } else if (!c.expected) {
        // A name that is not in the package is an ordinary false result, not an exception.
        EXPECT_FALSE(package.Extract(c.lookup, dest));
        EXPECT_EQ(dest, ToBytes("kept:"));
    } else {
        ASSERT_TRUE(package.Extract(c.lookup, dest));
        EXPECT_EQ(dest, ToBytes("kept:" + *c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Package, PackageCases,
    ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Bool()), [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and requires them
        // to be unique. The suffix separates the two runs of a case: "count 0" becomes count_0 and
        // count_0_on_demand.
        std::string name
            = std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? " on demand" : "");
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(AdvanceKey, Examples)
{
    // The key is halved, rounding toward zero, and an odd key also gets bit 63 set. So 3 gives 1
    // with bit 63 set, and -1 gives 0 with bit 63 set, which is INT64_MIN. For -3 the half is -1,
    // where that bit is set already. An arithmetic right shift would round -3 to -2 and fail here.
    const std::pair<int64_t, int64_t> cases[] = {
        { 0, 0 },
        { 2, 1 },
        { 1, INT64_MIN },
        { 3, INT64_MIN | 1 },
        { -1, INT64_MIN },
        { -2, -1 },
        { -3, -1 },
        { -4, -2 },
        // Truncating integer division: 2^62 - 1 with bit 63 set.
        { INT64_MAX, static_cast<int64_t>(0xBFFF'FFFF'FFFF'FFFFull) },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AdvanceKey(in), out) << "AdvanceKey(" << in << ")";
}

// The same entries with the same FileKey as a sound package (key 0) and as a skin package: the files
// agree on the header, differ from offset 16 on, match the keystream computed step by step, and
// extract to the same bytes.
TEST(PackageCipher, SoundAndSkinPackagesDifferOnDiskAndExtractAlike)
{
    TZPackageWriter writer;
    writer.Add("bling1.mp3", ToBytes("ding ding"));
    writer.Add("panel_top_left.bmp", ToBytes(std::string(3000, 'p')));
    const int64_t fileKey = 0x1234'5678'9ABC'DEF0;
    const std::string soundPath = TempPath("sound.dat");
    const std::string skinPath = TempPath("skin.dat");
    const std::string plainPath = TempPath("plain.dat");
    writer.Save(soundPath, true, 0, fileKey);
    writer.Save(skinPath, true, SkinPackageKey, fileKey);
    writer.Save(plainPath, false, 0, fileKey);
    const Bytes sound = ReadAll(soundPath);
    const Bytes skin = ReadAll(skinPath);
    Bytes plain = ReadAll(plainPath);
    // The plain file differs from the ciphered ones in its Ciphered byte; setting it makes the
    // first 16 bytes comparable and leaves plain as the expected text under the cipher.
    plain[2] = 1;
    ASSERT_EQ(sound.size(), skin.size());
    ASSERT_EQ(sound.size(), plain.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + 16, skin.begin()));
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + 16, plain.begin()));
    // Samples the first byte of each block, since ReferenceKeyByte steps from the start on every
    // call and its cost grows with the offset.
    for (size_t p = 16; p < sound.size(); p += 8) {
        ASSERT_EQ(sound[p], plain[p] ^ ReferenceKeyByte(fileKey, 0, static_cast<int64_t>(p)))
            << "offset " << p;
        ASSERT_EQ(skin[p], plain[p] ^ ReferenceKeyByte(fileKey, SkinPackageKey, static_cast<int64_t>(p)))
            << "offset " << p;
    }
    // The same text and FileKey under another package key must give other bytes on disk.
    EXPECT_FALSE(std::equal(sound.begin() + 16, sound.end(), skin.begin() + 16));

    for (const bool onDemand : { false, true }) {
        TZPackage soundPackage;
        soundPackage.Load(soundPath, onDemand);
        TZPackage skinPackage;
        skinPackage.SetPackageKey(SkinPackageKey);
        skinPackage.Load(skinPath, onDemand);
        // Asserted before the loop, which asks both packages for entries 0 and 1.
        ASSERT_EQ(skinPackage.EntryCount(), 2);
        for (int i = 0; i < 2; ++i) {
            Bytes a;
            Bytes b;
            ASSERT_TRUE(soundPackage.Extract(soundPackage.EntryName(i), a));
            ASSERT_TRUE(skinPackage.Extract(skinPackage.EntryName(i), b));
            EXPECT_EQ(a, b);
        }
    }
}

// A read may start anywhere: the keystream follows the file offset, whatever was read before.
TEST(PackageCipher, ReadsStartAtAnyOffset)
{
    Bytes plain(4096);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 7);
    // Makes the start a valid header: 0x00, 0x02 is version 512 and the 1 sets Ciphered. WriteFile
    // takes the cipher flag and the FileKey from these bytes.
    plain[0] = 0x00;
    plain[1] = 0x02;
    plain[2] = 1;
    const int64_t fileKey = -0x7123'4567'89AB'CDEF;
    std::memcpy(plain.data() + 8, &fileKey, 8);
    const std::string path = TempPath("stream.dat");
    WriteFile(path, plain, SkinPackageKey);

    TCryptedFileStream file(path, TFileMode::OpenRead);
    file.SetStartBlock(2);
    file.SetKeys(SkinPackageKey, fileKey);
    uint8_t eight[8];
    file.Seek(16);
    file.ReadBuffer(eight, 8);
    uint8_t three[3];
    // Offset 21 is byte 5 of the block at 16, so the three bytes must equal the last three of the
    // eight just read.
    file.Seek(21);
    file.ReadBuffer(three, 3);
    EXPECT_EQ(0, std::memcmp(three, eight + 5, 3));
    EXPECT_EQ(0, std::memcmp(eight, plain.data() + 16, 8));

    // Backwards after a far read, and unaligned runs across blocks.
    for (const int64_t at :
        { int64_t { 4000 }, int64_t { 21 }, int64_t { 3 }, int64_t { 1001 }, int64_t { 17 } }) {
        // Limits a run to what is left of the 4096 bytes. The run from 3 covers 3 to 92 and so
        // crosses from the plain header into enciphered data.
        Bytes got(static_cast<size_t>(std::min<int64_t>(90, 4096 - at)));
        file.Seek(at);
        file.ReadBuffer(got.data(), got.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin() + at)) << "offset " << at;
    }
}

// Long runs take their keys from the cycle the registers end in: the bytes on disk still match the
// keystream stepped from the start, for keys that reach the cycle at once, late or never (0), written in
// one piece and read back from unaligned offsets in long and short runs.
TEST(PackageCipher, LongRunsMatchTheKeystreamSteppedFromTheStart)
{
    // A zero register stays zero under AdvanceKey, so a pair with one zero key shows the other
    // register's keystream alone.
    const std::pair<int64_t, int64_t> keys[] = {
        { SkinPackageKey, 0x1234'5678'9ABC'DEF0 },
        { 0, 0x1234'5678'9ABC'DEF0 },
        { SkinPackageKey, 0 },
        { -1, INT64_MIN },
        // Long before the cycle: a lone low bit walks up to bit 63 first; a large positive key halves.
        { 2, INT64_MAX },
        { int64_t { 1 } << 40, -3 },
    };
    const size_t size = 20000;
    for (const auto& [packageKey, fileKey] : keys) {
        SCOPED_TRACE("keys " + std::to_string(packageKey) + ", " + std::to_string(fileKey));
        const std::string path = TempPath("cycle.dat");
        {
            // The inner scope ends the writing stream before ReadAll opens the same path.
            TCryptedFileStream file(path, TFileMode::Create);
            file.SetStartBlock(2);
            file.SetKeys(packageKey, fileKey);
            // Zero bytes XORed with the keystream leave the keystream itself on disk.
            const Bytes zeros(size, 0);
            file.Write(zeros.data(), zeros.size());
        }
        const Bytes disk = ReadAll(path);
        ASSERT_EQ(disk.size(), size);
        // Steps the registers along with p instead of calling ReferenceKeyByte, so checking all
        // 20000 bytes takes one pass.
        int64_t q = fileKey;
        int64_t r = packageKey;
        for (size_t p = 0; p < size; ++p) {
            // Advancing at each multiple of 8 except 0 gives byte p exactly p / 8 steps. It also
            // happens within the header, although the key there is taken as 0.
            if (p > 0 && p % 8 == 0) {
                q = AdvanceKey(q);
                r = AdvanceKey(AdvanceKey(r));
            }
            const uint8_t key
                = p < 16 ? 0 : static_cast<uint8_t>(static_cast<uint64_t>(q ^ r) >> (8 * (p % 8)));
            ASSERT_EQ(disk[p], key) << "offset " << p;
        }

        TCryptedFileStream file(path, TFileMode::OpenRead);
        file.SetStartBlock(2);
        file.SetKeys(packageKey, fileKey);
        for (const auto& [at, length] : { std::pair<int64_t, size_t> { 13, 9000 }, { 19995, 5 }, { 3, 19997 },
                 { 8000, 3001 }, { 16, 17 } }) {
            // Filled with 0xAA so that a byte the read never stored is not mistaken for a
            // deciphered zero. The runs 19995 + 5 and 3 + 19997 both end exactly at 20000.
            Bytes got(length, 0xAA);
            file.Seek(at);
            file.ReadBuffer(got.data(), got.size());
            EXPECT_EQ(std::count(got.begin(), got.end(), 0), static_cast<std::ptrdiff_t>(length))
                << "offset " << at;
        }
    }
}

// A header FileKey of -1 asks for a random key, so such a file cannot be read back.
TEST(PackageCipher, FileKeyMinusOneIsUnreadable)
{
    Bytes bytes = RawPackage({ { "a.txt", Zlib("alpha") } }, 512, {}, 1, -1);
    const std::string path = TempPath("minus1.dat");
    {
        // Enciphered with the key -1 taken literally, as a careless writer would.
        TCryptedFileStream file(path, TFileMode::Create);
        // The stream gets no keys, so the header goes out unchanged and the loop below does the
        // enciphering by hand.
        file.Write(bytes.data(), 16);
        const int64_t q = -1;
        for (size_t p = 16; p < bytes.size(); ++p) {
            int64_t reg = q;
            // The package key is 0 and adds nothing, so one register suffices. By block 2, -1 has
            // become INT64_MIN and then -2^62, whose top byte 0xC0 changes the byte at offset 23.
            for (size_t b = 0; b < p / 8; ++b)
                reg = AdvanceKey(reg);
            bytes[p] ^= static_cast<uint8_t>(static_cast<uint64_t>(reg) >> (8 * (p % 8)));
        }
        file.Write(bytes.data() + 16, bytes.size() - 16);
    }
    TZPackage package;
    Bytes dest;
    bool readable = false;
    try {
        package.Load(path, false);
        // An exception, a missing name and wrong bytes all leave readable false; the test does not
        // fix which of them happens.
        readable = package.Extract("a.txt", dest) && dest == ToBytes("alpha");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(readable);
}

TEST(PackageWriter, RandomFileKeyIsNeverMinusOneAndNamesAreLimited)
{
    // Repeats the draw because a single one could hardly show a rare -1.
    for (int i = 0; i < 100; ++i)
        EXPECT_NE(RandomFileKey(), -1);
    TZPackageWriter writer;
    // 41 characters is one more than the name field holds; Add must throw instead of cutting the
    // name.
    EXPECT_THROW(writer.Add(std::string(41, 'n'), {}), std::runtime_error);
}

TEST(PackageFile, MissingFileNamesTheFile)
{
    TZPackage package;
    try {
        package.Load(TempPath("absent.dat"), true);
        // Even with on-demand loading the missing file must be reported by Load itself, not by a
        // later Extract.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("absent.dat"), std::string::npos) << e.what();
    }
}

} // namespace
