/*
 * Reads, edits and saves ini files while leaving untouched lines as they were. Parse splits the
 * text into lines that remember their endings, and Reindex builds an index of sections and keys
 * whose entries are iterators into those lines. Lookups go through the index; WriteString changes
 * or inserts a line and then brings the index up to date. Edits stay in memory until UpdateFile
 * joins the lines through Text and hands them to an atomic write, unless they equal the text read
 * at construction.
 */
#include "profile/IniFile.h"

#include "base/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace oru {

namespace {

const std::string CrLf = "\r\n";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Upper case in Windows-1252: ASCII, the Latin-1 letters and the three pairs of the 0x80 row.
unsigned char Fold(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
        return c - 32;
    // 0xF7 is the division sign and has no capital; the other letters here lie 32 above theirs, so
    // 0xE9 gives 0xC9.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    switch (c) {
    case 0x9A: // š
    case 0x9C: // œ
    case 0x9E: // ž
        return c - 16;
    case 0xFF: // ÿ
        return 0x9F;
    default:
        return c;
    }
}

// A name as the index keeps it: every letter in upper case, so that names match without regard to case.
std::string Folded(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        c = static_cast<char>(Fold(c));
    return out;
}

[[noreturn]] void Fail(const std::string& what, const std::string& fileName, int error)
{
    throw std::runtime_error(what + " " + fileName + ": " + std::strerror(error));
}

// A line break inside a name or value would split its line when the file is parsed again, so each
// such byte becomes one space.
std::string Clean(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

// Whatever follows the closing bracket is ignored: "[ GAME ] x" names the section "GAME". "[]" is
// a section with an empty name. On false, name is left alone.
bool ParseSection(const std::string& line, std::string& name)
{
    const std::string text = Trim(line);
    if (text.empty() || text.front() != '[')
        return false;
    const size_t close = text.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(std::string_view(text).substr(1, close - 1));
    return true;
}

// The key of a key line and the position of its equals sign.
bool ParseKey(const std::string& line, std::string& key, size_t& equals)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';' || line[first] == '[')
        return false;
    // The first equals sign ends the key, so "a=b=c" has the key "a" and the value "b=c". A line
    // like "=5" has an empty key and does not count as a key line.
    equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = Trim(std::string_view(line).substr(0, equals));
    return !key.empty();
}

} // namespace

// Compares folded bytes, and only the sign of the result has a meaning. A text that is the
// beginning of the other sorts first.
int CompareText(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = Fold(a[i]) - Fold(b[i]);
        if (d != 0)
            return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        // 0xD7 is the multiplication sign, which has no small form.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            ch = static_cast<char>(c + 32);
        else if (c == 0x8A || c == 0x8C || c == 0x8E)
            ch = static_cast<char>(c + 16);
        else if (c == 0x9F)
            ch = static_cast<char>(0xFF);
    }
    return out;
}

