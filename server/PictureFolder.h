#pragma once

#include <string>
#include <vector>

namespace oru {

// The round pictures: the JPEG, PNG, GIF and BMP files of one folder, taken in name order, one per
// round, starting over after the last. Their addresses are the configured base URL plus the file name.
class TPictureFolder {
public:
    TPictureFolder(const std::string& folder, std::string urlBase);

    const std::string& Folder() const { return FFolder; }
    size_t Count() const { return FFiles.size(); }
    const std::vector<std::string>& Files() const { return FFiles; }
    // The address of the next picture; empty when the folder holds none.
    std::string NextUrl();
    // Percent-encodes a file name for use in a URL path.
    static std::string EncodeName(const std::string& name);

private:
    std::string FFolder;
    std::vector<std::string> FFiles;
    std::string FUrlBase;
    size_t FNext = 0;
};

} // namespace oru
