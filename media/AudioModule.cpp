// The sound module, libwimblo-audio.so: the SDL output with its decoders, for a program that loads them
// when it first needs them (OwnAudioOutputModule.cpp). The caller owns the output it returns.

#include "media/SdlAudioOutput.h"

extern "C" __attribute__((visibility("default"))) oru::IAudioOutput* oru_audio_module_create()
{
    return new oru::TSdlAudioOutput();
}
