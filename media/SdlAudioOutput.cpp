/*
 * Mixes songs and streams into one stereo float buffer on SDL's audio thread. Configure starts the
 * audio subsystem and Init opens the device; from then on SDL calls Callback, which passes its
 * buffer to Mix. Loading puts an idle voice in a map under a new handle, and playing rewinds it
 * and sets a flag that the next Mix sees. Maps and voices are shared with the audio thread, so
 * changes made while the device runs need TLock. Close ends the callback first and then frees the
 * voices.
 */
#include "media/SdlAudioOutput.h"

#include <SDL2/SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace oru {

struct TSdlAudioOutput::TSong {
    openmpt_module* Module = nullptr;
    TModuleType Type = TModuleType::Other;
    float Gain = 1.0f;
    // Mix clears this when the module delivers fewer frames than asked, so a finished song gives
    // up its voice slot.
    bool Playing = false;
};

// libsndfile keeps the address of this object as its callback argument, so a stream stays at one
// heap address from opening to closing.
struct TSdlAudioOutput::TStream {
    // Not owned: the caller's block must stay in place until the stream is closed.
    const uint8_t* Data = nullptr;
    sf_count_t Size = 0;
    sf_count_t Position = 0; // of the virtual file libsndfile reads
    SNDFILE* File = nullptr;
    SF_INFO Info {};
    SDL_AudioStream* Convert = nullptr;
    bool Loop = false;
    bool Playing = false;
    bool Drained = false; // all data decoded and handed to Convert
    float Gain = 1.0f;
    int Pan = StereoPan;
    int Channel = -1;
};

namespace {

sf_count_t VirtualLength(void* user)
{
    return static_cast<TSdlAudioOutput::TStream*>(user)->Size;
}

// Clamps the result to the memory block. With Size 1000, SEEK_END and offset -200 give 800, while
// SEEK_END and +50 stay at 1000.
sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user)
{
    auto* s = static_cast<TSdlAudioOutput::TStream*>(user);
    const sf_count_t base = whence == SEEK_CUR ? s->Position : whence == SEEK_END ? s->Size : 0;
    s->Position = std::clamp<sf_count_t>(base + offset, 0, s->Size);
    return s->Position;
}

// Copies what is left, at most count bytes: at Position 900 of 1000 a request for 256 returns 100,
// and at the end 0.
sf_count_t VirtualRead(void* buffer, sf_count_t count, void* user)
{
    auto* s = static_cast<TSdlAudioOutput::TStream*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(s->Size - s->Position, 0, count);
    std::memcpy(buffer, s->Data + s->Position, static_cast<size_t>(n));
    s->Position += n;
    return n;
}

sf_count_t VirtualWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t VirtualTell(void* user)
{
    return static_cast<TSdlAudioOutput::TStream*>(user)->Position;
}

float Gain(int volume)
{
    return static_cast<float>(std::clamp(volume, 0, 255)) / 255.0f;
}

// Frames per decoding step; with MaxStreamChannels it fixes the size of FDecoded at 1024 * 8 =
// 8192 floats.
constexpr int DecodeFrames = 1024;
constexpr int MaxStreamChannels = 8;

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) { }

// The ALSA library that SDL loads writes every failed probe of a device to standard error: eight lines
// on a machine without a sound card, on every start. Its messages are dropped; the fallback below says
// in one sentence what they mean. The library stays loaded, so SDL's own loading of it finds the
// handler in place.
void QuietAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
        void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa)
            return;
        if (auto* set = reinterpret_cast<int (*)(THandler)>(::dlsym(alsa, "snd_lib_error_set_handler")))
            set(&IgnoreAlsaMessage);
    });
}

// Switches SDL to its dummy driver, which consumes the mix silently at real-time pace, and says so once
// per run.
bool InitDummyDriver()
{
    // Override priority makes the hint win over an SDL_AUDIODRIVER environment variable.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    static std::once_flag once;
    std::call_once(once, [] { std::fputs("No sound device: playing silently\n", stderr); });
    return true;
}

} // namespace

