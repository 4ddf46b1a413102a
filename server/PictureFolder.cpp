/*
 * Lists the picture files of a folder once, at construction, and then hands out their URLs in an
 * endless cycle. NextUrl joins the base and the encoded name as they are, so the base has to end
 * with its own slash.
 */
#include "server/PictureFolder.h"

#include <algorithm>
#include <filesystem>

namespace oru {

TPictureFolder::TPictureFolder(const std::string& folder, std::string urlBase)
    : FFolder(folder)
    , FUrlBase(std::move(urlBase))
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder an empty list instead of an
    // exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif" || ext == ".bmp")
            FFiles.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order.
    std::sort(FFiles.begin(), FFiles.end());
}

std::string TPictureFolder::NextUrl()
{
    if (FFiles.empty())
        return {};
    const std::string& name = FFiles[FNext];
    // With three files the index runs 0, 1, 2, 0.
    FNext = (FNext + 1) % FFiles.size();
    return FUrlBase + EncodeName(name);
}

std::string TPictureFolder::EncodeName(const std::string& name)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // A space, byte 32, becomes %20: 32 >> 4 is 2 and 32 & 15 is 0.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace oru
