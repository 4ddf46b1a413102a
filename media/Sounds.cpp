/*
 * Keeps loaded sounds and decides which of them play, while an IAudioOutput does the playing.
 * TSounds finds a sound's bytes in its packages and caches them in a TSound, which opens them as a
 * song or a stream of the current output. When the output is closed or exchanged here the
 * generation number rises; a TSound with an older number treats its handles as dead and opens its
 * data again on the next Play. Queue and playlist move on by themselves only in Tick, so it has to
 * be called regularly.
 */
#include "media/Sounds.h"

#include "base/ApplicationFolder.h"
#include "media/NullAudioOutput.h"

#include <fnmatch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace oru {

namespace fs = std::filesystem;

namespace {
// Borrowed, not owned; null means the default is chosen on the next AudioOutput call.
IAudioOutput* GOutput = nullptr;
uint64_t GGeneration = 1;
bool GInitialized = false;
std::unique_ptr<TSounds> GSounds;

// A bare file name is looked up in the working folder first; a client started from a desktop menu
// has the home folder as its working folder, so the application's own files are tried next.
std::string ResolvePackagePath(const std::string& fileName)
{
    std::error_code error;
    if (fileName.find('/') != std::string::npos || fs::exists(fileName, error))
        return fileName;
    const fs::path own = ApplicationFile(fileName);
    return fs::exists(own, error) ? own.string() : fileName;
}

// The SDL output, made on first use; the reason when it cannot be had.
struct TOwnOutput {
    TOwnOutput()
        : Output(CreateOwnAudioOutput(Unavailable))
    {
    }
    // Declared before Output, as the constructor passes it to the call that creates Output.
    std::string Unavailable;
    std::unique_ptr<IAudioOutput> Output;
    TNullAudioOutput Silent;
};

TOwnOutput& OwnOutput()
{
    static TOwnOutput own;
    return own;
}
} // namespace

// Falls back to the null output when creation gave none, so callers get an object even before
// InitSound reports the problem.
IAudioOutput& AudioOutput()
{
    if (!GOutput) {
        TOwnOutput& own = OwnOutput();
        GOutput = own.Output ? own.Output.get() : &own.Silent;
    }
    return *GOutput;
}

std::string AudioOutputUnavailable()
{
    return OwnOutput().Unavailable;
}

// Switches outputs without closing the old one, which is returned so the caller can deal with it
// or put it back. Passing null returns to the default on the next use.
IAudioOutput* SetAudioOutput(IAudioOutput* output)
{
    IAudioOutput* previous = &AudioOutput();
    GOutput = output;
    GInitialized = false;
    NextAudioGeneration();
    return previous;
}

uint64_t AudioGeneration()
{
    return GGeneration;
}

void NextAudioGeneration()
{
    ++GGeneration;
}

bool SoundInitialized()
{
    return GInitialized;
}

// Asks the output for 22050 Hz and at most 128 voices; throws on failure and then leaves
// GInitialized false. With force, a running output is closed first and the generation rises, so
// sounds reopen on their next Play.
void InitSound(void* windowHandle, bool force)
{
    if (GInitialized && !force)
        return;
    IAudioOutput& out = AudioOutput();
    // Having only the null output counts as a failure here, reported with the reason kept from
    // creation.
    if (!GInitialized && &out == &OwnOutput().Silent)
        throw std::runtime_error(OwnOutput().Unavailable);
    if (GInitialized) {
        out.Close();
        NextAudioGeneration();
        GInitialized = false;
    }
    const double version = out.Version();
    if (version < AudioApiVersion) {
        char text[128];
        std::snprintf(
            text, sizeof text, "API version %3.2f is newer than DLL version %3.2f", AudioApiVersion, version);
        throw std::runtime_error(std::string(text) + "Version mismatch");
    }
    if (!out.Configure(windowHandle))
        throw std::runtime_error(out.ErrorText() + "Initialization");
    if (!out.Init(22050, 128))
        throw std::runtime_error(out.ErrorText() + "FSOUND_Init");
    GInitialized = true;
}

void ReinitSound(void* windowHandle)
{
    AudioOutput().Close();
    NextAudioGeneration();
    GInitialized = false;
    InitSound(windowHandle, true);
}

// TSound objects may outlive this: the new generation keeps them from using the closed handles.
void ShutdownSound()
{
    if (!GInitialized)
        return;
    AudioOutput().StopAllSongs();
    AudioOutput().Close();
    NextAudioGeneration();
    GInitialized = false;
}

