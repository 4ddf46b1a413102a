/*
 * Downloads documents and pictures with libcurl, one thread for each transfer, and hands the
 * outcome to callers that poll by handle. StartHttpGet creates and lists a transfer, then starts
 * its thread; Execute makes the tries through Get, converts or decodes the body if asked, and sets
 * FDone last. Lookups give out a result once that flag is set. FLock guards the list of transfers,
 * while FTerminated carries the request to stop into a running transfer. A handle stays usable
 * until ReleaseHttp or ReleaseAllHttp.
 */
#include "engine/OruHttpCurl.h"

#include "profile/IniFile.h"

#include <algorithm>

#include <pthread.h>

namespace oru {

// The transfer's own HTTP client: the easy handle and the multi handle that runs it, so that Terminate
// can wake a waiting transfer. The multi handle is freed first.
struct TOruGetHttpThread::THttpClient {
    TCurlEasy Http { Curl().EasyInit() };
    TCurlMulti Multi { Curl().MultiInit() };
};

namespace {

// Ends the transfer when its thread has been asked to stop.
int Progress(void* terminated, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A result other than 0 makes libcurl abort the transfer.
    return static_cast<const std::atomic<bool>*>(terminated)->load() ? 1 : 0;
}

} // namespace

std::string EncodeUrlSpaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Spaces alone are replaced, so escapes already present survive: "a b%20c" becomes
        // "a%20b%20c".
        if (c == ' ') {
            out += "%20";
        } else {
            out += c;
        }
    }
    return out;
}

// --- TOruGetHttpThread ---

TOruGetHttpThread::TOruGetHttpThread(std::string url, bool convert, int tries, const TProxySettings& proxy)
    : FUrl(std::move(url))
    , FTries(std::max(tries, 1))
    , FConvert(convert)
{
    // Without libcurl every try of the transfer fails with the reason.
    if (!InitCurl(FHttpUnavailable)) {
        // FHttp stays null, which Get and Terminate test before using a handle.
        return;
    }
    FHttp = std::make_unique<THttpClient>();
    if (FConvert) {
        LoadPictureDecoders();
    }
    CURL* http = FHttp->Http.get();
    Curl().EasySetopt(http, CURLOPT_WRITEFUNCTION, &TOruGetHttpThread::WriteBody);
    Curl().EasySetopt(http, CURLOPT_WRITEDATA, this);
    // libcurl calls the progress function only when NOPROGRESS is switched off.
    Curl().EasySetopt(http, CURLOPT_NOPROGRESS, 0L);
    Curl().EasySetopt(http, CURLOPT_XFERINFOFUNCTION, &Progress);
    // libcurl keeps this address and that of the object itself, so the object must stay in place
    // while its handle lives.
    Curl().EasySetopt(http, CURLOPT_XFERINFODATA, &FTerminated);
    ApplyProxySettings(http, proxy);
}

TOruGetHttpThread::~TOruGetHttpThread()
{
    // A transfer that was never started has no thread to join. Otherwise the destructor blocks
    // until Execute returns, because destroying a joinable std::thread would end the program.
    if (FThread.joinable()) {
        Terminate();
        FThread.join();
    }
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
    // The flag is set before the wakeup, so that the loop in Get finds it when MultiPoll returns.
    FTerminated.store(true);
    if (FHttp) {
        Curl().MultiWakeup(FHttp->Multi.get());
    }
}

