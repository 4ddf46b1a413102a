/*
 * Loads libcurl once for the process and gives an easy handle the options that the engine's
 * transfers share. InitCurl must succeed first, because the functions that set options go through
 * the call table it publishes in GCurl. A caller then prepares its handle with SetCommonOptions
 * and ApplyProxySettings, performs the transfer and turns a failing code into text with
 * CurlErrorText, passing the buffer it registered.
 */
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

namespace {
const TCurlCalls* GCurl = nullptr;
} // namespace

// The static failure text outlives the first call, so later callers get the same message although
// the lambda does not run again; on success error stays untouched.
bool InitCurl(std::string& error)
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        const TCurlCalls* calls = OwnCurlCalls(failure);
        if (!calls)
            return;
        if (const CURLcode code = calls->GlobalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
            failure = std::string("Cannot start libcurl: ") + calls->EasyStrerror(code);
            return;
        }
        // Set last, so that a failed GlobalInit leaves the pointer null and InitCurl answers
        // false.
        GCurl = calls;
    });
    if (!GCurl)
        error = failure;
    return GCurl != nullptr;
}

const TCurlCalls& Curl()
{
    return *GCurl;
}

void SetCommonOptions(CURL* http, char* errorBuffer)
{
    Curl().EasySetopt(http, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
    Curl().EasySetopt(http, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
    Curl().EasySetopt(http, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().EasySetopt(http, CURLOPT_MAXREDIRS, 10L);
    // A status of 400 or above fails the transfer instead of handing over the server's error page
    // as the body.
    Curl().EasySetopt(http, CURLOPT_FAILONERROR, 1L);
    Curl().EasySetopt(http, CURLOPT_NOSIGNAL, 1L);
    Curl().EasySetopt(http, CURLOPT_CONNECTTIMEOUT_MS, HttpConnectTimeoutMs);
    Curl().EasySetopt(http, CURLOPT_TIMEOUT_MS, HttpTotalTimeoutMs);
    Curl().EasySetopt(http, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxHttpDocumentBytes));
    Curl().EasySetopt(http, CURLOPT_ERRORBUFFER, errorBuffer);
    errorBuffer[0] = 0;
}

std::string CurlErrorText(CURLcode code, const char* errorBuffer, bool tooLarge)
{
    // A body refused by a write callback ends with libcurl's general write error, so the caller's
    // flag has to say that size was the cause; the limit of 16 << 20 bytes reads "16 MiB".
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return TooLargeText();
    }
    if (errorBuffer[0] != 0) {
        return errorBuffer;
    }
    return Curl().EasyStrerror(code);
}

void ApplyProxySettings(CURL* http, const TProxySettings& proxy)
{
    // An empty no-proxy list keeps the environment's no_proxy from bypassing the chosen proxy.
    Curl().EasySetopt(http, CURLOPT_NOPROXY, "");
    if (!proxy.UseProxy) {
        // Empty means no proxy at all, whatever the environment's http_proxy says.
        Curl().EasySetopt(http, CURLOPT_PROXY, "");
        Curl().EasySetopt(http, CURLOPT_PROXYPORT, 0L);
        Curl().EasySetopt(http, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NONE));
        return;
    }
    Curl().EasySetopt(http, CURLOPT_PROXY, proxy.Server.c_str());
    Curl().EasySetopt(http, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    Curl().EasySetopt(http, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
    // Trim serves the test only: both values are sent untrimmed, and a blank name or password
    // turns authentication off.
    const bool basicAuth = !Trim(proxy.Username).empty() && !Trim(proxy.Password).empty();
    if (basicAuth) {
        Curl().EasySetopt(http, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        Curl().EasySetopt(http, CURLOPT_PROXYUSERNAME, proxy.Username.c_str());
        Curl().EasySetopt(http, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
    } else {
        // libcurl sends credentials whenever a proxy user name is set, so without basic
        // authentication the name stays off the request.
        Curl().EasySetopt(http, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NONE));
    }
}

} // namespace oru
