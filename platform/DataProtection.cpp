#include "platform/DataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace oru {

namespace {

using TKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

std::mutex GKeyFileLock;
std::string GKeyFile;

constexpr size_t PrefixLength = sizeof(ProtectedPrefix) - 1;

void InitSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("The password protection library could not be initialised");
}

[[noreturn]] void Fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

bool ReadKey(const std::string& path, TKey& key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = ::read(fd, key.data(), key.size());
    unsigned char extra;
    const bool exact = got == static_cast<ssize_t>(key.size()) && ::read(fd, &extra, 1) == 0;
    ::close(fd);
    return exact;
}

// The key, created with mode 0600 when the file does not exist yet. O_EXCL settles a race between two
// processes creating it at once: the loser reads the winner's key.
TKey LoadOrCreateKey(const std::string& path)
{
    TKey key;
    if (ReadKey(path, key))
        return key;
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath();
    if (!QDir().mkpath(folder))
        Fail("Unable to create the folder of the password key file", path);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST && ReadKey(path, key))
            return key;
        Fail("Unable to create the password key file", path);
    }
    randombytes_buf(key.data(), key.size());
    const bool written
        = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        errno = savedErrno;
        Fail("Unable to write the password key file", path);
    }
    return key;
}

} // namespace

std::string DataProtectionKeyFile()
{
    {
        std::lock_guard lock(GKeyFileLock);
        if (!GKeyFile.empty())
            return GKeyFile;
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QFile::encodeName(QDir(config).filePath(QStringLiteral("Oru/wimblo.key"))).toStdString();
}

void SetDataProtectionKeyFile(const std::string& path)
{
    std::lock_guard lock(GKeyFileLock);
    GKeyFile = path;
}

bool IsProtectedPassword(const std::string& stored)
{
    return stored.compare(0, PrefixLength, ProtectedPrefix) == 0;
}

std::string ProtectPassword(const std::string& password)
{
    if (password.empty())
        return {};
    InitSodium();
    TKey key = LoadOrCreateKey(DataProtectionKeyFile());
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return ProtectedPrefix + text;
}

std::string UnprotectPassword(const std::string& stored)
{
    if (!IsProtectedPassword(stored))
        return stored;
    const std::string text = stored.substr(PrefixLength);
    if (text.empty() || sodium_init() < 0)
        return {};
    std::vector<unsigned char> box(text.size());
    size_t boxLength = 0;
    if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &boxLength, nullptr,
            sodium_base64_VARIANT_ORIGINAL)
            != 0
        || boxLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return {};
    TKey key;
    if (!ReadKey(DataProtectionKeyFile(), key))
        return {};
    const unsigned char* nonce = box.data();
    const size_t cipherLength = boxLength - crypto_secretbox_NONCEBYTES;
    std::string password(cipherLength - crypto_secretbox_MACBYTES, '\0');
    const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()),
                            nonce + crypto_secretbox_NONCEBYTES, cipherLength, nonce, key.data())
        == 0;
    sodium_memzero(key.data(), key.size());
    if (!opened) {
        sodium_memzero(password.data(), password.size());
        return {};
    }
    return password;
}

} // namespace oru
