#pragma once

#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace oru::test {

// Points HOME and the XDG folders at a fresh temporary folder for the whole test program, so that
// QSettings, QStandardPaths and the password key never touch the real user's files. Call it from a
// static initialiser of the test program, before anything reads those folders.
class TTempHome {
public:
    TTempHome()
    {
        ::setenv("HOME", FPath.c_str(), 1);
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const std::string folder = FPath + "/" + name;
            ::mkdir(folder.c_str(), 0700);
            ::setenv(name, folder.c_str(), 1);
        }
    }
    const std::string& Path() const { return FPath; }

private:
    TTempFolder FFolder { "oru-home-" };
    std::string FPath = FFolder.Path().string();
};

inline TTempHome& TempHome()
{
    static TTempHome home;
    return home;
}

// A new empty folder under the temporary home, with a final separator.
inline std::string NewFolder()
{
    std::string pattern = TempHome().Path() + "/dir-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern + "/";
}

} // namespace oru::test
