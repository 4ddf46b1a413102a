/*
 * Provides the call table from the libcurl functions linked into the program. The table is static,
 * so the returned pointer stays valid after the call.
 */
#include "engine/CurlCalls.h"

namespace oru {

const TCurlCalls* OwnCurlCalls(std::string&)
{
    // The initialisers are positional and must keep the order of the struct's fields.
    static const TCurlCalls calls { sizeof(TCurlCalls), &curl_global_init, &curl_easy_init,
        &curl_easy_cleanup, &curl_easy_setopt, &curl_easy_perform, &curl_easy_strerror, &curl_multi_init,
        &curl_multi_cleanup, &curl_multi_add_handle, &curl_multi_remove_handle, &curl_multi_perform,
        &curl_multi_info_read, &curl_multi_poll, &curl_multi_wakeup, &curl_slist_append, &curl_slist_free_all,
        &curl_mime_init, &curl_mime_free, &curl_mime_addpart, &curl_mime_name, &curl_mime_data,
        &curl_mime_filedata, &curl_mime_filename, &curl_mime_type };
    return &calls;
}

} // namespace oru
