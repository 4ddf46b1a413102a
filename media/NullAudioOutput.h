#pragma once

#include "media/AudioOutput.h"

#include <map>

namespace oru {

// An audio output that makes no sound and keeps time by oru::Clock(), so a test that installs a
// manual clock decides when sounds end. It plays one byte of data per millisecond. Data beginning
// "MOD:", "S3M:", "XM:" or "IT:" opens as a module of that type, any other non-empty data as a
// stream. It records what it was told, for tests to read back.
class TNullAudioOutput final : public IAudioOutput {
public:
    struct TVoice {
        TModuleType Type = TModuleType::None; // None for streams
        int64_t DurationMs = 0;
        bool Loop = false;
        bool Playing = false;
        int64_t StartMs = 0;
        int Volume = 255;
        int Pan = 128;
        float Separation = 1.0f;
        int Channel = -1;
        int Plays = 0;
    };

    void SetVersion(double version) { FVersion = version; }
    void SetFailInit(bool fail) { FFailInit = fail; }
    const TVoice* Song(TSongHandle song) const;
    const TVoice* Stream(TStreamHandle stream) const;
    const TVoice* Channel(int channel) const;
    // Calls that named a handle or channel this output does not know (for example one from before
    // the last Close).
    int UnknownHandleCalls() const { return FUnknown; }
    bool Started() const { return FStarted; }
    size_t OpenCount() const { return FSongs.size() + FStreams.size(); }

    double Version() override { return FVersion; }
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

private:
    TVoice* Find(std::map<uint32_t, TVoice>& voices, uint32_t handle);
    TVoice* FindChannel(int channel);
    bool Sounding(const TVoice& voice) const;

    double FVersion = AudioApiVersion;
    bool FFailInit = false;
    bool FStarted = false;
    std::string FError = "No errors";
    std::map<uint32_t, TVoice> FSongs;
    std::map<uint32_t, TVoice> FStreams;
    std::map<int, TStreamHandle> FChannels;
    uint32_t FNextHandle = 1;
    int FNextChannel = 0;
    int FMaxChannels = 0;
    int FUnknown = 0;
};

} // namespace oru
