/*
 * Reads and writes package files in which each entry is a 49-byte record followed directly by its
 * compressed data. Load walks these records once and notes where each entry's data starts: an
 * offset in the file when on demand, otherwise an offset in one shared buffer. Extract finds the
 * entry by its normalised name and feeds its data to an inflater that appends to the caller's
 * vector and rolls it back on failure. The writer collects entries in memory and Save lays them
 * out in the same order. Load, Extract and Save must agree on start block and keys.
 */
#include "media/ZPackage.h"

#include "media/CryptedFileStream.h"
#include "protocol/Cp1252.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace oru {

const int64_t SkinPackageKey = static_cast<int64_t>(ORU_SKIN_PACKAGE_KEY);

// Both the stored and the wanted name pass through here, so "Beep.WAV " finds "beep.wav". Only A
// to Z are folded; accented letters keep their case and must match exactly.
std::string PackageLookupName(const std::string& name)
{
    std::string result = Trim(name);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

namespace {

[[noreturn]] void Fail(const std::string& fileName, const std::string& why)
{
    throw std::runtime_error("[E] error loading pack \"" + fileName + "\", " + why);
}

// Inflates one entry fed in pieces: a leading two-byte zlib header is recognised and skipped, raw
// deflate data is taken as it is, and whatever follows the end of the deflate stream (the Adler-32
// value) is ignored.
class TEntryInflater {
public:
    // Output is appended after what dest already holds. Negative window bits select raw deflate,
    // because Feed strips the zlib header itself.
    TEntryInflater(std::vector<uint8_t>& dest, std::string what)
        : FDest(dest)
        , FStart(dest.size())
        , FWhat(std::move(what))
    {
        if (inflateInit2(&FZ, -MAX_WBITS) != Z_OK)
            throw std::runtime_error("error unpacking " + FWhat + ": out of memory");
    }
    // Runs on success and on exceptions alike. Unless Finish was reached, dest shrinks back to its
    // starting length, which is how Extract leaves it unchanged after an error.
    ~TEntryInflater()
    {
        inflateEnd(&FZ);
        if (!FDone)
            FDest.resize(FStart);
    }

    void Feed(const uint8_t* data, size_t size)
    {
        // The header is looked for only in the first non-empty piece, so its two bytes must arrive
        // together. For example 78 9C passes: the low four bits of 78 are 8 (deflate), the high
        // four are 7, and 0x789C is 30876, which is 31 times 996.
        if (FFirst && size > 0) {
            FFirst = false;
            if (size >= 2 && (data[0] & 0x0F) == Z_DEFLATED && (data[0] >> 4) <= 7
                && ((data[0] << 8) | data[1]) % 31 == 0) {
                if (data[1] & 0x20)
                    Error("the data needs a preset dictionary");
                data += 2;
                size -= 2;
            }
        }
        while (size > 0 && !FEnded) {
            // zlib counts available bytes in a 32-bit field, so larger input and output areas are
            // handed over in parts of at most 1 GiB.
            const uInt piece = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
            FZ.next_in = const_cast<Bytef*>(data);
            FZ.avail_in = piece;
            while (FZ.avail_in > 0 && !FEnded) {
                // Room is added only when the last of it is used: 64 KiB first, then 128 KiB, 256
                // KiB and so on. The resize may move the buffer, so next_out is computed afresh on
                // every turn.
                if (FFilled == FDest.size() - FStart)
                    FDest.resize(FStart + std::max<size_t>(64 * 1024, 2 * FFilled));
                FZ.next_out = FDest.data() + FStart + FFilled;
                FZ.avail_out = static_cast<uInt>(std::min<size_t>(FDest.size() - FStart - FFilled, 1u << 30));
                const uInt before = FZ.avail_out;
                const int rc = inflate(&FZ, Z_NO_FLUSH);
                FFilled += before - FZ.avail_out;
                if (rc == Z_STREAM_END)
                    FEnded = true;
                else if (rc == Z_NEED_DICT)
                    Error("the data needs a preset dictionary");
                else if (rc != Z_OK && rc != Z_BUF_ERROR)
                    Error(FZ.msg ? FZ.msg : zError(rc));
            }
            const size_t used = piece - FZ.avail_in;
            data += used;
            size -= used;
            if (FEnded)
                break;
        }
    }

    void Finish()
    {
        // An entry counts as whole only when the deflate end mark was seen. Empty data therefore
        // fails here too, as it holds no such mark.
        if (!FEnded)
            Error("unexpected end of compressed data");
        // Cuts off the unused part of the last enlargement; setting FDone then keeps the
        // destructor from undoing the result.
        FDest.resize(FStart + FFilled);
        FDone = true;
    }

private:
    [[noreturn]] void Error(const std::string& why)
    {
        throw std::runtime_error("error unpacking " + FWhat + ": " + why);
    }

    std::vector<uint8_t>& FDest;
    size_t FStart;
    // Bytes inflated so far. Whatever dest holds beyond FStart + FFilled is spare room, not
    // output.
    size_t FFilled = 0;
    std::string FWhat;
    z_stream FZ {};
    bool FFirst = true;
    bool FEnded = false;
    bool FDone = false;
};

} // namespace

void TZPackage::Load(const std::string& fileName, bool onDemand)
{
    // The old directory goes first and the new one is stored only at the end, so a Load that
    // throws leaves no entries behind.
    FEntries.clear();
    FDataPositions.clear();
    FData.clear();
    FData.shrink_to_fit();
    FOnDemand = onDemand;

    TCryptedFileStream file(fileName, TFileMode::OpenRead);
    file.SetStartBlock(2);
    const int64_t fileSize = file.Size();
    TZPackageHeader header;
    if (file.Read(&header, sizeof header) != sizeof header)
        Fail(fileName, "the file is shorter than a package header");
    if (header.Version != PackageVersion)
        Fail(fileName, "incorrect version");
    // The file key comes from the header, so the header is read in clear and the keys apply from
    // the entry count onwards.
    if (header.Ciphered != 0)
        file.SetKeys(FPackageKey, header.FileKey);

    int32_t count = 0;
    if (file.Read(&count, sizeof count) != sizeof count)
        Fail(fileName, "the file ends before the entry count");
    if (count < 0)
        Fail(fileName, "negative entry count " + std::to_string(count));
    // Checked before the vectors are sized, so a wrong count cannot cause a huge allocation. With
    // 100 bytes left, 100 / 49 allows 2 entries and a count of 3 is refused.
    const int64_t rest = fileSize - file.Position();
    if (static_cast<int64_t>(count) > rest / static_cast<int64_t>(PackageEntryRecordSize))
        Fail(
            fileName, "the directory claims " + std::to_string(count) + " entries, more than the file holds");

    std::vector<TZPackageEntry> entries(static_cast<size_t>(count));
    std::vector<int64_t> positions(static_cast<size_t>(count));
    std::vector<uint8_t> data;
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t record[PackageEntryRecordSize];
        if (file.Read(record, sizeof record) != sizeof record)
            Fail(fileName, "entry " + std::to_string(i) + " is cut off by the end of the file");
        int64_t size = 0;
        std::memcpy(&size, record, sizeof size);
        // The record is 8 bytes of size, 1 of name length and 40 of name. The length byte can say
        // up to 255, so it is capped to stay inside the record.
        const size_t nameLength = std::min<size_t>(record[8], PackageMaxNameLength);
        entries[i].Size = size;
        entries[i].Name.assign(reinterpret_cast<const char*>(record + 9), nameLength);
        const int64_t here = file.Position();
        if (size < 0)
            Fail(fileName, "entry \"" + entries[i].Name + "\" has a negative size");
        // Compared by subtraction, because here + size could overflow for a very large size.
        if (size > fileSize - here)
            Fail(fileName, "entry \"" + entries[i].Name + "\" reaches past the end of the file");
        if (onDemand) {
            positions[i] = here;
            file.Seek(here + size);
        } else {
            positions[i] = static_cast<int64_t>(data.size());
            data.resize(data.size() + static_cast<size_t>(size));
            if (file.Read(data.data() + positions[i], static_cast<size_t>(size)) != static_cast<size_t>(size))
                Fail(fileName, "entry \"" + entries[i].Name + "\" is cut off by the end of the file");
        }
    }
    FHeader = header;
    FEntries = std::move(entries);
    FDataPositions = std::move(positions);
    FData = std::move(data);
    FFileName = fileName;
}

