/*
 * Works out web addresses by cutting strings, without full URL parsing or any network access.
 * ServerWebSite takes the first non-empty source and falls back to WebSiteOf, where an empty
 * result means that no site is known; WebPageOf passes that emptiness on.
 */
#include "engine/WebSite.h"

#include "engine/Discovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace oru {

std::string WebSiteOf(const std::string& addressListUrl)
{
    const auto colon = addressListUrl.find("://");
    // Rejecting position 0 also guarantees that scheme[0] exists below.
    if (colon == std::string::npos || colon == 0)
        return {};
    std::string scheme = addressListUrl.substr(0, colon);
    const bool schemeOk = std::isalpha(static_cast<unsigned char>(scheme[0]))
        && std::all_of(scheme.begin(), scheme.end(),
            [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (!schemeOk)
        return {};
    std::transform(
        scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t start = colon + 3;
    // Without a path, query or fragment the search gives npos, which min turns into the end of the
    // string.
    const size_t end = std::min(addressListUrl.find_first_of("/?#", start), addressListUrl.size());
    std::string authority = addressListUrl.substr(start, end - start);
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    if (authority.empty() || authority.front() == ':')
        return {};
    return scheme + "://" + authority + "/";
}

std::string WebPageOf(const std::string& site, const std::string& page)
{
    if (site.empty())
        return {};
    return site.ends_with('/') ? site + page : site + "/" + page;
}

std::string ServerWebSite(const std::string& buildOverride)
{
    const char* overridden = std::getenv("ORU_WEB_SITE");
    if (overridden && *overridden)
        return overridden;
    if (!buildOverride.empty())
        return buildOverride;
    return WebSiteOf(AddressListUrl());
}

} // namespace oru