// Holds the device lock, so the callback does not run while voice state changes.
class TSdlAudioOutput::TLock {
public:
    // A device of 0 locks nothing, so the setters can also be called before Init or after Close,
    // when the maps are empty.
    explicit TLock(uint32_t device)
        : FDevice(device)
    {
        if (FDevice)
            SDL_LockAudioDevice(FDevice);
    }
    ~TLock()
    {
        if (FDevice)
            SDL_UnlockAudioDevice(FDevice);
    }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    uint32_t FDevice;
};

TSdlAudioOutput::TSdlAudioOutput() = default;

TSdlAudioOutput::~TSdlAudioOutput()
{
    Close();
}

std::string TSdlAudioOutput::DriverName() const
{
    const char* name = FSubsystem ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

// Starts SDL audio once; Init calls it when the caller has not. If the normal driver does not
// start, the dummy driver is tried before an error is reported.
bool TSdlAudioOutput::Configure(void*)
{
    if (FSubsystem)
        return true;
    // SDL would take over SIGINT and SIGTERM for its event queue, which nobody reads here: the program
    // would no longer end on Ctrl+C or on the session's request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Must come before SDL_InitSubSystem, which may probe the ALSA devices.
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 && !InitDummyDriver()) {
        FError = SDL_GetError();
        return false;
    }
    FSubsystem = true;
    return true;
}

bool TSdlAudioOutput::Init(int mixRate, int maxChannels)
{
    if (!FSubsystem && !Configure(nullptr))
        return false;
    if (FDevice) {
        FError = "The output is already running.";
        return false;
    }
    SDL_AudioSpec want {};
    want.freq = mixRate;
    // Only the frequency may differ in the opened device; SDL converts the rest, so Mix can write
    // stereo floats whatever the hardware uses.
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &TSdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have {};
    FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!FDevice && DriverName() != "dummy") {
        // No usable device: mix into SDL's dummy driver, which keeps real time without sound.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        FSubsystem = InitDummyDriver();
        if (FSubsystem)
            FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (!FDevice) {
        FError = SDL_GetError();
        return false;
    }
    // The device may run at another rate than asked, and voices must be rendered at the real one.
    FRate = have.freq;
    FMaxChannels = maxChannels;
    FVoice.assign(static_cast<size_t>(have.samples) * 2, 0.0f);
    FDecoded.assign(static_cast<size_t>(DecodeFrames) * MaxStreamChannels, 0.0f);
    // A device opens paused; it is released only now that the rate and buffers used by Mix are
    // set.
    SDL_PauseAudioDevice(FDevice, 0);
    return true;
}

