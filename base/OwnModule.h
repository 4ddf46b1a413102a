#pragma once

#include <filesystem>
#include <string>

namespace oru {

// The program's own modules: shared objects it loads when it first needs what they hold (the sound
// output, the HTTP library) rather than at its start. A module is looked for beside the executable, as
// in a build tree or an unpacked copy, then in the installed module folder, ../lib/games/wimblo seen
// from the executable's folder. A module stays loaded until the program ends.

// Loads the module with the given file name ("libwimblo-audio.so") and returns the address of its
// entry point, a function of C linkage; null with error set when neither place holds a module that
// loads and has that entry.
void* LoadOwnModule(const std::string& fileName, const char* entryPoint, std::string& error);
// The same for a program in programFolder.
void* LoadOwnModule(const std::filesystem::path& programFolder, const std::string& fileName,
    const char* entryPoint, std::string& error);

// The installed module folder, relative to the parent of the executable's folder ("lib/games/wimblo").
const char* InstalledModuleFolder();

} // namespace oru
