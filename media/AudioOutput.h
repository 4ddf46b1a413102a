#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace oru {

// Version of the audio output contract below; InitSound refuses an output that reports less.
constexpr double AudioApiVersion = 3.75;

// Tracker module formats, numbered as the sound engine has always known them.
enum class TModuleType { None = 0, Mod = 1, S3M = 2, XM = 3, IT = 4, Other = 5 };

using TSongHandle = uint32_t; // 0 = none
using TStreamHandle = uint32_t; // 0 = none

constexpr int StereoPan = -1; // pan value that keeps a stereo stream as it is

// The audio library as the sound engine uses it: sounds opened from a memory block either as a
// tracker module (song) or as a stream played on a free channel. The memory block must outlive the
// handle. Every call comes from the interface thread. Calls that report failure leave the reason in
// ErrorText. Close releases every handle; handles from before it are unknown afterwards.
class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;

    virtual double Version() = 0;
    virtual std::string ErrorText() = 0;
    // Chooses the output device and driver; windowHandle is the window the output belongs to, or
    // none (our outputs need no window).
    virtual bool Configure(void* windowHandle) = 0;
    // Starts mixing at the given rate with at most maxChannels voices at once.
    virtual bool Init(int mixRate, int maxChannels) = 0;
    virtual void Close() = 0;

    virtual TSongHandle LoadSong(const uint8_t* data, size_t size, bool loop) = 0;
    virtual TModuleType SongType(TSongHandle song) = 0;
    virtual void SetSongLooping(TSongHandle song, bool loop) = 0;
    virtual void SetSongVolume(TSongHandle song, int volume) = 0; // 0..255
    // 0 = mono, 1 = full stereo separation.
    virtual void SetSongPanSeparation(TSongHandle song, float separation) = 0;
    virtual bool PlaySong(TSongHandle song) = 0;
    virtual bool IsSongPlaying(TSongHandle song) = 0;
    virtual void StopSong(TSongHandle song) = 0;
    virtual void StopAllSongs() = 0;
    virtual void FreeSong(TSongHandle song) = 0;

    virtual TStreamHandle OpenStream(const uint8_t* data, size_t size, bool loop) = 0;
    // Returns the channel, negative on failure.
    virtual int PlayStream(TStreamHandle stream) = 0;
    virtual void SetStreamLoop(TStreamHandle stream, bool loop) = 0;
    virtual void StopStream(TStreamHandle stream) = 0;
    virtual void CloseStream(TStreamHandle stream) = 0;
    virtual void SetPan(int channel, int pan) = 0; // 0 left .. 255 right, or StereoPan
    virtual void SetChannelVolume(int channel, int volume) = 0; // 0..255
    virtual bool IsChannelPlaying(int channel) = 0;
};

// The output the sound engine uses: the SDL output unless a test installs another. Where the SDL output
// cannot be had (the sound module is missing), a silent one; InitSound then fails with the reason.
IAudioOutput& AudioOutput();
// Why AudioOutput() is the silent output: the sound module's error; empty while the SDL output is there.
std::string AudioOutputUnavailable();
// A new SDL output: linked into the program (OwnAudioOutputLinked.cpp), or for the client made by the
// sound module, which loads SDL and the decoders when the first sound is about to play
// (OwnAudioOutputModule.cpp). Null, with error set, when the module cannot be loaded.
std::unique_ptr<IAudioOutput> CreateOwnAudioOutput(std::string& error);
// Installs an output (not owned; nullptr restores the SDL output). Returns the previous one.
IAudioOutput* SetAudioOutput(IAudioOutput* output);
// Counts output restarts and swaps; a handle belongs to the generation it was made in.
uint64_t AudioGeneration();
void NextAudioGeneration();

} // namespace oru
