// A program built as the client is, loading libcurl and the SDL output from its own modules, with no
// module beside it nor installed: what it cannot do names the missing module, and nothing else breaks.

#include "engine/OruGetHttpThread.h"
#include "media/AudioOutput.h"
#include "media/Sounds.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace oru {
namespace {

using ::testing::HasSubstr;

TEST(MissingModules, EveryTransferFailsNamingTheHttpModule)
{
    std::string why;
    EXPECT_FALSE(InitCurl(why));
    EXPECT_THAT(why, HasSubstr("Cannot load the module libwimblo-http.so"));

    TOruHttpTransfers transfers;
    for (const bool convert : { false, true }) {
        TOruGetHttpThread* handle = transfers.StartHttpGet("http://127.0.0.1:9/hostsa.txt", convert, 3, {});
        while (!transfers.HttpDone(handle))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(transfers.HttpError(handle), why);
        EXPECT_EQ(transfers.HttpResult(handle), nullptr);
        transfers.ReleaseHttp(handle);
    }

    const test::TTempFolder store("oru-missingmodule-");
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    EXPECT_EQ(
        UploadPhoto(photo, "ann", "secret", store.Path().string() + "/", "http://127.0.0.1:9/up", {}), why);
}

TEST(MissingModules, TheSoundsStaySilentAndInitSoundNamesTheSoundModule)
{
    EXPECT_THAT(AudioOutputUnavailable(), HasSubstr("Cannot load the module libwimblo-audio.so"));
    try {
        InitSound(nullptr, false);
        ADD_FAILURE() << "InitSound started without its output";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), AudioOutputUnavailable());
    }
    EXPECT_FALSE(SoundInitialized());
    // The silent output stands in: the sound engine's calls on it do no harm.
    IAudioOutput& out = AudioOutput();
    const uint8_t data[] = { 'W', 'A', 'V' };
    const TStreamHandle stream = out.OpenStream(data, sizeof data, false);
    out.CloseStream(stream);
    ShutdownSound();
}

} // namespace
} // namespace oru
