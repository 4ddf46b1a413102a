/*
 * Creates folders and files for their owner alone and tightens the mode of files that already
 * exist.
 */
#include "server/PrivateFiles.h"

#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace oru {

void CreatePrivateFolder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> missing;
    std::error_code ec;
    // Climbs from the folder to the first ancestor that exists; the root is its own parent, which
    // ends the climb there.
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    // The deepest folder was collected first, so parents are made by going backwards. EEXIST is
    // accepted because another process may have made the folder meanwhile.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        // mkdir applies the umask, which may only take rights away from 0700.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            throw fs::filesystem_error(
                "cannot create the folder", *it, std::error_code(errno, std::generic_category()));
    // EEXIST also comes up when the path is a file, so the result is checked.
    if (!fs::is_directory(folder, ec))
        throw fs::filesystem_error("not a folder", folder, std::make_error_code(std::errc::not_a_directory));
}

bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes)
{
    return static_cast<bool>(
        AtomicWriteFile(file.string(), bytes, { .NewFile = 0600, .KeepExisting = false }));
}

bool MakePrivate(const std::filesystem::path& file)
{
    // lstat looks at a symbolic link itself, so a link is left alone along with its target.
    struct stat st { };
    if (::lstat(file.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
        return true;
    // Keeps only the owner's bits: 0644 becomes 0600.
    return ::chmod(file.c_str(), st.st_mode & 0700) == 0;
}

} // namespace oru