void TSdlAudioOutput::Close()
{
    // Closing the device ends the callback, so the voices below can be freed without the lock.
    if (FDevice)
        SDL_CloseAudioDevice(FDevice);
    FDevice = 0;
    for (auto& [handle, song] : FSongs)
        openmpt_module_destroy(song->Module);
    for (auto& [handle, stream] : FStreams) {
        sf_close(stream->File);
        SDL_FreeAudioStream(stream->Convert);
    }
    FSongs.clear();
    FStreams.clear();
    FChannels.clear();
    if (FSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FSubsystem = false;
    FRate = 0;
}

// SDL gives the length in bytes; a stereo float frame has 8, so 8192 bytes are 1024 frames.
void TSdlAudioOutput::Callback(void* self, uint8_t* out, int length)
{
    static_cast<TSdlAudioOutput*>(self)->Mix(
        reinterpret_cast<float*>(out), length / static_cast<int>(2 * sizeof(float)));
}

// Runs inside the callback, where SDL already holds the device lock. Each playing voice is
// rendered into FVoice and added to out, so the sum may pass 1.0 until the final clamp.
void TSdlAudioOutput::Mix(float* out, int frames)
{
    const size_t samples = static_cast<size_t>(frames) * 2;
    std::fill(out, out + samples, 0.0f);
    // Covers a callback longer than the size reported at opening, since the voices write up to
    // this many floats.
    if (FVoice.size() < samples)
        FVoice.resize(samples);
    for (auto& [handle, song] : FSongs) {
        if (!song->Playing)
            continue;
        const size_t got = openmpt_module_read_interleaved_float_stereo(
            song->Module, FRate, static_cast<size_t>(frames), FVoice.data());
        for (size_t i = 0; i < got * 2; ++i)
            out[i] += FVoice[i] * song->Gain;
        if (got < static_cast<size_t>(frames))
            song->Playing = false;
    }
    for (auto& [handle, stream] : FStreams) {
        if (stream->Playing)
            MixStream(*stream, out, frames);
    }
    for (size_t i = 0; i < samples; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Decodes until the converter holds enough output for this call, then takes that much and adds it
// with gain and pan. What was decoded beyond the need stays in Convert for the next call.
void TSdlAudioOutput::MixStream(TStream& s, float* out, int frames)
{
    const int wanted = frames * 2 * static_cast<int>(sizeof(float));
    bool restarted = false;
    while (!s.Drained && SDL_AudioStreamAvailable(s.Convert) < wanted) {
        const sf_count_t got = sf_readf_float(s.File, FDecoded.data(), DecodeFrames);
        if (got > 0) {
            restarted = false;
            SDL_AudioStreamPut(s.Convert, FDecoded.data(), static_cast<int>(got) * s.Info.channels * 4);
        } else if (s.Loop && !restarted) {
            sf_seek(s.File, 0, SEEK_SET);
            restarted = true; // a second empty read in a row means there is nothing to loop
        } else {
            // The converter can hold back input for resampling; flushing releases it so the tail
            // is heard.
            SDL_AudioStreamFlush(s.Convert);
            s.Drained = true;
        }
    }
    const int got = std::max(0, SDL_AudioStreamGet(s.Convert, FVoice.data(), wanted));
    float left = s.Gain;
    float right = s.Gain;
    if (s.Pan != StereoPan) {
        // Both sides stay near full in the middle and one fades toward an edge: pan 64 gives left
        // 1.0 and right about 0.5, pan 255 gives left 0 and right 1.0.
        left *= std::min(1.0f, static_cast<float>(255 - s.Pan) / 127.5f);
        right *= std::min(1.0f, static_cast<float>(s.Pan) / 127.5f);
    }
    const size_t n = static_cast<size_t>(got) / sizeof(float);
    for (size_t i = 0; i + 1 < n; i += 2) {
        out[i] += FVoice[i] * left;
        out[i + 1] += FVoice[i + 1] * right;
    }
    // Drained alone is not the end, because the converter may still hold sound; the stream stops
    // when that runs short too.
    if (got < wanted && s.Drained)
        s.Playing = false;
}

// Songs and streams count together against FMaxChannels. PlaySong and PlayStream call it under the
// lock, since the callback clears the flags.
int TSdlAudioOutput::PlayingVoices() const
{
    int playing = 0;
    for (const auto& [handle, song] : FSongs)
        playing += song->Playing ? 1 : 0;
    for (const auto& [handle, stream] : FStreams)
        playing += stream->Playing ? 1 : 0;
    return playing;
}

TSdlAudioOutput::TSong* TSdlAudioOutput::FindSong(TSongHandle song)
{
    const auto it = FSongs.find(song);
    return it == FSongs.end() ? nullptr : it->second.get();
}

// Goes from channel to stream handle to stream; a channel replaced by a later PlayStream is no
// longer in FChannels and gives null.
TSdlAudioOutput::TStream* TSdlAudioOutput::FindChannel(int channel)
{
    const auto it = FChannels.find(channel);
    if (it == FChannels.end())
        return nullptr;
    const auto stream = FStreams.find(it->second);
    return stream == FStreams.end() ? nullptr : stream->second.get();
}

// Parses outside the lock so the callback is not held up, and locks only to add the finished song.
// Returns 0 on failure; handles count up from 1 and share their counter with streams.
TSongHandle TSdlAudioOutput::LoadSong(const uint8_t* data, size_t size, bool loop)
{
    if (!FDevice) {
        FError = "The audio output is not started.";
        return 0;
    }
    int error = 0;
    const char* message = nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
        openmpt_error_func_ignore, nullptr, &error, &message, nullptr);
    if (!module) {
        FError = message ? message : "Unknown file format";
        openmpt_free_string(message);
        return 0;
    }
    openmpt_free_string(message);
    auto song = std::make_unique<TSong>();
    song->Module = module;
    openmpt_module_set_repeat_count(module, loop ? -1 : 0);
    const char* type = openmpt_module_get_metadata(module, "type");
    const std::string name = type ? type : "";
    openmpt_free_string(type);
    song->Type = name == "mod" ? TModuleType::Mod
        : name == "s3m"        ? TModuleType::S3M
        : name == "xm"         ? TModuleType::XM
        : name == "it"         ? TModuleType::IT
                               : TModuleType::Other;
    TLock lock(FDevice);
    FSongs[FNextHandle] = std::move(song);
    return FNextHandle++;
}

TModuleType TSdlAudioOutput::SongType(TSongHandle song)
{
    const TSong* s = FindSong(song);
    return s ? s->Type : TModuleType::None;
}

void TSdlAudioOutput::SetSongLooping(TSongHandle song, bool loop)
{
    TLock lock(FDevice);
    if (TSong* s = FindSong(song))
        openmpt_module_set_repeat_count(s->Module, loop ? -1 : 0);
}

void TSdlAudioOutput::SetSongVolume(TSongHandle song, int volume)
{
    TLock lock(FDevice);
    if (TSong* s = FindSong(song))
        s->Gain = Gain(volume);
}

// Takes 0 to 1 and hands libopenmpt a whole percentage: 0.15 becomes 15.
void TSdlAudioOutput::SetSongPanSeparation(TSongHandle song, float separation)
{
    TLock lock(FDevice);
    if (TSong* s = FindSong(song)) {
        openmpt_module_set_render_param(s->Module, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT,
            static_cast<int32_t>(std::lround(std::clamp(separation, 0.0f, 1.0f) * 100.0f)));
    }
}

// Starts from the beginning, also when the song is already playing; such a restart needs no new
// voice slot and skips the limit.
bool TSdlAudioOutput::PlaySong(TSongHandle song)
{
    TLock lock(FDevice);
    TSong* s = FindSong(song);
    if (!s) {
        FError = "An invalid parameter was passed to this function";
        return false;
    }
    if (!s->Playing && PlayingVoices() >= FMaxChannels) {
        FError = "Failed to allocate a new channel";
        return false;
    }
    openmpt_module_set_position_seconds(s->Module, 0.0);
    s->Playing = true;
    return true;
}

bool TSdlAudioOutput::IsSongPlaying(TSongHandle song)
{
    TLock lock(FDevice);
    const TSong* s = FindSong(song);
    return s && s->Playing;
}

void TSdlAudioOutput::StopSong(TSongHandle song)
{
    TLock lock(FDevice);
    if (TSong* s = FindSong(song))
        s->Playing = false;
}

void TSdlAudioOutput::StopAllSongs()
{
    TLock lock(FDevice);
    for (auto& [handle, song] : FSongs)
        song->Playing = false;
}

void TSdlAudioOutput::FreeSong(TSongHandle song)
{
    TLock lock(FDevice);
    const auto it = FSongs.find(song);
    if (it == FSongs.end())
        return;
    openmpt_module_destroy(it->second->Module);
    FSongs.erase(it);
}

// Opens the block for decoding on the fly. Failures after sf_open_virtual have to close the file
// by hand, since TStream has no destructor that does.
TStreamHandle TSdlAudioOutput::OpenStream(const uint8_t* data, size_t size, bool loop)
{
    if (!FDevice) {
        FError = "The audio output is not started.";
        return 0;
    }
    auto stream = std::make_unique<TStream>();
    stream->Data = data;
    stream->Size = static_cast<sf_count_t>(size);
    stream->Loop = loop;
    // Data and Size are set by now because libsndfile calls these functions while opening.
    SF_VIRTUAL_IO io { VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell };
    stream->File = sf_open_virtual(&io, SFM_READ, &stream->Info, stream.get());
    if (!stream->File) {
        FError = sf_strerror(nullptr);
        return 0;
    }
    // FDecoded has room for MaxStreamChannels per frame; more would write past it.
    if (stream->Info.channels < 1 || stream->Info.channels > MaxStreamChannels
        || stream->Info.samplerate <= 0) {
        sf_close(stream->File);
        FError = "Unsupported channel count or sample rate";
        return 0;
    }
    stream->Convert = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(stream->Info.channels),
        stream->Info.samplerate, AUDIO_F32SYS, 2, FRate);
    if (!stream->Convert) {
        sf_close(stream->File);
        FError = SDL_GetError();
        return 0;
    }
    TLock lock(FDevice);
    FStreams[FNextHandle] = std::move(stream);
    return FNextHandle++;
}

// Rewinds the stream and starts it under a fresh channel number, or returns -1. With FMaxChannels
// 128 a 129th voice is refused, but a stream already playing may restart.
int TSdlAudioOutput::PlayStream(TStreamHandle stream)
{
    TLock lock(FDevice);
    const auto it = FStreams.find(stream);
    if (it == FStreams.end()) {
        FError = "An invalid parameter was passed to this function";
        return -1;
    }
    TStream& s = *it->second;
    if (!s.Playing && PlayingVoices() >= FMaxChannels) {
        FError = "Failed to allocate a new channel";
        return -1;
    }
    sf_seek(s.File, 0, SEEK_SET);
    // Drops converted sound left from the previous run, which would otherwise be heard first.
    SDL_AudioStreamClear(s.Convert);
    s.Drained = false;
    s.Playing = true;
    // Pan and volume belong to one start, so callers set them again after this returns.
    s.Pan = StereoPan;
    s.Gain = 1.0f;
    // The old number stops working, so a caller still holding it cannot alter the new run.
    if (s.Channel >= 0)
        FChannels.erase(s.Channel);
    s.Channel = FNextChannel++;
    FChannels[s.Channel] = stream;
    return s.Channel;
}

// Takes effect when the decoder next reaches the end; a stream already Drained plays out and
// stops.
void TSdlAudioOutput::SetStreamLoop(TStreamHandle stream, bool loop)
{
    TLock lock(FDevice);
    const auto it = FStreams.find(stream);
    if (it != FStreams.end())
        it->second->Loop = loop;
}

void TSdlAudioOutput::StopStream(TStreamHandle stream)
{
    TLock lock(FDevice);
    const auto it = FStreams.find(stream);
    if (it != FStreams.end())
        it->second->Playing = false;
}

void TSdlAudioOutput::CloseStream(TStreamHandle stream)
{
    TLock lock(FDevice);
    const auto it = FStreams.find(stream);
    if (it == FStreams.end())
        return;
    // For a stream that was not played this is -1, which is not in the map, as channels count from
    // 0.
    FChannels.erase(it->second->Channel);
    sf_close(it->second->File);
    SDL_FreeAudioStream(it->second->Convert);
    FStreams.erase(it);
}

// StereoPan is let through before clamping because it turns panning off instead of naming a
// position.
void TSdlAudioOutput::SetPan(int channel, int pan)
{
    TLock lock(FDevice);
    if (TStream* s = FindChannel(channel))
        s->Pan = pan == StereoPan ? StereoPan : std::clamp(pan, 0, 255);
}

void TSdlAudioOutput::SetChannelVolume(int channel, int volume)
{
    TLock lock(FDevice);
    if (TStream* s = FindChannel(channel))
        s->Gain = Gain(volume);
}

bool TSdlAudioOutput::IsChannelPlaying(int channel)
{
    TLock lock(FDevice);
    const TStream* s = FindChannel(channel);
    return s && s->Playing;
}

} // namespace oru
