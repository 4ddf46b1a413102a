#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oru {

// The program-side key of skin packages, fixed at build time (CMake cache variable
// ORU_SKIN_PACKAGE_KEY). Sound and music packages use the key 0.
extern const int64_t SkinPackageKey;

constexpr uint16_t PackageVersion = 512;
constexpr size_t PackageHeaderSize = 16;
constexpr size_t PackageEntryRecordSize = 49;
constexpr size_t PackageMaxNameLength = 40;

#pragma pack(push, 1)
struct TZPackageHeader {
    uint16_t Version = PackageVersion;
    uint8_t Ciphered = 0;
    uint8_t Reserved[5] = {};
    int64_t FileKey = 0;
};
#pragma pack(pop)
static_assert(sizeof(TZPackageHeader) == PackageHeaderSize);

struct TZPackageEntry {
    int64_t Size = 0; // length of the compressed data
    std::string Name; // at most 40 characters
};

// Name as entries are looked up: blanks (the bytes up to the space, NUL padding among them) trimmed at
// both ends, ASCII letters in lower case.
std::string PackageLookupName(const std::string& name);

// Reader of ".dat" package files: a 16-byte header, a directory of named entries and each entry's
// zlib data, everything after the header optionally XORed with the package keystream.
class TZPackage {
public:
    TZPackage() = default;

    // The program-side key; set before Load (SkinPackageKey for skins, 0 for sounds).
    void SetPackageKey(int64_t key) { FPackageKey = key; }
    int64_t PackageKey() const { return FPackageKey; }

    // Reads header and directory. With onDemand the entries stay on disk and each Extract reads its
    // entry from the file; otherwise all compressed data is held in memory. Throws std::runtime_error
    // on a wrong version ("[E] error loading pack \"NAME\", incorrect version"), on a file error and on
    // a directory the file cannot back; the package then has no entries.
    void Load(const std::string& fileName, bool onDemand);

    // Appends the inflated bytes of the entry to dest. False, dest untouched, when no entry has the
    // name (trimmed, ASCII case-insensitive; the first of equal names wins). Throws on file and
    // decompression errors (with zlib's message), leaving dest as it was.
    bool Extract(const std::string& entryName, std::vector<uint8_t>& dest) const;

    int EntryCount() const { return static_cast<int>(FEntries.size()); }
    const std::string& EntryName(int index) const { return FEntries.at(static_cast<size_t>(index)).Name; }
    const TZPackageEntry& Entry(int index) const { return FEntries.at(static_cast<size_t>(index)); }
    const std::string& FileName() const { return FFileName; }
    const TZPackageHeader& Header() const { return FHeader; }
    bool OnDemand() const { return FOnDemand; }

private:
    int FindEntry(const std::string& entryName) const;

    std::string FFileName;
    TZPackageHeader FHeader;
    std::vector<TZPackageEntry> FEntries;
    std::vector<int64_t> FDataPositions;
    std::vector<uint8_t> FData;
    bool FOnDemand = false;
    int64_t FPackageKey = 0;
};

// Builds package files: entries in the order added, Version 512, reserved bytes zero.
class TZPackageWriter {
public:
    // Adds an entry holding bytes, compressed in zlib format. Throws when the name is longer than 40.
    void Add(const std::string& name, const std::vector<uint8_t>& bytes);
    // Adds an entry whose data is stored as given (already compressed, or deliberately not).
    void AddRaw(const std::string& name, std::vector<uint8_t> data);

    // Writes the package. fileKey -1 picks a random key (never -1); the key written is returned.
    int64_t Save(const std::string& fileName, bool ciphered, int64_t packageKey, int64_t fileKey = -1) const;

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> FEntries;
};

} // namespace oru
