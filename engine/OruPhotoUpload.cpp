/*
 * Shrinks or enlarges a picture to the upload size, saves it as a JPEG and posts that file with
 * the user's credentials, blocking until the reply is in. UploadPhoto runs the steps in order, and
 * PostPhoto builds the form and performs the transfer. During the transfer libcurl calls back into
 * UploadProgress and AppendReply, which fill the progress record and the reply text that live on
 * the callers' stacks.
 */
#include "engine/OruHttpCurl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QImage>
#include <QImageWriter>
#include <QString>

#ifndef ORU_PHOTO_UPLOAD_URL
#define ORU_PHOTO_UPLOAD_URL "http://127.0.0.1:8780/oru/uploadphoto.php"
#endif

namespace oru {

std::string PhotoUploadUrl()
{
    // A non-empty environment variable wins over the address built in.
    const char* overridden = std::getenv("ORU_PHOTO_UPLOAD_URL");
    return overridden && *overridden ? overridden : ORU_PHOTO_UPLOAD_URL;
}

// The longer side becomes 200 and the other follows the ratio: 400 x 300 gives 200 x 150, and 100
// x 50 grows to 200 x 100. A 3000 x 5 strip would round to height 0, so it gets 1. The height must
// not be zero; UploadPhoto returns before calling this for such a picture.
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

// Progress state of one post. Sent starts at -1 so that a first count of 0 bytes is still
// reported, and Begun tells UploadPhoto whether an end event is due.
struct TUploadProgress {
    const TWorkEvents* Events;
    bool Begun = false;
    curl_off_t Sent = -1;
};

int UploadProgress(void* data, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto* progress = static_cast<TUploadProgress*>(data);
    // No total is known yet, so the begin event waits for a call that has one; returning 0 lets
    // the transfer go on.
    if (uploadTotal <= 0) {
        return 0;
    }
    if (!progress->Begun) {
        progress->Begun = true;
        if (progress->Events->OnWorkBegin) {
            progress->Events->OnWorkBegin(wmWrite, uploadTotal);
        }
    }
    // libcurl also calls when nothing has moved, so only a changed count becomes an event.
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
    // Tested before appending, so the reply never grows past the limit; one of exactly 16 MiB
    // still fits. The error value makes libcurl abort the transfer.
    if (text->size() + bytes > MaxHttpDocumentBytes) {
        return CURL_WRITEFUNC_ERROR;
    }
    text->append(data, bytes);
    return bytes;
}

// Posts the saved photo with the user's name and password as a multipart form; returns the reply body,
// or the error's message when the post failed. Every handle is freed before it returns.
std::string PostPhoto(const std::string& path, const std::string& userName, const std::string& password,
    const std::string& uploadUrl, TUploadProgress& progress)
{
    if (std::string unavailable; !InitCurl(unavailable)) {
        return unavailable;
    }
    // Declared before the handle so that it outlives it: libcurl keeps the pointer and writes
    // messages into it.
    char errorBuffer[CURL_ERROR_SIZE];
    std::string reply;
    // The form and the header list are freed after the handle that uses them.
    TCurlSlist headers;
    TCurlMime form;
    const TCurlEasy holder(Curl().EasyInit());
    CURL* http = holder.get();
    SetCommonOptions(http, errorBuffer);
    // The upload never goes through the proxy.
    ApplyProxySettings(http, TProxySettings {});
    Curl().EasySetopt(http, CURLOPT_URL, uploadUrl.c_str());
    Curl().EasySetopt(http, CURLOPT_COOKIEFILE, "");
    Curl().EasySetopt(http, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    headers.reset(Curl().SlistAppend(nullptr, "Accept: text/html, */*"));
    Curl().EasySetopt(http, CURLOPT_HTTPHEADER, headers.get());

    form.reset(Curl().MimeInit(http));
    curl_mimepart* part = Curl().MimeAddpart(form.get());
    Curl().MimeName(part, "username");
    Curl().MimeData(part, userName.data(), userName.size());
    part = Curl().MimeAddpart(form.get());
    Curl().MimeName(part, "password");
    Curl().MimeData(part, password.data(), password.size());
    part = Curl().MimeAddpart(form.get());
    Curl().MimeName(part, "photo");
    // Only the path is given here; libcurl reads the file during EasyPerform, so it must stay in
    // place until then.
    Curl().MimeFiledata(part, path.c_str());
    Curl().MimeFilename(part, "newphoto.jpg");
    Curl().MimeType(part, "image/jpeg");
    Curl().EasySetopt(http, CURLOPT_MIMEPOST, form.get());

    Curl().EasySetopt(http, CURLOPT_WRITEFUNCTION, &AppendReply);
    Curl().EasySetopt(http, CURLOPT_WRITEDATA, &reply);
    // libcurl leaves progress reporting off by default, and UploadProgress would not be called
    // without this.
    Curl().EasySetopt(http, CURLOPT_NOPROGRESS, 0L);
    Curl().EasySetopt(http, CURLOPT_XFERINFOFUNCTION, &UploadProgress);
    Curl().EasySetopt(http, CURLOPT_XFERINFODATA, &progress);

    const CURLcode code = Curl().EasyPerform(http);
    return code == CURLE_OK ? std::move(reply) : CurlErrorText(code, errorBuffer, false);
}

} // namespace

std::string UploadPhoto(const QImage& picture, const std::string& userName, const std::string& password,
    const std::string& storeFolder, const std::string& uploadUrl, const TWorkEvents& events)
{
    if (picture.width() == 0 || picture.height() == 0) {
        return {};
    }
    const TPhotoSize size = PhotoUploadSize(picture.width(), picture.height());
    // The size already holds the proportions, so the picture is scaled to exactly these sides.
    const QImage photo
        = picture.scaled(size.Width, size.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The name is joined directly, so storeFolder must end with a path separator.
    const std::string path = storeFolder + "newphoto.jpg";
    {
        // The block destroys the writer, and so closes the file, before PostPhoto reads it.
        QImageWriter writer(QString::fromLocal8Bit(path.c_str()), "JPEG");
        if (!writer.write(photo)) {
            return "Cannot save " + path + ": " + writer.errorString().toStdString();
        }
    }

    TUploadProgress progress { &events };
    std::string result = PostPhoto(path, userName, password, uploadUrl, progress);
    // Also sent after a failed post, so that a begin event is matched by an end; a post that never
    // reached a known total sends neither.
    if (progress.Begun && events.OnWorkEnd) {
        events.OnWorkEnd(wmWrite);
    }
    return result;
}

} // namespace oru
