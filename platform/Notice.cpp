/*
 * Passes each message to a replaceable sink or, when none is set, to standard error, with one
 * mutex guarding both paths.
 */
#include "platform/Notice.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace oru {

namespace {
std::mutex GNoticeLock;
TNoticeSink GNoticeSink;
} // namespace

void Notice(const std::string& text)
{
    std::lock_guard lock(GNoticeLock);
    if (GNoticeSink) {
        // Runs under the lock, so a sink must not call Notice or SetNoticeSink itself.
        GNoticeSink(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

TNoticeSink SetNoticeSink(TNoticeSink sink)
{
    std::lock_guard lock(GNoticeLock);
    return std::exchange(GNoticeSink, std::move(sink));
}

} // namespace oru
