/*
 * Finds a program's data files from the path of its own executable, which Linux offers as the link
 * /proc/self/exe. When that link cannot be read the path is empty, and a lookup gives the bare
 * name.
 */
#include "base/ApplicationFolder.h"

namespace oru {

namespace fs = std::filesystem;

namespace {
fs::path Executable()
{
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : exe;
}
} // namespace

fs::path ApplicationFolder()
{
    return Executable().parent_path();
}

fs::path ApplicationFile(const std::string& name)
{
    return ApplicationFile(Executable(), name);
}

fs::path ApplicationFile(const fs::path& exe, const std::string& name)
{
    const fs::path beside = exe.parent_path() / name;
    std::error_code error;
    if (exe.empty() || fs::exists(beside, error))
        return beside;
    // For /usr/bin/oru and "music" this is /usr/share/oru/music.
    const fs::path installed = exe.parent_path().parent_path() / "share" / exe.filename() / name;
    return fs::exists(installed, error) ? installed : beside;
}

} // namespace oru
