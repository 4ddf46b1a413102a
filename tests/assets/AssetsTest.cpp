// Checks the packages and pictures we ship under assets/: every package lists the entries the client
// asks for, in order, and every entry decodes in its own format with the size the window gives it.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "media/ZPackage.h"
#include "tests/support/TempFolder.h"

namespace oru {
namespace {

// The folder comes from the build as a macro; the paths in the tests are relative to it.
const std::filesystem::path kAssets = ORU_ASSETS_DIR;

using TBytes = std::vector<uint8_t>;

// A failed extraction is reported but does not stop the test; the caller goes on with whatever
// Data holds.
TBytes ExtractEntry(const TZPackage& Package, const std::string& Name)
{
    TBytes Data;
    EXPECT_TRUE(Package.Extract(Name, Data)) << Name;
    return Data;
}

using oru::test::ReadFile;

// ------------------------------------------------------------------ decoders

struct TMemoryFile {
    // Borrowed: the bytes must outlive the sound handle opened on them.
    const TBytes* Data;
    // VioSeek and VioRead keep this between 0 and the size, so the count of bytes left is never
    // negative.
    sf_count_t Pos = 0;
};

// This and the next four functions let libsndfile read from memory. User is the TMemoryFile
// pointer handed to sf_open_virtual.
sf_count_t VioLength(void* User)
{
    return static_cast<sf_count_t>(static_cast<TMemoryFile*>(User)->Data->size());
}
sf_count_t VioTell(void* User)
{
    return static_cast<TMemoryFile*>(User)->Pos;
}
sf_count_t VioSeek(sf_count_t Offset, int Whence, void* User)
{
    auto* File = static_cast<TMemoryFile*>(User);
    const auto Size = static_cast<sf_count_t>(File->Data->size());
    sf_count_t Base = Whence == SEEK_SET ? 0 : Whence == SEEK_CUR ? File->Pos : Size;
    // Out-of-range seeks stop at the ends: with 1000 bytes and the position at 900, moving 200 on
    // gives 1000, and -128 from the end gives 872.
    File->Pos = std::clamp<sf_count_t>(Base + Offset, 0, Size);
    return File->Pos;
}
sf_count_t VioRead(void* Dest, sf_count_t Count, void* User)
{
    auto* File = static_cast<TMemoryFile*>(User);
    const auto Size = static_cast<sf_count_t>(File->Data->size());
    // Near the end the read is cut short: 400 bytes asked for at 900 of 1000 gives 100, and the
    // next read gives 0, which means end of file.
    const sf_count_t N = std::min(Count, Size - File->Pos);
    std::memcpy(Dest, File->Data->data() + File->Pos, static_cast<size_t>(N));
    File->Pos += N;
    return N;
}
// Fills the write slot of the callback table; the stream is opened for reading only.
sf_count_t VioWrite(const void*, sf_count_t, void*)
{
    return 0;
}

// An empty Error means the stream could be opened; the other fields are set only then.
struct TSoundInfo {
    std::string Error;
    int Format = 0;
    double Seconds = 0;
    float Peak = 0;
};

// Decodes the whole stream, as the player would, and reports its length and loudest sample.
TSoundInfo DecodeStream(const TBytes& Data)
{
    TSoundInfo Info;
    SF_VIRTUAL_IO Io { VioLength, VioSeek, VioRead, VioWrite, VioTell };
    TMemoryFile File { &Data };
    // Must start zeroed: libsndfile expects the format field to be 0 when it opens a file for
    // reading.
    SF_INFO Format {};
    SNDFILE* Sound = sf_open_virtual(&Io, SFM_READ, &Format, &File);
    if (!Sound) {
        // There is no handle after a failed open, and a null one asks for the error of that last
        // attempt.
        Info.Error = sf_strerror(nullptr);
        return Info;
    }
    // Keeps the container type and drops the subtype and byte order, so it can be compared with
    // SF_FORMAT_MPEG directly.
    Info.Format = Format.format & SF_FORMAT_TYPEMASK;
    // Room for 4096 frames of one sample per channel, so 8192 floats for stereo.
    std::vector<float> Block(4096 * static_cast<size_t>(Format.channels));
    sf_count_t Frames = 0;
    for (sf_count_t Got; (Got = sf_readf_float(Sound, Block.data(), 4096)) > 0;) {
        Frames += Got;
        for (sf_count_t I = 0; I < Got * Format.channels; ++I)
            Info.Peak = std::max(Info.Peak, std::abs(Block[static_cast<size_t>(I)]));
    }
    sf_close(Sound);
    // Counted from the frames really decoded, not taken from the header. A frame covers all
    // channels, so 44100 frames at 44100 Hz are one second in mono and stereo alike.
    Info.Seconds = static_cast<double>(Frames) / Format.samplerate;
    return Info;
}

struct TModuleInfo {
    std::string Error;
    std::string Type;
    double Seconds = 0;
    float Peak = 0;
};

// The length is libopenmpt's own figure for the whole module, while the peak comes from the
// opening seconds that are rendered here.
TModuleInfo DecodeModule(const TBytes& Data)
{
    TModuleInfo Info;
    int Error = 0;
    openmpt_module* Module = openmpt_module_create_from_memory2(
        Data.data(), Data.size(), nullptr, nullptr, nullptr, nullptr, &Error, nullptr, nullptr);
    if (!Module) {
        Info.Error = "libopenmpt error " + std::to_string(Error);
        return Info;
    }
    const char* Type = openmpt_module_get_metadata(Module, "type");
    // Copied before the library's string is freed on the next line.
    Info.Type = Type;
    openmpt_free_string(Type);
    Info.Seconds = openmpt_module_get_duration_seconds(Module);
    // Render the first eight seconds: the intro must already be audible.
    std::vector<float> Left(4800), Right(4800);
    // 80 blocks of 4800 frames at 48000 Hz make the eight seconds. A module that ends sooner
    // returns 0 frames and adds nothing to the peak.
    for (int Block = 0; Block < 80; ++Block) {
        const size_t Got
            = openmpt_module_read_float_stereo(Module, 48000, Left.size(), Left.data(), Right.data());
        for (size_t I = 0; I < Got; ++I)
            Info.Peak = std::max({ Info.Peak, std::abs(Left[I]), std::abs(Right[I]) });
    }
    openmpt_module_destroy(Module);
    return Info;
}

// Naming the format makes Qt read the data as that format; data it cannot read gives a null image.
QImage DecodePicture(const TBytes& Data, const char* Format)
{
    return QImage::fromData(Data.data(), static_cast<int>(Data.size()), Format);
}

// ------------------------------------------------------------------ what the client asks for

struct TEntry {
    std::string Name;
    int Width = 0, Height = 0; // bitmaps only
};

// The skin loader's 61 bitmaps in its order, then the about box's logo, with the sizes of the
// designed 890 x 634 game window.
std::vector<TEntry> SkinEntries()
{
    // The inner area left by the frame: 844 wide without the two 23-pixel side bevels, and 474
    // tall without the top panel and button row (100 + 15) and the bevels of 22 and 23.
    const int Wide = 890 - 23 - 23, Tall = 634 - 115 - 22 - 23;
    std::vector<TEntry> Out = { { "panel_top_left.bmp", 186, 100 }, { "panel_top_middle.bmp", 238, 100 },
        { "panel_top_right.bmp", 466, 100 }, { "panel_buttons.bmp", 890, 15 }, { "bevel_lt.bmp", 23, 22 },
        { "bevel_rt.bmp", 23, 22 }, { "bevel_lb.bmp", 23, 23 }, { "bevel_rb.bmp", 23, 23 },
        { "bevel_top.bmp", Wide, 22 }, { "bevel_bottom.bmp", Wide, 23 }, { "bevel_left.bmp", 23, Tall },
        { "bevel_right.bmp", 23, Tall }, { "panel_title_left.bmp", 14, 26 },
        { "panel_title_middle.bmp", 333, 26 }, { "panel_title_right.bmp", 14, 26 }, { "timer.bmp", 50, 36 } };
    const struct {
        const char* Name;
        int Width, Height;
    } Buttons[] = { { "back", 134, 24 }, { "refresh", 96, 24 }, { "next", 128, 24 }, { "settings", 115, 16 },
        { "myinfo", 115, 16 }, { "about", 115, 16 }, { "quit", 115, 16 }, { "minimize", 18, 15 },
        { "maximize", 18, 15 }, { "close", 18, 15 } };
    // Ten buttons in four states add 40 to the 16 bitmaps above. With the five of the send button
    // that makes the loader's 61, and the logo is the 62nd.
    for (const auto& B : Buttons)
        for (const char* State : { "active", "inactive", "pushed", "mask" })
            Out.push_back({ std::string("bt_") + B.Name + "_" + State + ".bmp", B.Width, B.Height });
    // Kept out of the table above because only this button has a disabled state.
    for (const char* State : { "active", "inactive", "pushed", "mask", "disabled" })
        Out.push_back({ std::string("bt_send_") + State + ".bmp", 70, 28 });
    Out.push_back({ "logo.bmp", 80, 60 });
    return Out;
}

// Leaves the sizes at 0; the package test compares sizes for bitmaps only.
std::vector<TEntry> Names(std::initializer_list<const char*> List)
{
    std::vector<TEntry> Out;
    for (const char* Name : List)
        Out.push_back({ Name });
    return Out;
}

struct TPackageCase {
    const char* File;
    bool Skin;
    std::vector<TEntry> Entries;
};

// GoogleTest finds this by its name and argument type and prints the file name in messages, in
// place of the raw bytes of the case.
void PrintTo(const TPackageCase& Case, std::ostream* Out)
{
    *Out << Case.File;
}

// The extension comes back without its dot and in its own case. For a name without a dot, npos + 1
// wraps to 0 and the whole name is returned.
std::string Extension(const std::string& Name)
{
    return Name.substr(Name.rfind('.') + 1);
}

class CommittedPackage : public ::testing::TestWithParam<TPackageCase> { };

TEST_P(CommittedPackage, ListsEveryEntryInOrderAndEachDecodes)
{
    const TPackageCase& Case = GetParam();
    TZPackage Package;
    // The key has to be set before Load; the packages that are not skins are loaded without one.
    if (Case.Skin)
        Package.SetPackageKey(SkinPackageKey);
    Package.Load((kAssets / Case.File).string(), true);
    // Stops the test on a wrong count, since the loop below asks the package for an entry at each
    // expected index.
    ASSERT_EQ(Package.EntryCount(), static_cast<int>(Case.Entries.size()));
    for (size_t I = 0; I < Case.Entries.size(); ++I) {
        const TEntry& Entry = Case.Entries[I];
        SCOPED_TRACE(Entry.Name);
        EXPECT_EQ(Package.EntryName(static_cast<int>(I)), Entry.Name);
        const TBytes Data = ExtractEntry(Package, Entry.Name);
        const std::string Ext = Extension(Entry.Name);
        if (Ext == "bmp") {
            // Ends the test before the two signature bytes are read from data that is too short.
            ASSERT_GE(Data.size(), 2u);
            EXPECT_EQ(Data[0], 'B');
            EXPECT_EQ(Data[1], 'M');
            const QImage Picture = DecodePicture(Data, "BMP");
            ASSERT_FALSE(Picture.isNull());
            EXPECT_EQ(Picture.width(), Entry.Width);
            EXPECT_EQ(Picture.height(), Entry.Height);
        } else if (Ext == "mp3") {
            const TSoundInfo Sound = DecodeStream(Data);
            // Has to come first: after a failed open the fields below still hold their zeros and
            // would only add misleading failures.
            ASSERT_EQ(Sound.Error, "");
            EXPECT_EQ(Sound.Format, SF_FORMAT_MPEG);
            EXPECT_GT(Sound.Seconds, 0.5);
            EXPECT_GT(Sound.Peak, 0.2f) << "too quiet to be heard";
            // Decoded samples are scaled so that full scale is 1.0; a peak that reaches it counts
            // as clipped.
            EXPECT_LT(Sound.Peak, 1.0f) << "clipped";
        } else {
            // Whatever is neither bmp nor mp3 is taken for a module, and the type libopenmpt
            // reports must equal the extension: mod, xm or s3m here.
            const TModuleInfo Module = DecodeModule(Data);
            ASSERT_EQ(Module.Error, "");
            EXPECT_EQ(Module.Type, Ext);
            EXPECT_GT(Module.Seconds, 60.0);
            EXPECT_GT(Module.Peak, 0.05f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, CommittedPackage,
    ::testing::Values(TPackageCase { "sfx.dat", false,
                          Names({ "intro_voice.mp3", "bling1.mp3", "final_round.mp3", "clock3.mp3",
                              "chfx1.mp3", "LookWhoMovesUpTheRanks.mp3", "gasp.mp3", "WeHaveATokenWinner.mp3",
                              "clap3.mp3", "boo2.mp3", "mention.mp3" }) },
        TPackageCase { "music/wimblo_tunes.dat", false, Names({ "sunny_lobby.mod", "evening_breeze.xm" }) },
        TPackageCase { "music/lounge.dat", false, Names({ "caption_groove.mp3", "night_owl.s3m" }) },
        TPackageCase { "skins/Classic.dat", true, SkinEntries() },
        TPackageCase { "skins/Midnight.dat", true, SkinEntries() }),
    [](const auto& Info) {
        // Becomes the last part of the test's name, where GoogleTest takes only letters, digits
        // and underscores: music/lounge.dat gives "lounge". The folder is dropped, so two packages
        // with the same file name would clash.
        std::string Name = std::filesystem::path(Info.param.File).stem().string();
        std::replace_if(
            Name.begin(), Name.end(), [](char C) { return !std::isalnum(static_cast<unsigned char>(C)); },
            '_');
        return Name;
    });

// The countdown plays the clock once a second and restarts it only when it has ended.
TEST(CommittedSounds, ClockEndsBeforeTheNextSecondOfTheCountdown)
{
    TZPackage Package;
    Package.Load((kAssets / "sfx.dat").string(), false);
    const TSoundInfo Clock = DecodeStream(ExtractEntry(Package, "clock3.mp3"));
    // Leaves 20 ms to spare within the second, so that the sound has ended when the next tick
    // wants to start it.
    EXPECT_LT(Clock.Seconds, 0.98);
}

TEST(CommittedMusic, AFewMinutesInTotal)
{
    double Total = 0;
    for (const char* File : { "music/wimblo_tunes.dat", "music/lounge.dat" }) {
        TZPackage Package;
        Package.Load((kAssets / File).string(), true);
        for (int I = 0; I < Package.EntryCount(); ++I) {
            const TBytes Data = ExtractEntry(Package, Package.EntryName(I));
            // MP3 entries are decoded in full to get their length; modules report theirs.
            Total += Extension(Package.EntryName(I)) == "mp3" ? DecodeStream(Data).Seconds
                                                              : DecodeModule(Data).Seconds;
        }
    }
    EXPECT_GT(Total, 180.0);
}

// The dark skin must look different from the light one, or skinning could not be seen to work.
TEST(CommittedSkins, DarkSkinIsVisiblyDifferent)
{
    // Averages the grey value, 0 to 255, over one bitmap that both skins contain. The difference
    // below is signed, so Classic has to be the brighter one.
    auto Brightness = [](const char* File) {
        TZPackage Package;
        Package.SetPackageKey(SkinPackageKey);
        Package.Load((kAssets / File).string(), true);
        const QImage Picture = DecodePicture(ExtractEntry(Package, "panel_top_middle.bmp"), "BMP");
        double Sum = 0;
        for (int Y = 0; Y < Picture.height(); ++Y)
            for (int X = 0; X < Picture.width(); ++X)
                Sum += qGray(Picture.pixel(X, Y));
        return Sum / (Picture.width() * Picture.height());
    };
    EXPECT_GT(Brightness("skins/Classic.dat") - Brightness("skins/Midnight.dat"), 100.0);
}

TEST(CommittedSkins, EachSkinHasItsColourFile)
{
    // The whole row must match. The optional carriage return is there because getline strips only
    // the line feed from a CRLF file.
    const std::regex Line(R"((panel|dkpanel|content|text|text2|winner)=#[0-9A-Fa-f]{6}\r?)");
    for (const char* Skin : { "Classic", "Midnight" }) {
        SCOPED_TRACE(Skin);
        std::istringstream Text(ReadFile(kAssets / "skins" / (std::string(Skin) + ".ini")));
        std::string Row;
        std::getline(Text, Row);
        EXPECT_EQ(Row.substr(0, 9), "[COLOURS]");
        std::map<std::string, int> Keys;
        while (std::getline(Text, Row)) {
            EXPECT_TRUE(std::regex_match(Row, Line)) << Row;
            ++Keys[Row.substr(0, Row.find('='))];
        }
        // The pattern allows six names, so six different keys mean that none is missing.
        EXPECT_EQ(Keys.size(), 6u);
    }
}

TEST(CommittedPictures, BuiltInLookAndRoundPicturesDecode)
{
    const std::string Qrc = ReadFile(kAssets / "ui" / "ui.qrc");
    // The resource list is read as text, and each file it names is opened from the ui folder on
    // disk, so a listed file that is absent fails here.
    const std::regex File("<file>([^<]+)</file>");
    int Listed = 0;
    for (auto It = std::sregex_iterator(Qrc.begin(), Qrc.end(), File); It != std::sregex_iterator();
         ++It, ++Listed) {
        const QImage Picture((kAssets / "ui" / (*It)[1].str()).string().c_str());
        EXPECT_FALSE(Picture.isNull()) << (*It)[1];
    }
    EXPECT_GT(Listed, 62);
    int Rounds = 0;
    // Everything directly in this folder is taken for a round picture, so a file of another kind
    // placed there fails the test.
    for (const auto& Entry : std::filesystem::directory_iterator(kAssets / "pictures")) {
        const QImage Picture(Entry.path().string().c_str());
        EXPECT_FALSE(Picture.isNull()) << Entry.path();
        EXPECT_GE(Picture.width(), 320) << Entry.path();
        ++Rounds;
    }
    EXPECT_GE(Rounds, 12);
}

} // namespace
} // namespace oru
