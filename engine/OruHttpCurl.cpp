#include "engine/OruHttpCurl.h"

#include "profile/IniFile.h"

#include <mutex>

namespace oru {

namespace {

constexpr const char* AllowedProtocols = "http,https";

std::string TooLargeText()
{
    return "Document larger than " + std::to_string(MaxHttpDocumentBytes >> 20) + " MiB";
}

} // namespace

void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetCommonOptions(CURL* http, char* errorBuffer)
{
    curl_easy_setopt(http, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
    curl_easy_setopt(http, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
    curl_easy_setopt(http, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(http, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(http, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(http, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(http, CURLOPT_CONNECTTIMEOUT_MS, HttpConnectTimeoutMs);
    curl_easy_setopt(http, CURLOPT_TIMEOUT_MS, HttpTotalTimeoutMs);
    curl_easy_setopt(http, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxHttpDocumentBytes));
    curl_easy_setopt(http, CURLOPT_ERRORBUFFER, errorBuffer);
    errorBuffer[0] = 0;
}

std::string CurlErrorText(CURLcode code, const char* errorBuffer, bool tooLarge)
{
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return TooLargeText();
    }
    if (errorBuffer[0] != 0) {
        return errorBuffer;
    }
    return curl_easy_strerror(code);
}

void ApplyProxySettings(CURL* http, const TProxySettings& proxy)
{
    // An empty no-proxy list keeps the environment's no_proxy from bypassing the chosen proxy.
    curl_easy_setopt(http, CURLOPT_NOPROXY, "");
    if (!proxy.UseProxy) {
        // Empty means no proxy at all, whatever the environment's http_proxy says.
        curl_easy_setopt(http, CURLOPT_PROXY, "");
        curl_easy_setopt(http, CURLOPT_PROXYPORT, 0L);
        curl_easy_setopt(http, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NONE));
        return;
    }
    curl_easy_setopt(http, CURLOPT_PROXY, proxy.Server.c_str());
    curl_easy_setopt(http, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(http, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
    const bool basicAuth = !Trim(proxy.Username).empty() && !Trim(proxy.Password).empty();
    if (basicAuth) {
        curl_easy_setopt(http, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        curl_easy_setopt(http, CURLOPT_PROXYUSERNAME, proxy.Username.c_str());
        curl_easy_setopt(http, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
    } else {
        // libcurl sends credentials whenever a proxy user name is set, so without basic
        // authentication the name stays off the request.
        curl_easy_setopt(http, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NONE));
    }
}

} // namespace oru
