/*
 * Makes the SDL output directly and leaves the error text untouched.
 */
#include "media/SdlAudioOutput.h"

namespace oru {

std::unique_ptr<IAudioOutput> CreateOwnAudioOutput(std::string&)
{
    return std::make_unique<TSdlAudioOutput>();
}

} // namespace oru
