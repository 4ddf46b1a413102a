#pragma once

// The libcurl calls the engine makes, as one table: linked into the program (oru-bot, the tests) or
// taken from the HTTP module (wimblo), which loads libcurl and its TLS libraries only when the first
// transfer starts. Only the engine's implementation files include this header.

#include <cstddef>
#include <string>

#include <curl/curl.h>

namespace oru {

struct TCurlCalls {
    // The table's size in bytes. The table only grows at its end; the program refuses a module whose
    // table is shorter than its own.
    size_t Size;
    decltype(&curl_global_init) GlobalInit;
    decltype(&curl_easy_init) EasyInit;
    decltype(&curl_easy_cleanup) EasyCleanup;
    decltype(&curl_easy_setopt) EasySetopt;
    decltype(&curl_easy_perform) EasyPerform;
    decltype(&curl_easy_strerror) EasyStrerror;
    decltype(&curl_multi_init) MultiInit;
    decltype(&curl_multi_cleanup) MultiCleanup;
    decltype(&curl_multi_add_handle) MultiAddHandle;
    decltype(&curl_multi_remove_handle) MultiRemoveHandle;
    decltype(&curl_multi_perform) MultiPerform;
    decltype(&curl_multi_info_read) MultiInfoRead;
    decltype(&curl_multi_poll) MultiPoll;
    decltype(&curl_multi_wakeup) MultiWakeup;
    decltype(&curl_slist_append) SlistAppend;
    decltype(&curl_slist_free_all) SlistFreeAll;
    decltype(&curl_mime_init) MimeInit;
    decltype(&curl_mime_free) MimeFree;
    decltype(&curl_mime_addpart) MimeAddpart;
    decltype(&curl_mime_name) MimeName;
    decltype(&curl_mime_data) MimeData;
    decltype(&curl_mime_filedata) MimeFiledata;
    decltype(&curl_mime_filename) MimeFilename;
    decltype(&curl_mime_type) MimeType;
};

// The program's table: libcurl's own functions where the program links libcurl (CurlCallsLinked.cpp),
// else the HTTP module's (CurlCallsModule.cpp). Null, with error set, when the module cannot be loaded.
// Called once, by InitCurl.
const TCurlCalls* OwnCurlCalls(std::string& error);

} // namespace oru
