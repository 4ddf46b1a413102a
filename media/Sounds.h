#pragma once

#include "media/AudioOutput.h"
#include "media/ZPackage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oru {

// Which group volume scales a sound, and whether it is freed when idle (music only).
enum class SoundKind : uint8_t { None = 0, Sfx = 1, Music = 2 };

// Starts the audio output (does nothing when it runs and force is false). Throws std::runtime_error
// with "API version 3.75 is newer than DLL version X.XXVersion mismatch", or the output's error text
// followed by "Initialization" or "FSOUND_Init".
void InitSound(void* windowHandle, bool force);
// Closes the output and starts it again; sounds loaded earlier reopen from their data when next used.
void ReinitSound(void* windowHandle);
// Stops every song and closes the output, when it runs.
void ShutdownSound();
bool SoundInitialized();

// Rounds to the nearest integer, halves to even.
int RoundVolume(double value);

// One sound: an entry's bytes in memory, opened by the audio output as a song or as a stream.
class TSound {
public:
    TSound() = default;
    ~TSound();
    TSound(const TSound&) = delete;
    TSound& operator=(const TSound&) = delete;

    // Takes the bytes and opens them; throws the output's text followed by "Load error".
    void LoadFromStream(std::vector<uint8_t> data);
    // Starts playing unless already playing; volume -1 means the Volume field.
    void Play(bool loop, int volume);
    void Stop();
    bool IsPlaying();
    void SetVolume(int volume);
    void SetVolumeScale(float scale);
    void SetLoop(bool loop);
    void SetPending(bool loop, int volume);
    void PlayPending();

    std::string Name;
    SoundKind Kind = SoundKind::None;

    TSongHandle Song() const { return FSong; }
    TStreamHandle Stream() const { return FStream; }
    int Channel() const { return FChannel; }
    int Volume() const { return FVolume; }
    float VolumeScale() const { return FVolumeScale; }
    bool Loop() const { return FLoop; }
    size_t DataSize() const { return FData.size(); }

private:
    void Open();
    void Release();
    // Drops handles made before the output last restarted (they must never reach it again) and
    // reopens the data.
    bool Current();
    void ApplyVolume(int volume);

    TSongHandle FSong = 0;
    TStreamHandle FStream = 0;
    int FChannel = -1;
    int FVolume = 255;
    float FVolumeScale = 1.0f;
    bool FLoop = false;
    int FPendingVolume = -1;
    std::vector<uint8_t> FData;
    uint64_t FGeneration = 0;
};

// The sound engine: packages, the cache of loaded sounds, the queue of effects played one after
// another, and the music playlist. Interface thread only.
class TSounds {
public:
    TSounds() = default;
    ~TSounds();
    TSounds(const TSounds&) = delete;
    TSounds& operator=(const TSounds&) = delete;

    // Returns the package already added under exactly this file name, or loads and appends it.
    // A bare file name that is not in the working folder is also looked up among the application's
    // own files (ApplicationFile: beside the program, or in its installed data folder). Throws when the
    // package cannot be loaded (it is then not added).
    TZPackage* AddPackage(const std::string& fileName, bool onDemand);
    // Adds every file under folder and its subfolders matching mask (for example "*.dat"), files of
    // a folder in name order before its subfolders; records each file name in the music pack names.
    void AddPackagesFromFolder(const std::string& folder, const std::string& mask, bool onDemand);
    TZPackage* FindPackage(const std::string& fileName) const;
    int MusicPackCount() const { return static_cast<int>(FMusicPackNames.size()); }
    std::string GetMusicPackName(int index) const { return FMusicPackNames.at(static_cast<size_t>(index)); }
    int PackageCount() const { return static_cast<int>(FPackages.size()); }
    TZPackage* Package(int index) const { return FPackages.at(static_cast<size_t>(index)).get(); }

    TSound* FindSound(const std::string& name) const;
    TSound* LoadSound(const std::string& name);
    TSound* PlaySound(const std::string& name, SoundKind kind, bool loop = false, int volume = -1);
    TSound* QueueSound(const std::string& name, SoundKind kind, bool loop = false, int volume = -1);
    TSound* StopSound(const std::string& name);
    bool IsSoundPlaying(const std::string& name) const;
    void StopAll();

    void ClearPlaylist();
    void AddToPlaylist(const std::string& name);
    void StartPlaylist();
    void StopPlaylist();
    bool IsMusicPlaying() const;
    void SetMusicVolume(float volume);
    void SetSfxVolume(float volume);
    // Called on every tick of the interface timer: advances the queue and the playlist.
    void Tick();

    float MusicVolume() const { return FMusicVolume; }
    float SfxVolume() const { return FSfxVolume; }
    TSound* CurrentMusic() const { return FCurrentMusic; }
    int PlaylistIndex() const { return FPlaylistIndex; }
    bool PlaylistStopped() const { return FPlaylistStopped; }
    const std::vector<std::string>& Playlist() const { return FPlaylist; }
    size_t LoadedCount() const { return FLoaded.size(); }
    size_t QueueLength() const { return FQueue.size(); }

private:
    TSound* Prepare(const std::string& name, SoundKind kind);
    void PurgeMusic(const TSound* except);

    std::vector<std::unique_ptr<TZPackage>> FPackages;
    std::vector<std::unique_ptr<TSound>> FLoaded;
    float FSfxVolume = 1.0f;
    float FMusicVolume = 1.0f;
    std::vector<TSound*> FQueue;
    std::vector<std::string> FPlaylist;
    TSound* FCurrentMusic = nullptr;
    int FPlaylistIndex = -1;
    bool FPlaylistStopped = false;
    std::vector<std::string> FMusicPackNames;
};

// The one sound engine of the run, created on first use. FreeSounds destroys it (every sound
// stopped and freed, every package freed); the shutdown sequence then calls ShutdownSound.
TSounds& Sounds();
void FreeSounds();

} // namespace oru