// In the default rounding mode halves go to the even neighbour: 127.5 gives 128, 2.5 gives 2.
int RoundVolume(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

// --- TSound ---

TSound::~TSound()
{
    try {
        Release();
    } catch (...) {
    }
}

// Renews handles of an older generation by opening FData again, which is why the bytes are kept
// after loading. A sound without a handle is not opened here and gives false.
bool TSound::Current()
{
    if ((FSong || FStream) && FGeneration != AudioGeneration()) {
        FSong = 0;
        FStream = 0;
        FChannel = -1;
        Open();
    }
    return FSong || FStream;
}

// Handles of an older generation are forgotten without a call, since the output that issued them
// was closed or replaced and the numbers may mean something else now.
void TSound::Release()
{
    if (FGeneration == AudioGeneration()) {
        IAudioOutput& out = AudioOutput();
        if (FSong) {
            out.StopSong(FSong);
            out.FreeSong(FSong);
        } else if (FStream) {
            out.StopStream(FStream);
            out.CloseStream(FStream);
        }
    }
    FSong = 0;
    FStream = 0;
    FChannel = -1;
}

// Releases first: an open stream may still be decoding from the FData block replaced next.
void TSound::LoadFromStream(std::vector<uint8_t> data)
{
    Release();
    FData = std::move(data);
    Open();
}

// Tries the data as a module and, when that gives 0, as a stream. If both refuse it, the exception
// carries the output's latest error text.
void TSound::Open()
{
    IAudioOutput& out = AudioOutput();
    FGeneration = AudioGeneration();
    FSong = out.LoadSong(FData.data(), FData.size(), FLoop);
    if (FSong)
        out.SetSongLooping(FSong, FLoop);
    else
        FStream = out.OpenStream(FData.data(), FData.size(), FLoop);
    if (!FSong && !FStream)
        throw std::runtime_error(out.ErrorText() + "Load error");
    if (FSong) {
        out.SetSongVolume(FSong, 255);
        // Mod and S3M songs are narrowed to 15 percent stereo separation; other types are left as
        // the output made them.
        const TModuleType type = out.SongType(FSong);
        if (type == TModuleType::Mod || type == TModuleType::S3M)
            out.SetSongPanSeparation(FSong, 0.15f);
    }
}

// Does nothing when already playing. A negative volume means FVolume; the scale is applied on top,
// so volume 200 at scale 0.5 plays at 100. The given volume is not stored in FVolume.
void TSound::Play(bool loop, int volume)
{
    if (IsPlaying() || !Current())
        return;
    IAudioOutput& out = AudioOutput();
    const int v = RoundVolume((volume >= 0 ? volume : FVolume) * static_cast<double>(FVolumeScale));
    if (FSong) {
        const bool ok = out.PlaySong(FSong);
        out.SetSongVolume(FSong, v);
        SetLoop(loop);
        if (!ok)
            throw std::runtime_error(out.ErrorText() + " Play song");
    } else {
        // PlayStream issues the channel that pan and volume need, so these can only follow it.
        FChannel = out.PlayStream(FStream);
        SetLoop(loop);
        if (FChannel < 0)
            throw std::runtime_error(out.ErrorText() + " Play stream");
        out.SetPan(FChannel, StereoPan);
        out.SetChannelVolume(FChannel, v);
    }
}

void TSound::Stop()
{
    if (FGeneration == AudioGeneration()) {
        if (FSong)
            AudioOutput().StopSong(FSong);
        else if (FStream)
            AudioOutput().StopStream(FStream);
    }
    FChannel = -1;
}

bool TSound::IsPlaying()
{
    if (FGeneration != AudioGeneration())
        return false;
    if (FSong)
        return AudioOutput().IsSongPlaying(FSong);
    if (FStream && FChannel >= 0)
        return AudioOutput().IsChannelPlaying(FChannel);
    return false;
}

void TSound::ApplyVolume(int volume)
{
    if (FGeneration != AudioGeneration())
        return;
    if (FSong)
        AudioOutput().SetSongVolume(FSong, volume);
    else if (FStream && FChannel >= 0)
        AudioOutput().SetChannelVolume(FChannel, volume);
}

void TSound::SetVolume(int volume)
{
    if (volume == FVolume)
        return;
    FVolume = volume;
    ApplyVolume(RoundVolume(FVolume * static_cast<double>(FVolumeScale)));
}

void TSound::SetVolumeScale(float scale)
{
    FVolumeScale = scale;
    ApplyVolume(RoundVolume(FVolume * static_cast<double>(FVolumeScale)));
}

// FLoop is stored even when nothing is open, because Open and PlayPending read it.
void TSound::SetLoop(bool loop)
{
    FLoop = loop;
    if (FGeneration != AudioGeneration())
        return;
    if (FSong)
        AudioOutput().SetSongLooping(FSong, loop);
    else if (FStream && FChannel >= 0)
        AudioOutput().SetStreamLoop(FStream, loop);
}

void TSound::SetPending(bool loop, int volume)
{
    FLoop = loop;
    FPendingVolume = volume;
}

void TSound::PlayPending()
{
    Play(FLoop, FPendingVolume);
}

// --- TSounds ---

TSounds::~TSounds()
{
    // The queue and FCurrentMusic point into FLoaded, so they go before the sounds are destroyed.
    FQueue.clear();
    FCurrentMusic = nullptr;
    FLoaded.clear();
    FPackages.clear();
}

TZPackage* TSounds::AddPackage(const std::string& fileName, bool onDemand)
{
    const std::string path = ResolvePackagePath(fileName);
    for (const auto& package : FPackages) {
        if (package->FileName() == fileName || package->FileName() == path)
            return package.get();
    }
    auto package = std::make_unique<TZPackage>();
    package->Load(path, onDemand);
    FPackages.push_back(std::move(package));
    return FPackages.back().get();
}

// LoadSound searches packages in the order added, and directory order is unspecified, so both
// lists are sorted: a folder's files come first, then its subfolders. A folder that cannot be
// opened adds nothing.
void TSounds::AddPackagesFromFolder(const std::string& folder, const std::string& mask, bool onDemand)
{
    std::error_code error;
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        if (item.is_directory(error))
            folders.push_back(item.path());
        else if (fnmatch(mask.c_str(), item.path().filename().c_str(), FNM_CASEFOLD) == 0)
            files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& file : files) {
        AddPackage(file.string(), onDemand);
        FMusicPackNames.push_back(file.filename().string());
    }
    for (const fs::path& sub : folders)
        AddPackagesFromFolder(sub.string(), mask, onDemand);
}

