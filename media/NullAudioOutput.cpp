/*
 * Imitates an audio library with bookkeeping alone: songs and streams are voices in maps, and a
 * channel is a number that leads to a stream. Nothing runs in the background. Playing a voice
 * stores its start time, and whether it still sounds is worked out from the clock when someone
 * asks. Init must succeed before anything can be loaded, and Close empties the maps.
 */
#include "media/NullAudioOutput.h"

#include "base/Clock.h"

#include <cstring>

namespace oru {

namespace {
TModuleType ModulePrefix(const uint8_t* data, size_t size)
{
    static const std::pair<const char*, TModuleType> prefixes[] = {
        { "MOD:", TModuleType::Mod },
        { "S3M:", TModuleType::S3M },
        { "XM:", TModuleType::XM },
        { "IT:", TModuleType::IT },
    };
    for (const auto& [prefix, type] : prefixes) {
        // The length is checked first, so data shorter than a prefix is not read past its end.
        const size_t n = std::strlen(prefix);
        if (size >= n && std::memcmp(data, prefix, n) == 0)
            return type;
    }
    return TModuleType::None;
}
} // namespace

// The const lookups are for inspection and leave the unknown-call counter alone, unlike Find and
// FindChannel.
const TNullAudioOutput::TVoice* TNullAudioOutput::Song(TSongHandle song) const
{
    const auto it = FSongs.find(song);
    return it == FSongs.end() ? nullptr : &it->second;
}

const TNullAudioOutput::TVoice* TNullAudioOutput::Stream(TStreamHandle stream) const
{
    const auto it = FStreams.find(stream);
    return it == FStreams.end() ? nullptr : &it->second;
}

const TNullAudioOutput::TVoice* TNullAudioOutput::Channel(int channel) const
{
    const auto it = FChannels.find(channel);
    return it == FChannels.end() ? nullptr : Stream(it->second);
}

TNullAudioOutput::TVoice* TNullAudioOutput::Find(std::map<uint32_t, TVoice>& voices, uint32_t handle)
{
    const auto it = voices.find(handle);
    if (it == voices.end()) {
        ++FUnknown;
        return nullptr;
    }
    return &it->second;
}

// Adds one to the counter whether the channel or its stream is missing, since Find does the
// counting in the second case.
TNullAudioOutput::TVoice* TNullAudioOutput::FindChannel(int channel)
{
    const auto it = FChannels.find(channel);
    if (it == FChannels.end()) {
        ++FUnknown;
        return nullptr;
    }
    return Find(FStreams, it->second);
}

// Playing stays true after a voice runs out, so it means "started and not stopped". With a
// duration of 1500 and a start at 10000, the voice sounds up to 11499 and is over at 11500. A
// looping voice ignores the time.
bool TNullAudioOutput::Sounding(const TVoice& voice) const
{
    return voice.Playing && (voice.Loop || Clock().MonotonicMs() - voice.StartMs < voice.DurationMs);
}

bool TNullAudioOutput::Configure(void*)
{
    return true;
}

bool TNullAudioOutput::Init(int, int maxChannels)
{
    if (FFailInit) {
        FError = "Error initializing output device.";
        return false;
    }
    FMaxChannels = maxChannels;
    FStarted = true;
    return true;
}

// The handle and channel counters are not reset, so old numbers do not come to mean new voices.
void TNullAudioOutput::Close()
{
    FSongs.clear();
    FStreams.clear();
    FChannels.clear();
    FStarted = false;
}

TSongHandle TNullAudioOutput::LoadSong(const uint8_t* data, size_t size, bool loop)
{
    // Before a successful Init the data is not looked at; the error text then depends on FStarted.
    const TModuleType type = FStarted ? ModulePrefix(data, size) : TModuleType::None;
    if (type == TModuleType::None) {
        FError = FStarted ? "Unknown file format" : "This command failed because the output was not started";
        return 0;
    }
    TVoice voice;
    voice.Type = type;
    voice.DurationMs = static_cast<int64_t>(size);
    voice.Loop = loop;
    // Songs and streams draw from one counter, so a handle passed to the wrong kind of call is
    // unknown there instead of hitting another voice. Counting starts at 1 because 0 means
    // failure.
    FSongs[FNextHandle] = voice;
    return FNextHandle++;
}

TModuleType TNullAudioOutput::SongType(TSongHandle song)
{
    const TVoice* voice = Find(FSongs, song);
    return voice ? voice->Type : TModuleType::None;
}

void TNullAudioOutput::SetSongLooping(TSongHandle song, bool loop)
{
    if (TVoice* voice = Find(FSongs, song))
        voice->Loop = loop;
}

void TNullAudioOutput::SetSongVolume(TSongHandle song, int volume)
{
    if (TVoice* voice = Find(FSongs, song))
        voice->Volume = volume;
}

void TNullAudioOutput::SetSongPanSeparation(TSongHandle song, float separation)
{
    if (TVoice* voice = Find(FSongs, song))
        voice->Separation = separation;
}

// Playing a song again restarts its time from now. Songs take no channel and do not count toward
// the channel limit.
bool TNullAudioOutput::PlaySong(TSongHandle song)
{
    TVoice* voice = Find(FSongs, song);
    if (!voice)
        return false;
    voice->Playing = true;
    voice->StartMs = Clock().MonotonicMs();
    ++voice->Plays;
    return true;
}

bool TNullAudioOutput::IsSongPlaying(TSongHandle song)
{
    const TVoice* voice = Find(FSongs, song);
    return voice && Sounding(*voice);
}

void TNullAudioOutput::StopSong(TSongHandle song)
{
    if (TVoice* voice = Find(FSongs, song))
        voice->Playing = false;
}

void TNullAudioOutput::StopAllSongs()
{
    for (auto& [handle, voice] : FSongs)
        voice.Playing = false;
}

void TNullAudioOutput::FreeSong(TSongHandle song)
{
    // The lookup is there to count an unknown handle; erase alone would ignore it silently.
    if (Find(FSongs, song))
        FSongs.erase(song);
}

// The content is not examined, so data with a module prefix opens as a stream too.
TStreamHandle TNullAudioOutput::OpenStream(const uint8_t*, size_t size, bool loop)
{
    if (!FStarted || size == 0) {
        FError = FStarted ? "Unknown file format" : "This command failed because the output was not started";
        return 0;
    }
    TVoice voice;
    voice.DurationMs = static_cast<int64_t>(size);
    voice.Loop = loop;
    FStreams[FNextHandle] = voice;
    return FNextHandle++;
}

int TNullAudioOutput::PlayStream(TStreamHandle stream)
{
    TVoice* voice = Find(FStreams, stream);
    if (!voice) {
        FError = "An invalid parameter was passed to this function";
        return -1;
    }
    // Counts streams that still sound, not map entries, so one that has run out or been stopped
    // frees its place while keeping its channel number. Each entry's stream exists, because
    // CloseStream removes both together.
    int playing = 0;
    for (const auto& [channel, handle] : FChannels)
        playing += Sounding(FStreams[handle]) ? 1 : 0;
    if (playing >= FMaxChannels) {
        FError = "Failed to allocate a new channel";
        return -1;
    }
    // A stream holds one channel at a time: playing it again gives it a new number and makes the
    // old one unknown.
    if (voice->Channel >= 0)
        FChannels.erase(voice->Channel);
    voice->Channel = FNextChannel++;
    voice->Playing = true;
    voice->StartMs = Clock().MonotonicMs();
    ++voice->Plays;
    FChannels[voice->Channel] = stream;
    return voice->Channel;
}

void TNullAudioOutput::SetStreamLoop(TStreamHandle stream, bool loop)
{
    if (TVoice* voice = Find(FStreams, stream))
        voice->Loop = loop;
}

// The channel entry stays, so pan and volume can still be set on a stopped stream.
void TNullAudioOutput::StopStream(TStreamHandle stream)
{
    if (TVoice* voice = Find(FStreams, stream))
        voice->Playing = false;
}

void TNullAudioOutput::CloseStream(TStreamHandle stream)
{
    if (TVoice* voice = Find(FStreams, stream)) {
        // The channel goes first, because voice points into the entry that the next line destroys.
        // A stream that was never played has channel -1, which matches nothing.
        FChannels.erase(voice->Channel);
        FStreams.erase(stream);
    }
}

// The value is kept in the stream's voice, so it carries over when the stream is played again on
// another channel.
void TNullAudioOutput::SetPan(int channel, int pan)
{
    if (TVoice* voice = FindChannel(channel))
        voice->Pan = pan;
}

void TNullAudioOutput::SetChannelVolume(int channel, int volume)
{
    if (TVoice* voice = FindChannel(channel))
        voice->Volume = volume;
}

bool TNullAudioOutput::IsChannelPlaying(int channel)
{
    const TVoice* voice = FindChannel(channel);
    return voice && Sounding(*voice);
}

} // namespace oru
