/*
 * Provides the call table from the HTTP module, which is loaded at this call.
 */
#include "engine/CurlCalls.h"

#include "base/OwnModule.h"

namespace oru {

const TCurlCalls* OwnCurlCalls(std::string& error)
{
    using TEntry = const TCurlCalls* (*)();
    auto* entry
        = reinterpret_cast<TEntry>(LoadOwnModule("libwimblo-http.so", "oru_http_module_calls", error));
    if (!entry)
        return nullptr;
    const TCurlCalls* calls = entry();
    // A longer table passes; in a shorter one the last fields would be read past its end.
    if (!calls || calls->Size < sizeof(TCurlCalls)) {
        error = "The module libwimblo-http.so is older than the program";
        return nullptr;
    }
    return calls;
}

} // namespace oru
