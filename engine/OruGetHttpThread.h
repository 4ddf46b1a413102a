#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// libcurl's easy handle, declared the way libcurl declares it, so that this header needs none of
// libcurl's: the curl calls stay in the engine's implementation files.
typedef void CURL;

namespace oru {

// The HTTP side of the engine, by job: request options and proxy (OruHttpCurl.cpp), picture conversion
// (OruPicture.cpp), the download threads and their list (OruGetHttpThread.cpp), the photo upload
// (OruPhotoUpload.cpp).

// ---- Progress events and settings ----------------------------------------------------------------

// Work modes of the progress events.
enum TWorkMode : int { wmRead = 0, wmWrite = 1 };

using TWorkEvent = std::function<void(int workMode, int64_t workCount)>;
using TWorkBeginEvent = std::function<void(int workMode, int64_t workCountMax)>;
using TWorkEndEvent = std::function<void(int workMode)>;

// The engine's progress events as one value, so that a caller can save and restore them together.
struct TWorkEvents {
    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;
};

// The proxy settings an HTTP transfer takes with it when it is created.
struct TProxySettings {
    bool UseProxy = false;
    std::string Server;
    int Port = 0;
    std::string Username;
    std::string Password;
};

// Bounds of every HTTP request: addresses come from the server, so a hostile or dead host must fail
// quickly and must not exhaust memory.
constexpr size_t MaxHttpDocumentBytes = 16u << 20;
constexpr long HttpConnectTimeoutMs = 10'000;
constexpr long HttpTotalTimeoutMs = 120'000;
// A download that moves less than this many bytes a second for this many seconds has stalled and ends
// with an error, well before the total time-out.
constexpr long HttpLowSpeedBytesPerSecond = 1;
constexpr long HttpLowSpeedSeconds = 15;
constexpr const char* HttpThreadName = "oru http loading thread";

// ---- Request options (OruHttpCurl.cpp) -----------------------------------------------------------

// Initialises libcurl once per process, loading the HTTP module where the program has one; false, with
// error set to why, when that fails (every later call gives the same answer, and every transfer fails
// with it).
bool InitCurl(std::string& error);

// Copies the proxy settings onto an HTTP client (a libcurl easy handle).
void ApplyProxySettings(CURL* http, const TProxySettings& proxy);

// ---- Picture conversion (OruPicture.cpp) ---------------------------------------------------------

// Loads the picture decoders on the calling thread (once per process): Qt ties its image plugins to
// the thread that loads them first, and a download thread ends long before the process.
void LoadPictureDecoders();

// Decodes a downloaded picture by the upper-cased extension of its address (.BMP, .PNG, .GIF first
// frame, .JPG, .JPEG) and returns it drawn into a 32-bit bitmap in the BMP file format; a picture wider
// or higher than 2048 pixels comes scaled down to fit 2048 x 2048, keeping its proportions. Any other
// extension or a picture that does not decode gives the empty text.
std::string ConvertPicture(std::string_view url, std::string_view bytes);

// The same picture decoded on white into a 32-bit image, scaled down (keeping its proportions) to fit
// also within `fit` when that is a valid size: what a picture area that shows at most `fit` needs,
// with nothing left for the interface thread to convert. Null when it does not decode.
QImage DecodePicture(std::string_view url, std::string_view bytes, QSize fit);

// ---- Downloads (OruGetHttpThread.cpp) ------------------------------------------------------------

// The text with every space replaced by "%20"; no other character changes.
std::string EncodeUrlSpaces(std::string_view text);

// One download on its own thread: GETs the address into memory in up to `tries` attempts and, when
// asked, converts the picture. Created suspended; destroying it stops a running download and waits
// for the thread to end.
class TOruGetHttpThread {
public:
    TOruGetHttpThread(std::string url, bool convert, int tries, const TProxySettings& proxy);
    ~TOruGetHttpThread();
    TOruGetHttpThread(const TOruGetHttpThread&) = delete;
    TOruGetHttpThread& operator=(const TOruGetHttpThread&) = delete;