bool SameText(std::string_view a, std::string_view b)
{
    // Folding turns one byte into one byte, so texts of different length can never match.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// Accepts an optional sign and decimal digits only; value is set on success alone.
bool TryParseInt(std::string_view text, int32_t& value)
{
    const std::string t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    if (i == t.size())
        return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (t[i] - '0');
        // Checking after every digit keeps v far from overflowing 64 bits. The limit is one above
        // INT32_MAX so that "-2147483648" passes; the same digits without the minus are refused
        // further down.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Turns a failed write into a std::runtime_error, whose message names the folder when NoTemporary
// is set and the file otherwise.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes)
{
    const TAtomicWrite written = AtomicWriteFile(fileName, bytes);
    if (written.NoTemporary)
        Fail("Unable to create a file in", written.Folder, written.Error);
    if (!written)
        Fail("Unable to write", fileName, written.Error);
}

TIniFile::TIniFile(std::string fileName)
    : FFileName(std::move(fileName))
{
    const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file counts as an empty one. FRead is not set on this path, so UpdateFile goes
        // straight to writing.
        if (errno == ENOENT)
            return;
        Fail("Unable to open", FFileName, errno);
    }
    std::string text;
    struct stat st { };
    // The size only serves to reserve memory. The loop below reads until the end, so a wrong or
    // failed size does no harm.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may change errno, so the error is saved first.
            const int error = errno;
            ::close(fd);
            Fail("Unable to read", FFileName, error);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    Parse(text);
    // Moved only after Parse, which works on a view of this text.
    FReadText = std::move(text);
    FRead = true;
}

TIniFile TIniFile::FromText(std::string_view text)
{
    TIniFile ini;
    ini.Parse(text);
    return ini;
}

void TIniFile::Parse(std::string_view text)
{
    // The mark is taken off so that a header on the first line is recognised; Text puts it back.
    if (text.starts_with(ByteOrderMark)) {
        FByteOrderMark = true;
        text.remove_prefix(ByteOrderMark.size());
    }
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lf = text.find('\n', pos);
        TLine line;
        // A last line without a newline keeps that fact: "a=1\r\nb=2" gives "a=1" ending in CrLf
        // and "b=2" ending in None. A text that does end in a newline yields no extra empty line.
        if (lf == std::string_view::npos) {
            line.Text = text.substr(pos);
            line.End = TLineEnd::None;
            pos = text.size();
        } else {
            // On an empty line lf equals pos, and lf - 1 would reach into the line before or, at
            // the start of the text, wrap around.
            const bool cr = lf > pos && text[lf - 1] == '\r';
            line.Text = text.substr(pos, lf - pos - (cr ? 1 : 0));
            line.End = cr ? TLineEnd::CrLf : TLineEnd::Lf;
            pos = lf + 1;
        }
        FLines.push_back(std::move(line));
    }
    Reindex();
}

// Clearing FSections destroys its sections, so a pointer from FindSection must not be used after
// this call. Key lines above the first header belong to no section and cannot be looked up.
void TIniFile::Reindex()
{
    FSections.clear();
    TSection* current = nullptr;
    std::string name;
    size_t equals;
    for (auto it = FLines.begin(); it != FLines.end(); ++it) {
        if (ParseSection(it->Text, name)) {
            it->Kind = TLineKind::Section;
            // Only the first section of a name counts; the lines of a later one are kept as they are.
            auto [entry, added] = FSections.try_emplace(Folded(name));
            if (added)
                entry->second.Header = it;
            current = added ? &entry->second : nullptr;
        } else if (ParseKey(it->Text, name, equals)) {
            it->Kind = TLineKind::Key;
            if (current)
                AddKeyLine(*current, it);
        } else {
            it->Kind = TLineKind::Other;
        }
    }
}

void TIniFile::AddKeyLine(TSection& section, TLineIt line)
{
    std::string name;
    size_t equals;
    ParseKey(line->Text, name, equals);
    section.KeyLines.push_back(line);
    // try_emplace keeps the first line of a repeated key: with "x=1" and then "x=2", reads give
    // "1" and writes change that line. KeyLines holds both, in file order.
    section.Keys.try_emplace(Folded(name), line);
}

std::string TIniFile::Text() const
{
    size_t size = FByteOrderMark ? ByteOrderMark.size() : 0;
    // Two bytes is the longest line ending, so the reserved size is enough for the whole text.
    for (const TLine& line : FLines)
        size += line.Text.size() + 2;
    std::string out;
    out.reserve(size);
    if (FByteOrderMark)
        out += ByteOrderMark;
    for (const TLine& line : FLines) {
        out += line.Text;
        if (line.End == TLineEnd::CrLf)
            out += CrLf;
        else if (line.End == TLineEnd::Lf)
            out += '\n';
    }
    return out;
}

