/*
 * Gets the audio output from a shared library at run time; without its entry point the result is
 * null.
 */
#include "media/AudioOutput.h"

#include "base/OwnModule.h"

namespace oru {

std::unique_ptr<IAudioOutput> CreateOwnAudioOutput(std::string& error)
{
    using TEntry = IAudioOutput* (*)();
    auto* entry
        = reinterpret_cast<TEntry>(LoadOwnModule("libwimblo-audio.so", "oru_audio_module_create", error));
    return std::unique_ptr<IAudioOutput>(entry ? entry() : nullptr);
}

} // namespace oru
