#include "profile/IniFile.h"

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

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Upper case in Windows-1252: ASCII, the Latin-1 letters and the three pairs of the 0x80 row.
unsigned char Fold(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
        return c - 32;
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

[[noreturn]] void Fail(const std::string& what, const std::string& fileName, int error)
{
    throw std::runtime_error(what + " " + fileName + ": " + std::strerror(error));
}

std::string Clean(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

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
    equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = Trim(std::string_view(line).substr(0, equals));
    return !key.empty();
}

} // namespace

std::string Trim(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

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
    return a.size() == b.size() && CompareText(a, b) == 0;
}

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

void WriteFileAtomically(const std::string& fileName, std::string_view bytes)
{
    const size_t slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    std::string temp = fileName + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        Fail("Unable to create a file in", folder, errno);
    struct stat old { };
    const mode_t mode = ::stat(fileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    const char* p = bytes.data();
    size_t left = bytes.size();
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    while (error == 0 && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), fileName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        Fail("Unable to write", fileName, error);
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

TIniFile::TIniFile(std::string fileName)
    : FFileName(std::move(fileName))
{
    const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        Fail("Unable to open", FFileName, errno);
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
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
}

TIniFile TIniFile::FromText(std::string_view text)
{
    TIniFile ini;
    ini.Parse(text);
    return ini;
}

void TIniFile::Parse(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lf = text.find('\n', pos);
        TLine line;
        if (lf == std::string_view::npos) {
            line.Text = text.substr(pos);
            pos = text.size();
        } else {
            const bool cr = lf > pos && text[lf - 1] == '\r';
            line.Text = text.substr(pos, lf - pos - (cr ? 1 : 0));
            line.End = cr ? CrLf : "\n";
            pos = lf + 1;
        }
        FLines.push_back(std::move(line));
    }
}

std::string TIniFile::Text() const
{
    std::string out;
    for (const TLine& line : FLines)
        out += line.Text + line.End;
    return out;
}

size_t TIniFile::FindSection(std::string_view section) const
{
    std::string name;
    for (size_t i = 0; i < FLines.size(); ++i)
        if (ParseSection(FLines[i].Text, name) && SameText(name, section))
            return i;
    return std::string::npos;
}

size_t TIniFile::FindKey(size_t first, std::string_view key) const
{
    std::string name;
    size_t equals;
    for (size_t i = first + 1; i < FLines.size() && !ParseSection(FLines[i].Text, name); ++i)
        if (ParseKey(FLines[i].Text, name, equals) && SameText(name, key))
            return i;
    return std::string::npos;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const size_t header = FindSection(section);
    const size_t line = header == std::string::npos ? header : FindKey(header, Trim(key));
    if (line == std::string::npos)
        return std::string(def);
    const std::string& text = FLines[line].Text;
    return Trim(std::string_view(text).substr(text.find('=') + 1));
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    int32_t value;
    return TryParseInt(ReadString(section, key, ""), value) ? value : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    return FindSection(section) != std::string::npos;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    const size_t header = FindSection(section);
    return header != std::string::npos && FindKey(header, Trim(key)) != std::string::npos;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    const size_t header = FindSection(section);
    if (header == std::string::npos)
        return keys;
    std::string name;
    size_t equals;
    for (size_t i = header + 1; i < FLines.size() && !ParseSection(FLines[i].Text, name); ++i)
        if (ParseKey(FLines[i].Text, name, equals))
            keys.push_back(name);
    return keys;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string cleanSection = Trim(Clean(section));
    const std::string cleanKey = Trim(Clean(key));
    const std::string cleanValue = Clean(value);
    size_t header = FindSection(cleanSection);
    if (header == std::string::npos) {
        if (!FLines.empty() && FLines.back().End.empty())
            FLines.back().End = CrLf;
        FLines.push_back({ "[" + cleanSection + "]", CrLf });
        FLines.push_back({ cleanKey + "=" + cleanValue, CrLf });
        return;
    }
    const size_t line = FindKey(header, cleanKey);
    if (line != std::string::npos) {
        std::string& text = FLines[line].Text;
        const size_t valueStart = text.find_first_not_of(" \t", text.find('=') + 1);
        text = text.substr(0, valueStart == std::string::npos ? text.size() : valueStart) + cleanValue;
        return;
    }
    // After the section's last key line, so that blank lines and comments before the next section stay
    // where they are.
    size_t last = header;
    std::string name;
    size_t equals;
    for (size_t i = header + 1; i < FLines.size() && !ParseSection(FLines[i].Text, name); ++i)
        if (ParseKey(FLines[i].Text, name, equals))
            last = i;
    if (FLines[last].End.empty())
        FLines[last].End = CrLf;
    FLines.insert(
        FLines.begin() + static_cast<std::ptrdiff_t>(last + 1), TLine { cleanKey + "=" + cleanValue, CrLf });
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::UpdateFile() const
{
    WriteFileAtomically(FFileName, Text());
}

} // namespace oru
