#include "engine/OruGetHttpThread.h"

#include "profile/IniFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <pthread.h>

#ifndef ORU_PHOTO_UPLOAD_URL
#define ORU_PHOTO_UPLOAD_URL "http://127.0.0.1:8780/oru/uploadphoto.php"
#endif

namespace oru {

namespace {

constexpr const char* AllowedProtocols = "http,https";
// A picture larger than this box is decoded scaled down to fit it, keeping its proportions: neither the
// round picture's panel nor a photo shows more, even on a large screen.
constexpr int MaxPictureSide = 2048;
// What the decoder may allocate: a JPEG decodes straight at the scaled size; the other formats decode
// whole first (128 MiB is a 5792 x 5792 bitmap), so a small file that claims a huge picture is refused.
constexpr int MaxPictureAllocationMiB = 128;

// Qt ties its image plugins to the thread that loads them first; a worker thread ends long before the
// process, so the plugins are loaded on the thread that creates the transfers.
void LoadPictureDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* format : { "BMP", "PNG", "GIF", "JPEG" }) {
            QBuffer empty;
            empty.open(QIODevice::ReadOnly);
            QImageReader(&empty, format).canRead();
        }
    });
}

void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Settings every request of the client shares.
void SetCommonOptions(CURL* http, char* errorBuffer)
{
    curl_easy_setopt(http, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
    curl_easy_setopt(http, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
    curl_easy_setopt(http, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(http, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(http, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(http, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(http, CURLOPT_CONNECTTIMEOUT_MS, HttpConnectTimeoutMs);
    curl_easy_setopt(http, CURLOPT_TIMEOUT_MS, HttpTotalTimeoutMs);
    curl_easy_setopt(http, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxHttpDocumentBytes));
    curl_easy_setopt(http, CURLOPT_ERRORBUFFER, errorBuffer);
    errorBuffer[0] = 0;
}

std::string TooLargeText()
{
    return "Document larger than " + std::to_string(MaxHttpDocumentBytes >> 20) + " MiB";
}

std::string CurlErrorText(CURLcode code, const char* errorBuffer, bool tooLarge)
{
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return TooLargeText();
    }
    if (errorBuffer[0] != 0) {
        return errorBuffer;
    }
    return curl_easy_strerror(code);
}

std::string UpperExtension(std::string_view url)
{
    const size_t dot = url.find_last_of('.');
    if (dot == std::string_view::npos || url.find('/', dot) != std::string_view::npos) {
        return {};
    }
    std::string ext(url.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return ext;
}

void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A 32-bit bottom-up BMP (BITMAPFILEHEADER + BITMAPINFOHEADER, BI_RGB) of an RGB32 image.
std::string WriteBmp32(const QImage& image)
{
    const uint32_t width = static_cast<uint32_t>(image.width());
    const uint32_t height = static_cast<uint32_t>(image.height());
    const uint32_t pixelBytes = width * height * 4;
    std::string out;
    out.reserve(54 + pixelBytes);
    out += "BM";
    PutLe(out, 54 + pixelBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, width, 4);
    PutLe(out, height, 4);
    PutLe(out, 1, 2);
    PutLe(out, 32, 2);
    PutLe(out, 0, 4); // BI_RGB
    PutLe(out, pixelBytes, 4);
    PutLe(out, 2835, 4); // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    // RGB32 holds each pixel as 0xffRRGGBB, which is B, G, R, 255 in memory on a little-endian machine.
    for (int y = image.height() - 1; y >= 0; --y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (uint32_t x = 0; x < width; ++x) {
            PutLe(out, row[x], 4);
        }
    }
    return out;
}

} // namespace

std::string EncodeUrlSpaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ') {
            out += "%20";
        } else {
            out += c;
        }
    }
    return out;
}

std::string PhotoUploadUrl()
{
    const char* overridden = std::getenv("ORU_PHOTO_UPLOAD_URL");
    return overridden && *overridden ? overridden : ORU_PHOTO_UPLOAD_URL;
}

void ApplyProxySettings(CURL* http, const TProxySettings& proxy)
{
    // An empty no-proxy list keeps the environment's no_proxy from bypassing the chosen proxy.
    curl_easy_setopt(http, CURLOPT_NOPROXY, "");
    if (!proxy.UseProxy) {
        // Empty means no proxy at all, whatever the environment's http_proxy says.
        curl_easy_setopt(http, CURLOPT_PROXY, "");
        curl_easy_setopt(http, CURLOPT_PROXYPORT, 0L);
        curl_easy_setopt(http, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NONE));
        return;
    }
    curl_easy_setopt(http, CURLOPT_PROXY, proxy.Server.c_str());
    curl_easy_setopt(http, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(http, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
    const bool basicAuth = !Trim(proxy.Username).empty() && !Trim(proxy.Password).empty();
    if (basicAuth) {
        curl_easy_setopt(http, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        curl_easy_setopt(http, CURLOPT_PROXYUSERNAME, proxy.Username.c_str());
        curl_easy_setopt(http, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
    } else {
        // libcurl sends credentials whenever a proxy user name is set, so without basic
        // authentication the name stays off the request.
        curl_easy_setopt(http, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NONE));
    }
}

std::string ConvertPicture(std::string_view url, std::string_view bytes)
{
    const std::string ext = UpperExtension(url);
    const char* format = nullptr;
    if (ext == ".BMP") {
        format = "BMP";
    } else if (ext == ".PNG") {
        format = "PNG";
    } else if (ext == ".GIF") {
        format = "GIF";
    } else if (ext == ".JPG" || ext == ".JPEG") {
        format = "JPEG";
    } else {
        return {};
    }
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(MaxPictureAllocationMiB);
    if (const QSize size = reader.size();
        size.isValid() && (size.width() > MaxPictureSide || size.height() > MaxPictureSide)) {
        reader.setScaledSize(
            size.scaled(MaxPictureSide, MaxPictureSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        return {};
    }
    QImage bitmap(decoded.size(), QImage::Format_RGB32);
    if (bitmap.isNull()) {
        return {};
    }
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, decoded);
    }
    return WriteBmp32(bitmap);
}

// --- TOruGetHttpThread ---

TOruGetHttpThread::TOruGetHttpThread(std::string url, bool convert, int tries, const TProxySettings& proxy)
    : FUrl(std::move(url))
    , FTries(std::max(tries, 1))
    , FConvert(convert)
{
    InitCurl();
    if (FConvert) {
        LoadPictureDecoders();
    }
    FHttp = curl_easy_init();
    FMulti = curl_multi_init();
    curl_easy_setopt(FHttp, CURLOPT_WRITEFUNCTION, &TOruGetHttpThread::WriteBody);
    curl_easy_setopt(FHttp, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(FHttp, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(FHttp, CURLOPT_XFERINFOFUNCTION, &TOruGetHttpThread::Progress);
    curl_easy_setopt(FHttp, CURLOPT_XFERINFODATA, this);
    ApplyProxySettings(FHttp, proxy);
}

TOruGetHttpThread::~TOruGetHttpThread()
{
    if (FThread.joinable()) {
        Terminate();
        FThread.join();
    }
    curl_multi_cleanup(FMulti);
    curl_easy_cleanup(FHttp);
}

void TOruGetHttpThread::Start()
{
    FThread = std::thread([this] {
        // Linux keeps 15 characters of a thread's name.
        pthread_setname_np(pthread_self(), std::string(HttpThreadName, 15).c_str());
        Execute();
    });
}

void TOruGetHttpThread::Terminate()
{
    FTerminated.store(true);
    curl_multi_wakeup(FMulti);
}

size_t TOruGetHttpThread::WriteBody(char* data, size_t size, size_t count, void* self)
{
    auto* thread = static_cast<TOruGetHttpThread*>(self);
    const size_t bytes = size * count;
    if (thread->FScratch->size() + bytes > MaxHttpDocumentBytes) {
        thread->FTooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    thread->FScratch->append(data, bytes);
    return bytes;
}

int TOruGetHttpThread::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<TOruGetHttpThread*>(self)->FTerminated.load() ? 1 : 0;
}

bool TOruGetHttpThread::Get(const std::string& address, std::string& into, std::string& error)
{
    char errorBuffer[CURL_ERROR_SIZE];
    SetCommonOptions(FHttp, errorBuffer);
    curl_easy_setopt(FHttp, CURLOPT_URL, address.c_str());
    curl_easy_setopt(FHttp, CURLOPT_LOW_SPEED_LIMIT, FLowSpeedBytesPerSecond);
    curl_easy_setopt(FHttp, CURLOPT_LOW_SPEED_TIME, FLowSpeedSeconds);
    FScratch = &into;
    FTooLarge = false;
    curl_multi_add_handle(FMulti, FHttp);
    CURLcode result = CURLE_OK;
    bool finished = false;
    int running = 1;
    while (!FTerminated.load()) {
        if (curl_multi_perform(FMulti, &running) != CURLM_OK) {
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(FMulti, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) {
            break;
        }
        curl_multi_poll(FMulti, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(FMulti, FHttp);
    FScratch = nullptr;
    curl_easy_setopt(FHttp, CURLOPT_ERRORBUFFER, nullptr);
    if (!finished) {
        error = "Transfer cancelled";
        return false;
    }
    if (result != CURLE_OK) {
        error = CurlErrorText(result, errorBuffer, FTooLarge);
        return false;
    }
    return true;
}

void TOruGetHttpThread::Execute()
{
    FResult.reset();
    FError.clear();
    std::string scratch;
    std::string failure;
    bool success = false;
    const std::string address = EncodeUrlSpaces(Trim(FUrl));
    if (!address.empty()) {
        int left = FTries;
        do {
            --left;
            scratch.clear();
            if (Get(address, scratch, failure)) {
                success = true;
                break;
            }
        } while (left > 0 && !FTerminated.load());
    }
    if (success) {
        FResult = FConvert ? ConvertPicture(FUrl, scratch) : std::move(scratch);
    } else {
        FError = failure;
    }
    FDone.store(true, std::memory_order_release);
}

// --- TOruHttpTransfers ---

TOruGetHttpThread* TOruHttpTransfers::StartHttpGet(
    const std::string& url, bool convert, int tries, const TProxySettings& proxy)
{
    auto transfer = std::make_unique<TOruGetHttpThread>(url, convert, tries, proxy);
    TOruGetHttpThread* handle = transfer.get();
    handle->SetLowSpeedLimit(FLowSpeedBytesPerSecond, FLowSpeedSeconds);
    {
        std::lock_guard lock(FLock);
        FHttpTransfers.push_back(std::move(transfer));
    }
    handle->Start();
    return handle;
}

const TOruGetHttpThread* TOruHttpTransfers::Find(const TOruGetHttpThread* handle) const
{
    for (const auto& transfer : FHttpTransfers) {
        if (transfer.get() == handle) {
            return handle;
        }
    }
    return nullptr;
}

bool TOruHttpTransfers::HttpDone(const TOruGetHttpThread* handle) const
{
    std::lock_guard lock(FLock);
    const TOruGetHttpThread* transfer = Find(handle);
    return transfer && transfer->Done();
}

std::string TOruHttpTransfers::HttpError(const TOruGetHttpThread* handle) const
{
    std::lock_guard lock(FLock);
    const TOruGetHttpThread* transfer = Find(handle);
    return transfer && transfer->Done() ? transfer->Error() : std::string();
}

const std::string* TOruHttpTransfers::HttpResult(const TOruGetHttpThread* handle) const
{
    std::lock_guard lock(FLock);
    const TOruGetHttpThread* transfer = Find(handle);
    return transfer && transfer->Done() ? transfer->Result() : nullptr;
}

void TOruHttpTransfers::ReleaseHttp(TOruGetHttpThread* handle)
{
    std::unique_ptr<TOruGetHttpThread> released;
    {
        std::lock_guard lock(FLock);
        auto it = std::find_if(FHttpTransfers.begin(), FHttpTransfers.end(),
            [handle](const auto& transfer) { return transfer.get() == handle; });
        if (it == FHttpTransfers.end()) {
            return;
        }
        released = std::move(*it);
        FHttpTransfers.erase(it);
    }
    // Destroyed outside the lock: it waits for the thread, and lookups of other transfers go on.
    released.reset();
}

void TOruHttpTransfers::ReleaseAllHttp()
{
    std::vector<std::unique_ptr<TOruGetHttpThread>> released;
    {
        std::lock_guard lock(FLock);
        released.swap(FHttpTransfers);
    }
    for (auto& transfer : released) {
        transfer->Terminate();
    }
    for (auto& transfer : released) {
        // A transfer cannot wait for its own thread; it is left to run out.
        if (transfer->ThreadId() == std::this_thread::get_id()) {
            (void)transfer.release();
        }
    }
    released.clear();
}

// --- Photo upload ---

TPhotoSize PhotoUploadSize(int width, int height)
{
    const double w = width;
    const double h = height;
    // Rounded to the nearest, ties to even; an extreme strip keeps at least one pixel.
    if (w / h > 1) {
        return { 200, std::max(1, static_cast<int>(std::nearbyint(h / w * 200))) };
    }
    return { std::max(1, static_cast<int>(std::nearbyint(w / h * 200))), 200 };
}

namespace {

struct TUploadProgress {
    const TWorkEvents* Events;
    bool Begun = false;
    curl_off_t Sent = -1;
};

int UploadProgress(void* data, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto* progress = static_cast<TUploadProgress*>(data);
    if (uploadTotal <= 0) {
        return 0;
    }
    if (!progress->Begun) {
        progress->Begun = true;
        if (progress->Events->OnWorkBegin) {
            progress->Events->OnWorkBegin(wmWrite, uploadTotal);
        }
    }
    if (uploaded != progress->Sent) {
        progress->Sent = uploaded;
        if (progress->Events->OnWork) {
            progress->Events->OnWork(wmWrite, uploaded);
        }
    }
    return 0;
}

size_t AppendReply(char* data, size_t size, size_t count, void* reply)
{
    auto* text = static_cast<std::string*>(reply);
    const size_t bytes = size * count;
    if (text->size() + bytes > MaxHttpDocumentBytes) {
        return CURL_WRITEFUNC_ERROR;
    }
    text->append(data, bytes);
    return bytes;
}

} // namespace

std::string UploadPhoto(const QImage& picture, const std::string& userName, const std::string& password,
    const std::string& storeFolder, const std::string& uploadUrl, const TWorkEvents& events)
{
    if (picture.width() == 0 || picture.height() == 0) {
        return {};
    }
    const TPhotoSize size = PhotoUploadSize(picture.width(), picture.height());
    const QImage photo
        = picture.scaled(size.Width, size.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::string path = storeFolder + "newphoto.jpg";
    {
        QImageWriter writer(QString::fromLocal8Bit(path.c_str()), "JPEG");
        if (!writer.write(photo)) {
            return "Cannot save " + path + ": " + writer.errorString().toStdString();
        }
    }

    InitCurl();
    CURL* http = curl_easy_init();
    char errorBuffer[CURL_ERROR_SIZE];
    SetCommonOptions(http, errorBuffer);
    // The upload never goes through the proxy.
    ApplyProxySettings(http, TProxySettings {});
    curl_easy_setopt(http, CURLOPT_URL, uploadUrl.c_str());
    curl_easy_setopt(http, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(http, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    curl_easy_setopt(http, CURLOPT_HTTPHEADER, headers);

    curl_mime* form = curl_mime_init(http);
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, "username");
    curl_mime_data(part, userName.data(), userName.size());
    part = curl_mime_addpart(form);
    curl_mime_name(part, "password");
    curl_mime_data(part, password.data(), password.size());
    part = curl_mime_addpart(form);
    curl_mime_name(part, "photo");
    curl_mime_filedata(part, path.c_str());
    curl_mime_filename(part, "newphoto.jpg");
    curl_mime_type(part, "image/jpeg");
    curl_easy_setopt(http, CURLOPT_MIMEPOST, form);

    std::string reply;
    curl_easy_setopt(http, CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(http, CURLOPT_WRITEDATA, &reply);
    TUploadProgress progress { &events };
    curl_easy_setopt(http, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(http, CURLOPT_XFERINFOFUNCTION, &UploadProgress);
    curl_easy_setopt(http, CURLOPT_XFERINFODATA, &progress);

    const CURLcode code = curl_easy_perform(http);
    std::string result = code == CURLE_OK ? std::move(reply) : CurlErrorText(code, errorBuffer, false);
    curl_easy_cleanup(http);
    curl_mime_free(form);
    curl_slist_free_all(headers);
    if (progress.Begun && events.OnWorkEnd) {
        events.OnWorkEnd(wmWrite);
    }
    return result;
}

} // namespace oru
