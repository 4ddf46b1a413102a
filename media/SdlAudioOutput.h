#pragma once

#include "media/AudioOutput.h"

#include <map>
#include <memory>
#include <vector>

typedef struct openmpt_module openmpt_module;
typedef struct sf_private_tag SNDFILE;
typedef struct _SDL_AudioStream SDL_AudioStream;

namespace oru {

// The real audio output: one SDL audio device whose callback mixes every playing voice. Modules are
// rendered on the fly by libopenmpt, other data (MP3, OGG, WAV, FLAC) is decoded on the fly from its
// memory block by libsndfile and converted to the device rate by an SDL audio stream, so nothing is
// decoded whole in advance. Without a usable sound device it falls back to SDL's dummy driver, which
// consumes the mix silently at real-time pace. Voice state shared with the callback is guarded by
// the device lock.
class TSdlAudioOutput final : public IAudioOutput {
public:
    TSdlAudioOutput();
    ~TSdlAudioOutput() override;

    // The SDL driver in use ("dummy" after the fallback) and the device rate; empty and 0 when closed.
    std::string DriverName() const;
    int DeviceRate() const { return FRate; }

    double Version() override { return AudioApiVersion; }
    std::string ErrorText() override { return FError; }
    bool Configure(void* windowHandle) override;
    bool Init(int mixRate, int maxChannels) override;
    void Close() override;

    TSongHandle LoadSong(const uint8_t* data, size_t size, bool loop) override;
    TModuleType SongType(TSongHandle song) override;
    void SetSongLooping(TSongHandle song, bool loop) override;
    void SetSongVolume(TSongHandle song, int volume) override;
    void SetSongPanSeparation(TSongHandle song, float separation) override;
    bool PlaySong(TSongHandle song) override;
    bool IsSongPlaying(TSongHandle song) override;
    void StopSong(TSongHandle song) override;
    void StopAllSongs() override;
    void FreeSong(TSongHandle song) override;

    TStreamHandle OpenStream(const uint8_t* data, size_t size, bool loop) override;
    int PlayStream(TStreamHandle stream) override;
    void SetStreamLoop(TStreamHandle stream, bool loop) override;
    void StopStream(TStreamHandle stream) override;
    void CloseStream(TStreamHandle stream) override;
    void SetPan(int channel, int pan) override;
    void SetChannelVolume(int channel, int volume) override;
    bool IsChannelPlaying(int channel) override;

    struct TSong;
    struct TStream;

private:
    class TLock;
    static void Callback(void* self, uint8_t* out, int length);
    void Mix(float* out, int frames);
    void MixStream(TStream& stream, float* out, int frames);
    TSong* FindSong(TSongHandle song);
    TStream* FindChannel(int channel);
    int PlayingVoices() const;

    uint32_t FDevice = 0;
    bool FSubsystem = false;
    int FRate = 0;
    int FMaxChannels = 0;
    std::string FError = "No errors";
    std::map<TSongHandle, std::unique_ptr<TSong>> FSongs;
    std::map<TStreamHandle, std::unique_ptr<TStream>> FStreams;
    std::map<int, TStreamHandle> FChannels;
    uint32_t FNextHandle = 1;
    int FNextChannel = 0;
    std::vector<float> FVoice;
    std::vector<float> FDecoded;
};

} // namespace oru
