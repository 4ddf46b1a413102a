/*
 * Turns passwords into encrypted text and back with a random key kept in a file that only its
 * owner may access. ReadKey judges and reads that file for both directions. When protecting,
 * LoadOrCreateKey moves a refused file aside and makes a new key; when unprotecting, a missing or
 * refused file just gives an empty password. The only shared state in memory is the optional key
 * file path, guarded by a mutex, and the key is read from disk again for each password.
 */
#include "platform/DataProtection.h"

#include "platform/Notice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// Guards the path below, not the key file; competing creation of the file is settled by the
// exclusive open in LoadOrCreateKey.
std::mutex GKeyFileLock;
std::string GKeyFile;

// Leaves out the terminating zero that sizeof counts, which gives 7 for "orupw1:".
constexpr size_t PrefixLength = sizeof(ProtectedPrefix) - 1;

// sodium_init may be called repeatedly: it returns 1 when already initialised, and only a negative
// result is a failure.
void InitSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("The password protection library could not be initialised");
}

// The reason comes from errno, so nothing that could change it may run between the failed call and
// this one.
[[noreturn]] void Fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Missing means only that no file exists under the path; any other obstacle is Refused, so that
// the caller can report it or move the file aside.
enum class TKeyState { Missing, Usable, Refused };

// Reads the key when the file can serve as this user's key; otherwise Problem says why not.
TKeyState ReadKey(const std::string& path, TKey& key, std::string& problem, struct stat* seen = nullptr)
{
    // Non-blocking, so that a pipe put in the key's place cannot hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return TKeyState::Missing;
        problem = std::string("it cannot be opened: ") + std::strerror(errno);
        // Without a descriptor the file is identified by its path, so that MoveAside can still
        // recognise it. If that fails too, the zeroed record matches no real file.
        if (seen && ::stat(path.c_str(), seen) != 0)
            *seen = {};
        return TKeyState::Refused;
    }
    struct stat st { };
    // The checks use the open descriptor, so they concern the very file that is read, even if the
    // path is renamed meanwhile.
    if (::fstat(fd, &st) != 0) {
        problem = std::string("it cannot be examined: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "it is not a plain file";
    } else if (st.st_uid != ::geteuid()) {
        // Any group or other permission bit is enough to refuse: mode 0644 leaves 044 under the
        // mask, while 0600 leaves 0.
        problem = "it belongs to another user";
    } else if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        problem = std::string("other users have access to it (mode ") + mode + ")";
    } else if (st.st_size != static_cast<off_t>(key.size())) {
        problem = "it holds " + std::to_string(st.st_size) + " bytes instead of a key of "
            + std::to_string(key.size());
    } else {
        size_t got = 0;
        // A read may return fewer bytes than asked or be interrupted by a signal, so it goes on
        // until the key is full, the file ends or an error occurs.
        while (got < key.size()) {
            const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (got != key.size())
            problem = "it cannot be read whole";
    }
    if (seen)
        *seen = st;
    ::close(fd);
    // Success is recognised by an empty problem, so callers must pass in an empty string. A
    // refused key is wiped, as part of it may have been read.
    if (!problem.empty()) {
        sodium_memzero(key.data(), key.size());
        return TKeyState::Refused;
    }
    return TKeyState::Usable;
}

// Renames the refused key file to a free name beside it, so that the user keeps it; returns that name.
// The file is moved only while it is still the one examined, so a key another process has just made
// in its place stays.
std::string MoveAside(const std::string& path, const struct stat& examined)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    struct stat st { };
    // An empty result means the path now leads to another file or to none; the caller then goes on
    // without a notice.
    if (::stat(path.c_str(), &st) != 0 || st.st_dev != examined.st_dev || st.st_ino != examined.st_ino)
        return {};
    // A second file moved within the same second gets "-1" after the time stamp, then "-2", up to
    // "-99". RENAME_NOREPLACE makes the check for a free name and the rename one step.
    for (int n = 0; n < 100; ++n) {
        const std::string aside
            = path + ".damaged-" + stamp + (n == 0 ? std::string() : "-" + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            Fail("Unable to move aside the unusable password key file", path);
    }
    errno = EEXIST;
    Fail("Unable to move aside the unusable password key file", path);
}