    // The stall limit of the download (see HttpLowSpeedSeconds); set it before Start.
    void SetLowSpeedLimit(long bytesPerSecond, long seconds)
    {
        FLowSpeedBytesPerSecond = bytesPerSecond;
        FLowSpeedSeconds = seconds;
    }
    // A picture download (convert) that hands over a decoded image fitted to this size (Image())
    // instead of a bitmap file (Result() is then empty); set it before Start.
    void SetPictureFit(QSize fit)
    {
        FPictureFit = fit;
        FDecodeImage = true;
    }
    void Start();
    // Asks a running download to stop; it ends as a failed download.
    void Terminate();
    bool Done() const { return FDone.load(std::memory_order_acquire); }
    // Read only once Done() is true.
    const std::string& Error() const { return FError; }
    const std::string* Result() const { return FResult ? &*FResult : nullptr; }
    // The decoded picture of a download with a picture fit (null when it did not decode); read only
    // once Done() is true.
    const QImage& Image() const { return FImage; }
    std::thread::id ThreadId() const { return FThread.get_id(); }

private:
    void Execute();
    bool Get(const std::string& address, std::string& into, std::string& error);
    static size_t WriteBody(char* data, size_t size, size_t count, void* self);

    // The transfer's own HTTP client (libcurl's handles, owned).
    struct THttpClient;

    std::string FUrl;
    int FTries;
    bool FConvert;
    std::unique_ptr<THttpClient> FHttp;
    std::string FHttpUnavailable; // why FHttp is missing: libcurl could not be loaded
    std::optional<std::string> FResult;
    QImage FImage;
    QSize FPictureFit;
    bool FDecodeImage = false;
    std::string FError;
    std::atomic<bool> FDone { false };
    std::atomic<bool> FTerminated { false };
    std::string* FScratch = nullptr;
    bool FTooLarge = false;
    long FLowSpeedBytesPerSecond = HttpLowSpeedBytesPerSecond;
    long FLowSpeedSeconds = HttpLowSpeedSeconds;
    std::thread FThread;
};

// The engine's list of HTTP transfers. Every transfer started stays in the list until its caller
// releases it; lookups hold the list's lock.
class TOruHttpTransfers {
public:
    TOruHttpTransfers() = default;
    ~TOruHttpTransfers() { ReleaseAllHttp(); }
    TOruHttpTransfers(const TOruHttpTransfers&) = delete;
    TOruHttpTransfers& operator=(const TOruHttpTransfers&) = delete;

    // With a picture fit, a picture download hands over a decoded image (HttpImage) fitted to it.
    TOruGetHttpThread* StartHttpGet(const std::string& url, bool convert, int tries,
        const TProxySettings& proxy, std::optional<QSize> pictureFit = std::nullopt);
    bool HttpDone(const TOruGetHttpThread* handle) const;
    std::string HttpError(const TOruGetHttpThread* handle) const;
    // The downloaded or converted bytes, owned by the transfer until it is released; nullptr while
    // running, after a failure, or for a handle that is not in the list.
    const std::string* HttpResult(const TOruGetHttpThread* handle) const;
    // The decoded picture of a download started with a picture fit, owned by the transfer until it is
    // released (a null image when it did not decode); nullptr while running or after a failure.
    const QImage* HttpImage(const TOruGetHttpThread* handle) const;
    void ReleaseHttp(TOruGetHttpThread* handle);
    void ReleaseAllHttp();
    // The stall limit of the downloads started from now on; tests shorten it.
    void SetLowSpeedLimit(long bytesPerSecond, long seconds)
    {
        FLowSpeedBytesPerSecond = bytesPerSecond;
        FLowSpeedSeconds = seconds;
    }

private:
    const TOruGetHttpThread* Find(const TOruGetHttpThread* handle) const;

    mutable std::mutex FLock;
    std::vector<std::unique_ptr<TOruGetHttpThread>> FHttpTransfers;
    long FLowSpeedBytesPerSecond = HttpLowSpeedBytesPerSecond;
    long FLowSpeedSeconds = HttpLowSpeedSeconds;
};

// ---- Photo upload (OruPhotoUpload.cpp) -----------------------------------------------------------

// The address of the photo-upload page (a build constant).
std::string PhotoUploadUrl();

// Fits the picture into 200 x 200 keeping its proportions, saves it as "newphoto.jpg" in storeFolder
// and posts it with the user's name and password as a multipart form to uploadUrl. Returns the reply
// body, the error's message when the post failed, or the empty text for a picture without width or
// height. Blocks the caller; the post reports its progress through the work events.
std::string UploadPhoto(const QImage& picture, const std::string& userName, const std::string& password,
    const std::string& storeFolder, const std::string& uploadUrl, const TWorkEvents& events);

// The size a picture of width x height is uploaded with.
struct TPhotoSize {
    int Width;
    int Height;
};
TPhotoSize PhotoUploadSize(int width, int height);

} // namespace oru
