#pragma once

#include "protocol/Cp1252.h"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace oru {

// Windows-1252 text helpers shared by the settings files: blanks are the bytes up to the space (Trim),
// letters compare without regard to case (ASCII and the accented letters of the code page).
bool SameText(std::string_view a, std::string_view b);
// Lower case in Windows-1252: ASCII, the Latin-1 letters and the three pairs of the 0x80 row.
std::string LowerCase(std::string_view text);
// <0, 0 or >0 like strcmp, without regard to case.
int CompareText(std::string_view a, std::string_view b);
// A decimal 32-bit integer with optional sign and surrounding blanks; false for anything else.
bool TryParseInt(std::string_view text, int32_t& value);

// Replaces FileName with Bytes so that a crash or a full disk never leaves half a file: the bytes go to
// a temporary file in the same folder, which is flushed and renamed over the old file. A symbolic link
// is written through: its final target is replaced and the link stays. A file this user may not write
// fails as a plain write would. Throws std::runtime_error on failure, leaving the old file as it was.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes);

// A settings file of section header lines ("[MAIN]") and key lines ("key=value"), held in memory.
// Section and key names match without regard to case; the first matching section and key count.
// Values are read trimmed. Writing a key replaces its value where it stands, or adds it at the end of
// its section, or adds the section at the end of the file; every other line keeps its bytes and its own
// line end. New lines end in CR LF. Keys are never removed. Lines starting with ";" are comments.
// A leading UTF-8 byte-order mark is no part of the first line and is written back. Sections and keys
// are indexed once when the text is read, so each lookup costs the same however long the file is.
class TIniFile {
public:
    // Reads the file; a missing file reads as empty. Throws std::runtime_error when it cannot be read.
    explicit TIniFile(std::string fileName);
    static TIniFile FromText(std::string_view text);
    // The index points into the lines, which a move keeps and a copy would not.
    TIniFile(TIniFile&&) = default;
    TIniFile& operator=(TIniFile&&) = default;
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // A value that is not a decimal integer reads as Def.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // "1"/"0" on disk; any non-zero integer reads as true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The key names of a section, trimmed, in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;

    // Line breaks in names and values would split the line, so they are written as blanks.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Puts the whole text on disk (WriteFileAtomically). Writes change only the memory copy until then.
    void UpdateFile() const;
    std::string Text() const;

private:
    TIniFile() = default;

    enum class TLineKind : uint8_t { Other, Section, Key };
    enum class TLineEnd : uint8_t { None, Lf, CrLf };
    struct TLine {
        std::string Text;
        TLineEnd End = TLineEnd::CrLf;
        TLineKind Kind = TLineKind::Other;
    };
    using TLineIt = std::list<TLine>::iterator;
    // The first section of a name: its header, its key lines in file order and the first line of
    // each key name (names folded to upper case).
    struct TSection {
        TLineIt Header;
        std::vector<TLineIt> KeyLines;
        std::unordered_map<std::string, TLineIt> Keys;
    };

    void Parse(std::string_view text);
    void Reindex();
    void AddKeyLine(TSection& section, TLineIt line);
    TSection* FindSection(std::string_view section);
    const TSection* FindSection(std::string_view section) const;
    const TLine* FindKey(std::string_view section, std::string_view key) const;

    std::string FFileName;
    // The bytes the file held when it was read, so that an unchanged text is not written again.
    std::string FReadText;
    bool FRead = false;
    bool FByteOrderMark = false;
    std::list<TLine> FLines;
    std::unordered_map<std::string, TSection> FSections;
};

} // namespace oru
