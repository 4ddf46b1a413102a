/*
 * Replaces a file by filling a temporary one and renaming it over the target. Both public writers
 * hand Replace a callback that supplies the content; Replace resolves links, checks access, sets
 * the rights, flushes, renames, and removes the temporary file on failure. The flush must come
 * before the rename, or a crash could leave the target's name on content that never reached the
 * disk.
 */
#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace oru {

namespace {

// A write may take fewer bytes than asked, so the loop goes on from where the last one stopped. An
// interrupted call is repeated; a result of 0 counts as EIO, since repeating it might never end.
int WriteAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// Fill puts the content into the temporary file (open as fd, named temporary) and answers 0 or an errno.
TAtomicWrite Replace(const std::string& fileName, TFileRights rights,
    const std::function<int(int fd, const std::string& temporary)>& fill)
{
    TAtomicWrite result;
    const std::string target = FinalTarget(fileName);
    const size_t slash = target.rfind('/');
    result.Folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat old { };
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        // Replacing the file needs only the folder's permission; a plain write would need the file's.
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) {
            result.Error = errno;
            return result;
        }
        ::close(probe);
    }
    // The temporary file shares the target's folder because a rename cannot cross file systems.
    std::string temp = (slash == std::string::npos ? "" : result.Folder) + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        result.Error = errno;
        result.NoTemporary = true;
        return result;
    }
    // mkstemp creates the file with mode 0600, so the rights are set here. The mask drops the file
    // type: 0100644 becomes 0644.
    const mode_t mode = exists && rights.KeepExisting ? (old.st_mode & 07777) : rights.NewFile;
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    try {
        if (error == 0)
            error = fill(fd, temp);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closing can report a late write error; it counts only when no earlier step failed, so the
    // first errno is kept.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        result.Error = error;
        return result;
    }
    // The target is already replaced at this point, so a failure to open or flush the folder does
    // not turn the result into an error.
    const int dir = ::open(result.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return result;
}

} // namespace

std::string FinalTarget(const std::string& fileName)
{
    std::string path = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return path;
        target.resize(static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        // A relative link counts from the folder that holds it: /a/b pointing to c gives /a/c.
        path = target.starts_with('/') || slash == std::string::npos ? target
                                                                     : path.substr(0, slash + 1) + target;
    }
    // A loop of links: the rename below fails on it as the open would.
    return path;
}

TAtomicWrite AtomicWriteFile(const std::string& fileName, std::string_view bytes, TFileRights rights)
{
    return Replace(fileName, rights, [bytes](int fd, const std::string&) { return WriteAll(fd, bytes); });
}

TAtomicWrite AtomicWriteFile(const std::string& fileName,
    const std::function<void(const std::string& temporary)>& fill, TFileRights rights)
{
    return Replace(fileName, rights, [&fill](int, const std::string& temporary) {
        fill(temporary);
        return 0;
    });
}

} // namespace oru
