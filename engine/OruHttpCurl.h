#pragma once

// libcurl's side of the HTTP transfers, for the engine's own implementation files only: no public
// header includes this one, so libcurl's header stays out of the windows.

#include "engine/CurlCalls.h"
#include "engine/OruGetHttpThread.h"

#include <memory>
#include <string>

namespace oru {

// libcurl's calls; only after InitCurl has succeeded.
const TCurlCalls& Curl();

// Owning holders of libcurl's handles: each frees its handle with libcurl's own call.
struct TCurlEasyFree {
    void operator()(CURL* http) const { Curl().EasyCleanup(http); }
};
struct TCurlMultiFree {
    void operator()(CURLM* multi) const { Curl().MultiCleanup(multi); }
};
struct TCurlSlistFree {
    void operator()(curl_slist* list) const { Curl().SlistFreeAll(list); }
};
struct TCurlMimeFree {
    void operator()(curl_mime* form) const { Curl().MimeFree(form); }
};
using TCurlEasy = std::unique_ptr<CURL, TCurlEasyFree>;
using TCurlMulti = std::unique_ptr<CURLM, TCurlMultiFree>;
using TCurlSlist = std::unique_ptr<curl_slist, TCurlSlistFree>;
using TCurlMime = std::unique_ptr<curl_mime, TCurlMimeFree>;

// Sets what every request of the client shares: protocols, redirects, time-outs, the size limit and the
// error buffer (of CURL_ERROR_SIZE bytes), which it empties.
void SetCommonOptions(CURL* http, char* errorBuffer);

// The message of a failed request: the size limit's text when the body was too large, else libcurl's
// message from the error buffer or for the code.
std::string CurlErrorText(CURLcode code, const char* errorBuffer, bool tooLarge);

} // namespace oru