// The key, created with mode 0600 when the file does not exist yet. O_EXCL settles a race between two
// processes creating it at once: the loser reads the winner's key.
TKey LoadOrCreateKey(const std::string& path)
{
    TKey key;
    std::string problem;
    struct stat examined { };
    const TKeyState state = ReadKey(path, key, problem, &examined);
    if (state == TKeyState::Usable)
        return key;
    if (state == TKeyState::Refused) {
        const std::string aside = MoveAside(path, examined);
        if (!aside.empty())
            Notice("The password key file " + path + " could not be used (" + problem + "); it was moved to "
                + aside + " and a new key is made. Passwords remembered before must be entered again.");
    }
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath();
    // An existing folder counts as success. The chmod after it narrows the folder to its owner in
    // either case, including the folder of a key file set by the caller.
    if (!QDir().mkpath(folder))
        Fail("Unable to create the folder of the password key file", path);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Still holds the reason from the first ReadKey, which would make the second one report a
        // good key as refused.
        problem.clear();
        if (errno == EEXIST && ReadKey(path, key, problem) == TKeyState::Usable)
            return key;
        if (!problem.empty())
            throw std::runtime_error("The password key file " + path + " cannot be used: " + problem);
        Fail("Unable to create the password key file", path);
    }
    randombytes_buf(key.data(), key.size());
    // A partial write counts as failure, and fsync must succeed before any password is encrypted
    // under the new key.
    const bool written
        = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    // A shortened key file left here would be refused for its size at the next use, so it is
    // removed. close and unlink may change errno, hence the saved copy.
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
        // Held only while the path is copied, and released before the default location is looked
        // up.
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

std::string KeyFileProblem(const std::string& path)
{
    TKey key;
    std::string problem;
    ReadKey(path, key, problem);
    sodium_memzero(key.data(), key.size());
    return problem;
}

// A text shorter than the prefix simply compares unequal. ProtectPassword does not make this test,
// so a value that is already protected would be encrypted a second time.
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
    // Nonce, authentication tag and cipher text lie in one block. An 8-character password takes 24
    // + 16 + 8 = 48 bytes, which become 64 base64 characters, or 71 with the prefix.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes a terminating zero, which must not end up in the stored value.
    text.resize(std::strlen(text.c_str()));
    return ProtectedPrefix + text;
}

std::string UnprotectPassword(const std::string& stored)
{
    if (!IsProtectedPassword(stored))
        return stored;
    const std::string text = stored.substr(PrefixLength);
    // Unlike ProtectPassword, failures here give an empty password instead of an exception.
    if (text.empty() || sodium_init() < 0)
        return {};
    // Decoded data is shorter than its base64 text, so this is always large enough; boxLength
    // holds the real size.
    std::vector<unsigned char> box(text.size());
    size_t boxLength = 0;
    if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &boxLength, nullptr,
            sodium_base64_VARIANT_ORIGINAL)
            != 0
        || boxLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return {};
    TKey key;
    std::string problem;
    const std::string path = DataProtectionKeyFile();
    // ReadKey is called directly because a new key could not open an old value. A missing file
    // passes without a notice.
    const TKeyState state = ReadKey(path, key, problem);
    if (state == TKeyState::Refused)
        Notice("The password key file " + path + " cannot be used (" + problem
            + "): a remembered password is taken as not remembered.");
    if (state != TKeyState::Usable)
        return {};
    const unsigned char* nonce = box.data();
    const size_t cipherLength = boxLength - crypto_secretbox_NONCEBYTES;
    std::string password(cipherLength - crypto_secretbox_MACBYTES, '\0');
    // The tag is verified before anything is decrypted, so a different key or a single changed
    // byte makes this fail instead of giving a wrong password.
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