TZPackage* TSounds::FindPackage(const std::string& fileName) const
{
    for (const auto& package : FPackages) {
        if (fs::path(package->FileName()).filename() == fileName)
            return package.get();
    }
    return nullptr;
}

TSound* TSounds::FindSound(const std::string& name) const
{
    const std::string wanted = PackageLookupName(name);
    for (const auto& sound : FLoaded) {
        if (PackageLookupName(sound->Name) == wanted)
            return sound.get();
    }
    return nullptr;
}

// The first package that holds the name wins. If its data cannot be opened, the exception passes
// to the caller and the sound is not cached.
TSound* TSounds::LoadSound(const std::string& name)
{
    for (const auto& package : FPackages) {
        std::vector<uint8_t> data;
        if (!package->Extract(name, data))
            continue;
        auto sound = std::make_unique<TSound>();
        sound->Name = name;
        sound->LoadFromStream(std::move(data));
        FLoaded.push_back(std::move(sound));
        return FLoaded.back().get();
    }
    return nullptr;
}

// Reuses a cached sound when there is one. Its kind follows the latest request, and for music and
// effects the volume scale does too.
TSound* TSounds::Prepare(const std::string& name, SoundKind kind)
{
    TSound* sound = FindSound(name);
    if (!sound)
        sound = LoadSound(name);
    if (sound) {
        sound->Kind = kind;
        if (kind == SoundKind::Sfx)
            sound->SetVolumeScale(FSfxVolume);
        else if (kind == SoundKind::Music)
            sound->SetVolumeScale(FMusicVolume);
    }
    return sound;
}

TSound* TSounds::PlaySound(const std::string& name, SoundKind kind, bool loop, int volume)
{
    TSound* sound = Prepare(name, kind);
    if (sound)
        sound->Play(loop, volume);
    PurgeMusic(sound);
    return sound;
}

TSound* TSounds::QueueSound(const std::string& name, SoundKind kind, bool loop, int volume)
{
    TSound* sound = Prepare(name, kind);
    if (!sound)
        return nullptr;
    if (FQueue.empty())
        sound->Play(loop, volume);
    else
        sound->SetPending(loop, volume);
    FQueue.push_back(sound);
    return sound;
}

