/*
 * Loads a shared object from the first place that works and hands back its entry point. The short
 * form supplies the running program's folder; the long one tries the candidates in order and
 * gathers the reasons for failures, which reach the caller only when no candidate succeeds. On
 * success the module's handle is not kept, so the module stays loaded.
 */
#include "base/OwnModule.h"

#include "base/ApplicationFolder.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

namespace oru {

namespace fs = std::filesystem;

const char* InstalledModuleFolder()
{
    return ORU_MODULE_FOLDER;
}

void* LoadOwnModule(const std::string& fileName, const char* entryPoint, std::string& error)
{
    return LoadOwnModule(ApplicationFolder(), fileName, entryPoint, error);
}

void* LoadOwnModule(
    const fs::path& folder, const std::string& fileName, const char* entryPoint, std::string& error)
{
    std::vector<fs::path> candidates { folder / fileName };
    // An empty folder has no parent to start from; /usr/bin leads to the module folder under /usr.
    if (!folder.empty())
        candidates.push_back(folder.parent_path() / ORU_MODULE_FOLDER / fileName);
    std::string reasons;
    for (const fs::path& candidate : candidates) {
        std::error_code missing;
        // A missing file adds no reason, so an empty list of reasons later means that neither
        // place had the file.
        if (!fs::exists(candidate, missing)) {
            continue;
        }
        // A path with a slash: the dynamic loader takes this file, never one of the same name elsewhere.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = ::dlerror();
            reasons += std::string(reasons.empty() ? "" : "; ") + (why ? why : candidate.string());
            continue;
        }
        if (void* entry = ::dlsym(module, entryPoint))
            return entry;
        reasons += std::string(reasons.empty() ? "" : "; ") + candidate.string() + " has no " + entryPoint;
        ::dlclose(module);
    }
    error = "Cannot load the module " + fileName + ": "
        + (reasons.empty() ? "not found beside the program nor in ../" ORU_MODULE_FOLDER : reasons);
    return nullptr;
}

} // namespace oru