size_t TOruGetHttpThread::WriteBody(char* data, size_t size, size_t count, void* self)
{
    auto* thread = static_cast<TOruGetHttpThread*>(self);
    const size_t bytes = size * count;
    // The size is tested before appending, so the body never grows past the limit. FTooLarge lets
    // CurlErrorText tell this case from other write errors.
    if (thread->FScratch->size() + bytes > MaxHttpDocumentBytes) {
        thread->FTooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    thread->FScratch->append(data, bytes);
    return bytes;
}

bool TOruGetHttpThread::Get(const std::string& address, std::string& into, std::string& error)
{
    if (!FHttp) {
        error = FHttpUnavailable;
        return false;
    }
    CURL* http = FHttp->Http.get();
    CURLM* multi = FHttp->Multi.get();
    char errorBuffer[CURL_ERROR_SIZE];
    SetCommonOptions(http, errorBuffer);
    Curl().EasySetopt(http, CURLOPT_URL, address.c_str());
    Curl().EasySetopt(http, CURLOPT_LOW_SPEED_LIMIT, FLowSpeedBytesPerSecond);
    Curl().EasySetopt(http, CURLOPT_LOW_SPEED_TIME, FLowSpeedSeconds);
    FScratch = &into;
    FTooLarge = false;
    Curl().MultiAddHandle(multi, http);
    CURLcode result = CURLE_OK;
    bool finished = false;
    int running = 1;
    // MultiPerform moves the transfer on without blocking, and a DONE message carries its result.
    // Without such a message finished stays false, whatever ended the loop.
    while (!FTerminated.load()) {
        if (Curl().MultiPerform(multi, &running) != CURLM_OK) {
            break;
        }
        int queued = 0;
        while (CURLMsg* message = Curl().MultiInfoRead(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) {
            break;
        }
        // Sleeps until there is socket activity, a wakeup from Terminate or one second has passed.
        Curl().MultiPoll(multi, nullptr, 0, 1000, nullptr);
    }
    Curl().MultiRemoveHandle(multi, http);
    FScratch = nullptr;
    // errorBuffer lives on this stack frame, so the handle must let go of it before Get returns.
    Curl().EasySetopt(http, CURLOPT_ERRORBUFFER, nullptr);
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
    // A blank address runs no try and ends with no result and an empty error text.
    if (!address.empty()) {
        int left = FTries;
        do {
            --left;
            // A failed try may have left part of a body behind, which must not come before the
            // next one.
            scratch.clear();
            if (Get(address, scratch, failure)) {
                success = true;
                break;
            }
        } while (left > 0 && !FTerminated.load());
    }
    if (success) {
        if (FConvert && FDecodeImage) {
            FImage = DecodePicture(FUrl, scratch, FPictureFit);
            // The picture is in FImage; the empty result merely marks success, which HttpImage
            // tests before giving the image out.
            FResult.emplace();
        } else {
            FResult = FConvert ? ConvertPicture(FUrl, scratch) : std::move(scratch);
        }
    } else {
        FError = failure;
    }
    // This must stay the last write: the release order makes the results above visible to a thread
    // that reads the flag with acquire.
    FDone.store(true, std::memory_order_release);
}

// --- TOruHttpTransfers ---

TOruGetHttpThread* TOruHttpTransfers::StartHttpGet(const std::string& url, bool convert, int tries,
    const TProxySettings& proxy, std::optional<QSize> pictureFit)
{
    auto transfer = std::make_unique<TOruGetHttpThread>(url, convert, tries, proxy);
    TOruGetHttpThread* handle = transfer.get();
    // The limits and the picture size are set before Start, as the new thread reads them without a
    // lock.
    handle->SetLowSpeedLimit(FLowSpeedBytesPerSecond, FLowSpeedSeconds);
    if (pictureFit)
        handle->SetPictureFit(*pictureFit);
    {
        std::lock_guard lock(FLock);
        FHttpTransfers.push_back(std::move(transfer));
    }
    handle->Start();
    return handle;
}

const TOruGetHttpThread* TOruHttpTransfers::Find(const TOruGetHttpThread* handle) const
{
    // Callers hold FLock. The handle is compared and not dereferenced, so one already released
    // simply gives null.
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
    // An unfinished or unknown transfer gives an empty text as well, so HttpDone has to be asked
    // first.
    return transfer && transfer->Done() ? transfer->Error() : std::string();
}

const QImage* TOruHttpTransfers::HttpImage(const TOruGetHttpThread* handle) const
{
    std::lock_guard lock(FLock);
    const TOruGetHttpThread* transfer = Find(handle);
    // The pointer leads into the transfer and outlives the lock; it must not be used after the
    // handle is released.
    return transfer && transfer->Done() && transfer->Result() ? &transfer->Image() : nullptr;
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
    // Stopping them all before the first join lets the threads wind down together rather than one
    // after another.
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

} // namespace oru