TIniFile::TSection* TIniFile::FindSection(std::string_view section)
{
    const auto it = FSections.find(Folded(section));
    return it == FSections.end() ? nullptr : &it->second;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const
{
    // The cast is harmless because the other overload changes nothing.
    return const_cast<TIniFile*>(this)->FindSection(section);
}

const TIniFile::TLine* TIniFile::FindKey(std::string_view section, std::string_view key) const
{
    const TSection* found = FindSection(section);
    if (!found)
        return nullptr;
    // Index names are trimmed and folded. The key is trimmed here to match, but section must come
    // without blanks around it.
    const auto it = found->Keys.find(Folded(Trim(key)));
    return it == found->Keys.end() ? nullptr : &*it->second;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const TLine* line = FindKey(section, key);
    if (!line)
        return std::string(def);
    // An indexed line has an equals sign, so find succeeds here. Blanks around the value are
    // dropped: "x = 5" gives "5".
    return Trim(std::string_view(line->Text).substr(line->Text.find('=') + 1));
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    int32_t value;
    // An absent key reads as empty text, which does not parse, so absent and malformed values both
    // give def.
    return TryParseInt(ReadString(section, key, ""), value) ? value : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    // Any integer but 0 is true; a word such as "yes" is not an integer and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindKey(section, key) != nullptr;
}

// Returns the keys in file order and as spelled there, a repeated key once for each of its lines.
// An unknown section gives an empty list.
std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    const TSection* found = FindSection(section);
    if (!found)
        return keys;
    keys.reserve(found->KeyLines.size());
    std::string name;
    size_t equals;
    for (const TLineIt& line : found->KeyLines)
        if (ParseKey(line->Text, name, equals))
            keys.push_back(name);
    return keys;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string cleanSection = Trim(Clean(section));
    const std::string cleanKey = Trim(Clean(key));
    const std::string cleanValue = Clean(value);
    TSection* found = FindSection(cleanSection);
    if (!found) {
        // Without an ending on the last line, the new header would be joined to it.
        if (!FLines.empty() && FLines.back().End == TLineEnd::None)
            FLines.back().End = TLineEnd::CrLf;
        FLines.push_back({ "[" + cleanSection + "]" });
        FLines.push_back({ cleanKey + "=" + cleanValue });
        Reindex();
        return;
    }
    if (const auto it = found->Keys.find(Folded(cleanKey)); it != found->Keys.end()) {
        std::string& text = it->second->Text;
        // Only the value is replaced, so the key's spelling and the spacing stay: writing 20 over
        // "Size =  10" gives "Size =  20". When there is no old value, the new one goes at the end
        // of the line.
        const size_t valueStart = text.find_first_not_of(" \t", text.find('=') + 1);
        text = text.substr(0, valueStart == std::string::npos ? text.size() : valueStart) + cleanValue;
        // A value can turn a key line into a header: "\x01[=1" holds the key "[", but with the value
        // "x]" the line, its control byte trimmed, reads as the section "[=x]".
        if (std::string name; ParseSection(text, name))
            Reindex();
        return;
    }
    // After the section's last key line, so that blank lines and comments before the next section stay
    // where they are.
    const TLineIt last = found->KeyLines.empty() ? found->Header : found->KeyLines.back();
    if (last->End == TLineEnd::None)
        last->End = TLineEnd::CrLf;
    // The index holds iterators into FLines, so it relies on insertion leaving the existing ones
    // valid.
    const TLineIt added = FLines.insert(std::next(last), TLine { cleanKey + "=" + cleanValue });
    std::string name;
    size_t equals;
    if (ParseSection(added->Text, name)) {
        // A key written as a section header ("[x]=1") starts a section of its own.
        Reindex();
    } else if (ParseKey(added->Text, name, equals)) {
        // A line whose key is empty or begins with ";" does not get here: it stays in the text but
        // not in the index.
        added->Kind = TLineKind::Key;
        AddKeyLine(*found, added);
    }
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    // Written as digits because ReadBool understands integers only.
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::UpdateFile() const
{
    std::string text = Text();
    if (FRead && text == FReadText) {
        // The file already holds these bytes: rewriting it would only cost a flush to the disk. It must
        // still be writable, so that a save that cannot go through is reported as before.
        const int probe
            = ::open(FinalTarget(FFileName).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        // The probe opens without O_TRUNC, so the content is left alone.
        if (probe >= 0) {
            ::close(probe);
            return;
        }
        // ENOENT means the file has gone since it was read; it is then written anew below.
        if (errno != ENOENT)
            Fail("Unable to write", FFileName, errno);
    }
    WriteFileAtomically(FFileName, text);
}

} // namespace oru