TSound* TSounds::StopSound(const std::string& name)
{
    TSound* sound = FindSound(name);
    if (sound)
        sound->Stop();
    return sound;
}

bool TSounds::IsSoundPlaying(const std::string& name) const
{
    TSound* sound = FindSound(name);
    return sound && sound->IsPlaying();
}

void TSounds::StopAll()
{
    for (const auto& sound : FLoaded)
        sound->Stop();
}

void TSounds::ClearPlaylist()
{
    FPlaylist.clear();
    FPlaylistIndex = -1;
}

void TSounds::AddToPlaylist(const std::string& name)
{
    FPlaylist.push_back(name);
}

// Resumes at the stored index, beginning that track anew; -1 or an index past the end becomes 0.
// With an empty list it still lifts the stop, so Tick starts tracks added later.
void TSounds::StartPlaylist()
{
    FPlaylistStopped = false;
    if (FPlaylist.empty())
        return;
    if (FPlaylistIndex < 0 || FPlaylistIndex >= static_cast<int>(FPlaylist.size()))
        FPlaylistIndex = 0;
    FCurrentMusic = PlaySound(FPlaylist[static_cast<size_t>(FPlaylistIndex)], SoundKind::Music, false, -1);
}

void TSounds::StopPlaylist()
{
    if (FCurrentMusic)
        FCurrentMusic->Stop();
    FCurrentMusic = nullptr;
    FPlaylistStopped = true;
}

bool TSounds::IsMusicPlaying() const
{
    if (!FCurrentMusic)
        return false;
    try {
        return FCurrentMusic->IsPlaying();
    } catch (...) {
        return false;
    }
}

void TSounds::SetMusicVolume(float volume)
{
    FMusicVolume = volume;
    for (const auto& sound : FLoaded) {
        if (sound->Kind == SoundKind::Music)
            sound->SetVolumeScale(volume);
    }
    // Its Kind may have changed through a later Prepare, in which case the loop passed it over.
    if (FCurrentMusic)
        FCurrentMusic->SetVolumeScale(volume);
}

void TSounds::SetSfxVolume(float volume)
{
    FSfxVolume = volume;
    for (const auto& sound : FLoaded) {
        if (sound->Kind == SoundKind::Sfx)
            sound->SetVolumeScale(volume);
    }
}

// Advances the queue by at most one sound per call, even while the playlist is stopped; the
// playlist and the purge come after that check.
void TSounds::Tick()
{
    if (!FQueue.empty() && !FQueue.front()->IsPlaying()) {
        TSound* finished = FQueue.front();
        FQueue.erase(FQueue.begin());
        finished->Stop();
        if (!FQueue.empty())
            FQueue.front()->PlayPending();
    }
    if (FPlaylistStopped)
        return;
    if (!FPlaylist.empty() && (!FCurrentMusic || !FCurrentMusic->IsPlaying())) {
        // With 3 tracks index 2 goes to 0, and the -1 left by ClearPlaylist also gives 0. A track
        // not found leaves FCurrentMusic null, so the next call tries the one after it.
        FPlaylistIndex = (FPlaylistIndex + 1) % static_cast<int>(FPlaylist.size());
        FCurrentMusic
            = PlaySound(FPlaylist[static_cast<size_t>(FPlaylistIndex)], SoundKind::Music, false, -1);
    }
    PurgeMusic(nullptr);
}

void TSounds::PurgeMusic(const TSound* except)
{
    // Runs from the back, so erasing entry i does not move those still to be visited.
    for (size_t i = FLoaded.size(); i-- > 0;) {
        TSound* sound = FLoaded[i].get();
        // A queued sound waits for its turn; freeing it would leave the queue pointing at nothing.
        const bool queued = std::find(FQueue.begin(), FQueue.end(), sound) != FQueue.end();
        if (sound->Kind != SoundKind::Music || sound == except || queued || sound->IsPlaying())
            continue;
        sound->Stop();
        if (sound == FCurrentMusic)
            FCurrentMusic = nullptr;
        FLoaded.erase(FLoaded.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

TSounds& Sounds()
{
    if (!GSounds)
        GSounds = std::make_unique<TSounds>();
    return *GSounds;
}

// Destroys the sounds and packages with it, so pointers obtained earlier are void; the next Sounds
// call makes a new manager.
void FreeSounds()
{
    GSounds.reset();
}

} // namespace oru
