// The HTTP module, libwimblo-http.so: libcurl's calls for a program that loads them when it first
// needs them (CurlCallsModule.cpp).

#include "engine/CurlCalls.h"

extern "C" __attribute__((visibility("default"))) const oru::TCurlCalls* oru_http_module_calls()
{
    std::string unused;
    return oru::OwnCurlCalls(unused);
}