int TZPackage::FindEntry(const std::string& entryName) const
{
    const std::string wanted = PackageLookupName(entryName);
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (PackageLookupName(FEntries[i].Name) == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

bool TZPackage::Extract(const std::string& entryName, std::vector<uint8_t>& dest) const
{
    const int index = FindEntry(entryName);
    if (index < 0)
        return false;
    const TZPackageEntry& entry = FEntries[static_cast<size_t>(index)];
    // Means a file offset or an offset in FData, depending on the FOnDemand value that Load
    // stored.
    const int64_t position = FDataPositions[static_cast<size_t>(index)];
    // Created after the lookup and before the file is opened, so a failure to open or read the
    // file also restores dest.
    TEntryInflater inflater(dest, "\"" + entry.Name + "\" from pack \"" + FFileName + "\"");
    if (!FOnDemand) {
        inflater.Feed(FData.data() + position, static_cast<size_t>(entry.Size));
    } else {
        // The file is opened anew for each call, so after an on-demand Load both the file and the
        // package key must stay as they were.
        TCryptedFileStream file(FFileName, TFileMode::OpenRead);
        file.SetStartBlock(2);
        if (FHeader.Ciphered != 0)
            file.SetKeys(FPackageKey, FHeader.FileKey);
        file.Seek(position);
        // Deciphered and inflated piece by piece, so the compressed entry is never held whole.
        std::vector<uint8_t> piece(static_cast<size_t>(std::min<int64_t>(entry.Size, 256 * 1024)));
        for (int64_t left = entry.Size; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(piece.size())));
            file.ReadBuffer(piece.data(), n);
            inflater.Feed(piece.data(), n);
            left -= static_cast<int64_t>(n);
        }
    }
    inflater.Finish();
    return true;
}

