#pragma once

#include <optional>
#include <string>

namespace oru {

// The per-user choice of the folder that holds oru.ini and the other per-user files (user setting
// "config/StoreFolder"); empty when the user never chose one.
std::optional<std::string> ReadStoreFolderSetting();
void WriteStoreFolderSetting(const std::string& folder);

// A store folder as every per-user file name is appended to it: the folder with a final separator.
// Empty stays empty.
std::string StoreFolderPath(std::string folder);

// The folder of the running executable, with a final separator. Needs a QCoreApplication.
std::string ExecutableFolder();

// Where a first start keeps its files: ExeFolder itself when a file can be created there, otherwise
// (an installed copy under /usr) the user's data folder, created when missing. With a final separator,
// whether or not ExeFolder has one.
std::string FirstStoreFolder(const std::string& exeFolder);

} // namespace oru
