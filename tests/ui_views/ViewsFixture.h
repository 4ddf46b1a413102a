#pragma once

#include "base/Clock.h"
#include "engine/OruClient.h"
#include "media/NullAudioOutput.h"
#include "media/Sounds.h"
#include "profile/UserProfile.h"
#include "protocol/Records.h"
#include "tests/support/ClockScope.h"
#include "tests/support/LoopbackServer.h"
#include "ui/views/ViewHost.h"

#include <gtest/gtest.h>

namespace httplib {
class Server;
}

#include <QApplication>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace oru::test {

// The one application object of the test process (offscreen platform).
QApplication& App();
// Ends it early, for a program that makes views without running the tests (a benchmark).
void EndApp();

// A window frame for the views: it records what they ask of it.
class TTestHost : public IViewHost {
public:
    void FocusMessageEdit(bool restore) override
    {
        ++FocusCalls;
        LastRestore = restore;
        if (OnFocusMessageEdit)
            OnFocusMessageEdit(restore);
    }
    void DrawFocusFrame(QWidget* control) override { FramedControls.push_back(control); }
    bool LobbyShowing() const override { return Lobby; }
    void SetTimeLeft(int seconds) override { TimeLeft = seconds; }
    void SetTimeLeftVisible(bool visible) override { TimeLeftVisible = visible; }
    void SetTimeLeftEnabled(bool enabled) override { TimeLeftEnabled = enabled; }
    void SetCaptionsTitle(const QString& text) override { CaptionsTitle = text; }
    void SetCaptionsTitleVisible(bool visible) override { CaptionsTitleVisible = visible; }
    bool AutoHeightLocked() const override { return HeightLocked; }
    void SetUpperAreaHeight(int height) override { UpperAreaHeight = height; }
    QPixmap RankPicture(int index) const override
    {
        return index >= 0 && index < static_cast<int>(Ranks.size()) ? Ranks[static_cast<size_t>(index)]
                                                                    : QPixmap();
    }
    void RepaintUsersList() override { ++UsersListRepaints; }
    void ShowProfileError(const QString& text) override { ProfileErrors.push_back(text); }

    std::function<void(bool)> OnFocusMessageEdit;
    int FocusCalls = 0;
    bool LastRestore = false;
    std::vector<QWidget*> FramedControls;
    bool Lobby = false;
    int TimeLeft = -1;
    bool TimeLeftVisible = false;
    bool TimeLeftEnabled = true;
    QString CaptionsTitle;
    bool CaptionsTitleVisible = false;
    bool HeightLocked = false;
    int UpperAreaHeight = -1;
    std::vector<QPixmap> Ranks;
    int UsersListRepaints = 0;
    std::vector<QString> ProfileErrors;
};

// An HTTP side on 127.0.0.1 that serves fixed documents, for the round pictures.
class TPictureServer {
public:
    TPictureServer();
    ~TPictureServer();
    TPictureServer(const TPictureServer&) = delete;
    TPictureServer& operator=(const TPictureServer&) = delete;
    // Serves body at path; call before Start.
    void Serve(const std::string& path, std::string body, const std::string& contentType);
    void Start();
    std::string Url(const std::string& path) const { return FBase + path; }

private:
    std::unique_ptr<httplib::Server> FHttp;
    std::thread FThread;
    std::string FBase;
};

// An engine logged on to the loopback server as "Tester" (id 7), a profile, and a sound engine on the
// null output whose effects last as many milliseconds as their names say in the sound table.
class ViewsTest : public ::testing::Test {
protected:
    static constexpr int32_t OwnId = 7;
    static constexpr const char* OwnName = "Tester";

    ViewsTest();
    ~ViewsTest() override;

    // A server frame handed to the engine's dispatch as the main tick would.
    void Deliver(uint8_t code, const std::vector<uint8_t>& payload, int32_t roomId = 0, int32_t userId = 0,
        uint8_t param = 0, int32_t value = 0);
    template <class T>
    void DeliverRecord(uint8_t code, const T& record, int32_t roomId = 0, int32_t userId = 0,
        uint8_t param = 0, int32_t value = 0)
    {
        Deliver(code, WriteRecord(record), roomId, userId, param, value);
    }

    static TListedRoom Room(int32_t id, const std::string& name, int users, int maxUsers, uint8_t phase = 0,
        uint8_t publicity = 0, uint8_t cleanness = 0);
    static TRoomUser User(
        int32_t id, const std::string& name, int points, int tokens = 0, int rank = 0, uint8_t status = 0);
    void DeliverRooms(const std::vector<TListedRoom>& rooms);
    // The server reports that this user entered the room (0 is the lobby).
    void Join(int32_t roomId);
    // Lists the rooms and enters the first of them.
    void EnterRoom(const std::vector<TListedRoom>& rooms);
    void DeliverUsers(const std::vector<TRoomUser>& users);
    void DeliverState(const TRoomState& state);
    void DeliverCaptions(uint8_t code,
        const std::vector<std::pair<std::string, std::string>>& authorsAndTexts,
        const std::vector<int>& votes = {});
    // Frames the client sent with this code since the last Forget, once at least count have arrived.
    std::vector<TOruCommand> SentFrames(uint8_t code, size_t count = 1);
    // Frames with this code the client sent before a rooms request sent now: what the client sent so
    // far, without waiting on a frame that may never come.
    std::vector<TOruCommand> SentBeforeBarrier(uint8_t code);
    int32_t RoomId() const { return FRoomId; }

    // True while the null output plays the named effect.
    bool Playing(const std::string& name) const { return Sounds.IsSoundPlaying(name); }
    void AdvanceSoundClock(int64_t ms);

    TManualClock FakeClock;
    TClockScope ClockScope { &FakeClock };
    TNullAudioOutput Output;
    TLoopbackServer Server;
    TOruClient Client;
    TUserProfile Profile;
    std::unique_ptr<TSounds> SoundsOwner = std::make_unique<TSounds>();
    TSounds& Sounds = *SoundsOwner;
    TTestHost Host;

private:
    std::string FPackagePath;
    int32_t FRoomId = -1;
};

} // namespace oru::test
