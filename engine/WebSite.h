#pragma once

#include <string>

namespace oru {

// The web site of the server whose address list is at addressListUrl: the list's scheme, host and port
// with the path "/" (user name and password dropped); empty when the address has no scheme or host.
std::string WebSiteOf(const std::string& addressListUrl);

// The address of a page on a web site: site with the page's path added after a slash.
std::string WebPageOf(const std::string& site, const std::string& page);

// The web site the client links to: the environment variable ORU_WEB_SITE when set and not empty, else
// buildOverride when not empty, else the site of AddressListUrl().
std::string ServerWebSite(const std::string& buildOverride);

} // namespace oru