void TZPackageWriter::Add(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // compressBound gives the largest possible result, so one call is enough; size goes in as the
    // capacity and comes back as the length used.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        throw std::runtime_error("cannot compress \"" + name + "\"");
    packed.resize(size);
    AddRaw(name, std::move(packed));
}

void TZPackageWriter::AddRaw(const std::string& name, std::vector<uint8_t> data)
{
    // This limit is what lets Save copy the name into the record unchecked: 9 + 40 is exactly 49
    // bytes.
    if (name.size() > PackageMaxNameLength)
        throw std::runtime_error("entry name \"" + name + "\" is longer than 40 characters");
    FEntries.emplace_back(name, std::move(data));
}

int64_t TZPackageWriter::Save(
    const std::string& fileName, bool ciphered, int64_t packageKey, int64_t fileKey) const
{
    TCryptedFileStream file(fileName, TFileMode::Create);
    file.SetStartBlock(2);
    TZPackageHeader header;
    header.Ciphered = ciphered ? 1 : 0;
    // The value -1 is a request for a random key, so it cannot itself be chosen as a file key. The
    // key is written to the header even when the package is not ciphered.
    header.FileKey = fileKey == -1 ? RandomFileKey() : fileKey;
    if (ciphered)
        file.SetKeys(packageKey, header.FileKey);
    file.Write(&header, sizeof header);
    const int32_t count = static_cast<int32_t>(FEntries.size());
    file.Write(&count, sizeof count);
    for (const auto& [name, data] : FEntries) {
        // Zeroed for every entry, so the bytes after a short name are zero and hold nothing of the
        // previous name.
        uint8_t record[PackageEntryRecordSize] = {};
        const int64_t size = static_cast<int64_t>(data.size());
        std::memcpy(record, &size, sizeof size);
        record[8] = static_cast<uint8_t>(name.size());
        std::memcpy(record + 9, name.data(), name.size());
        file.Write(record, sizeof record);
        file.Write(data.data(), data.size());
    }
    return header.FileKey;
}

} // namespace oru
