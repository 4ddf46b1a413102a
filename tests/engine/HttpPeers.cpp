/*
 * Supplies the peers for HTTP tests: a server in the test process with fixed routes, a real
 * tinyproxy as a child process, and helpers that make picture bytes. Request handlers run on the
 * server's threads while the test sets content and reads counters, so they share that state under
 * FLock. FChanged signals both that a slow request has arrived and that the server is closing.
 * Both constructors wait for their peer to come up, and the destructors stop it and wait for it to
 * end.
 */
#include "tests/engine/HttpPeers.h"
#include "tests/support/FreePort.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <QBuffer>
#include <QByteArray>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oru::test {

// Routes are registered before the thread starts, so no request meets a half-built table. Record
// takes FLock itself, which is why handlers call it before locking.
THttpTestServer::THttpTestServer()
{
    FServer.Get("/list.txt", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        std::lock_guard lock(FLock);
        response.set_content(FList, "text/plain");
    });
    FServer.Get("/hostsa.txt", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        std::lock_guard lock(FLock);
        response.set_content(FList, "text/plain");
    });
    FServer.Get(
        R"(/(pics|flaky)/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            Record(request);
            std::lock_guard lock(FLock);
            // Record has already counted this request, so the first one for a path sees 1 and
            // fails, and a retry succeeds. The count is kept per path, so each flaky file fails
            // once.
            if (request.matches[1] == "flaky" && FHits[request.path] == 1) {
                response.status = 500;
                return;
            }
            // Files are keyed by the name after the folder, so the same bytes are served under
            // pics and flaky.
            auto file = FFiles.find(request.matches[2]);
            if (file == FFiles.end()) {
                response.status = 404;
                return;
            }
            response.set_content(file->second, "application/octet-stream");
        });
    FServer.Get(R"(/pictures/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        std::unique_lock lock(FLock);
        ++FPictureRequests;
        // Waiting on the condition instead of sleeping frees the lock for other requests and lets
        // shutdown cut the delay short. A notification from the slow route does not end it,
        // because the predicate looks only at FClosing.
        FChanged.wait_for(lock, std::chrono::milliseconds(FPictureDelayMs), [this] { return FClosing; });
        // Tested after the delay, so a failure switched on while a request waits still applies to
        // it.
        if (FPicturesFailing) {
            response.status = 500;
            return;
        }
        // The extension alone picks the format, in either case, and any other name gets a JPEG.
        // The content type is the same for all, so it does not tell the client the format.
        const QString name = QString::fromStdString(request.matches[1]).toLower();
        const QImage picture = SolidImage(PictureWidth, PictureHeight, QColor(30, 140, 90));
        std::string bytes;
        if (name.endsWith(".gif"))
            bytes = GifBytes(PictureWidth, PictureHeight, { QColor(30, 140, 90) });
        else if (name.endsWith(".png"))
            bytes = PictureBytes(picture, "PNG");
        else if (name.endsWith(".bmp"))
            bytes = PictureBytes(picture, "BMP");
        else
            bytes = PictureBytes(picture, "JPEG");
        response.set_content(bytes, "application/octet-stream");
    });
    FServer.Get("/missing", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.status = 404;
    });
    FServer.Get("/slow", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        std::unique_lock lock(FLock);
        // Announced before blocking, so WaitForSlowRequest returns only once the request is really
        // being held. It then stays held until the server closes.
        FSlowHeld = true;
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FClosing; });
        FSlowHeld = false;
        response.set_content("late", "text/plain");
    });
    FServer.Get("/big", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.set_chunked_content_provider(
            "application/octet-stream", [sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                const std::string chunk(1 << 20, 'x');
                // Sends 17 chunks of 1 MiB and then ends. The chunked form announces no total
                // length, so a client learns the size only by counting what it receives.
                if (sent >= (17u << 20)) {
                    sink.done();
                    return true;
                }
                sent += chunk.size();
                return sink.write(chunk.data(), chunk.size());
            });
    });
    FServer.Get("/redirect", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.set_redirect(request.get_param_value("to"));
    });
    FServer.Post(
        "/oru/uploadphoto.php", [this](const httplib::Request& request, httplib::Response& response) {
            Record(request);
            if (!request.is_multipart_form_data() || !request.has_file("photo")) {
                response.status = 400;
                return;
            }
            const httplib::MultipartFormData photo = request.get_file_value("photo");
            QImage image;
            // Bytes that cannot be decoded leave a null image, and the reply then reads "OK 0x0".
            image.loadFromData(
                QByteArray(photo.content.data(), static_cast<qsizetype>(photo.content.size())), "JPEG");
            std::lock_guard lock(FLock);
            FUpload
                = { request.get_file_value("username").content, request.get_file_value("password").content,
                      photo.content_type, photo.filename, image.width(), image.height() };
            response.set_content(
                "OK " + std::to_string(image.width()) + "x" + std::to_string(image.height()), "text/plain");
        });
    // The system picks the port, so several servers can run side by side. It must be known before
    // Url is used.
    FPort = FServer.bind_to_any_port("127.0.0.1");
    if (FPort <= 0) {
        throw std::runtime_error("test server cannot bind");
    }
    // The socket listens from the bind on, so requests queue until the loop runs.
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    // A stop before the loop runs would be lost.
    while (!FServer.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

THttpTestServer::~THttpTestServer()
{
    {
        std::lock_guard lock(FLock);
        // Set under the lock so that a handler cannot test the flag, miss the notification and
        // then wait for good. The handlers must be let go before the join, which would otherwise
        // never return while a slow request is held.
        FClosing = true;
    }
    FChanged.notify_all();
    FServer.stop();
    FThread.join();
}

std::string THttpTestServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

void THttpTestServer::SetList(const std::string& text)
{
    std::lock_guard lock(FLock);
    FList = text;
}

void THttpTestServer::SetFile(const std::string& name, const std::string& bytes)
{
    std::lock_guard lock(FLock);
    FFiles[name] = bytes;
}

// A path never requested gives 0. The query string is not part of the key.
int THttpTestServer::Hits(const std::string& path) const
{
    std::lock_guard lock(FLock);
    auto hit = FHits.find(path);
    return hit == FHits.end() ? 0 : hit->second;
}

std::string THttpTestServer::LastTarget() const
{
    std::lock_guard lock(FLock);
    return FLastTarget;
}

std::string THttpTestServer::LastVia() const
{
    std::lock_guard lock(FLock);
    return FLastVia;
}

// Has no timeout, so the request to the slow route must already be under way on another thread.
void THttpTestServer::WaitForSlowRequest()
{
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FSlowHeld.load(); });
}

void THttpTestServer::SetPicturesFailing(bool failing)
{
    std::lock_guard lock(FLock);
    FPicturesFailing = failing;
}

void THttpTestServer::SetPictureDelayMs(int ms)
{
    std::lock_guard lock(FLock);
    FPictureDelayMs = ms;
}

// Counts requests as they arrive, including those still delayed and those answered with 500.
int THttpTestServer::PictureRequests() const
{
    std::lock_guard lock(FLock);
    return FPictureRequests;
}

THttpTestServer::TUpload THttpTestServer::LastUpload() const
{
    std::lock_guard lock(FLock);
    return FUpload;
}

void THttpTestServer::Record(const httplib::Request& request)
{
    std::lock_guard lock(FLock);
    ++FHits[request.path];
    // Unlike the path used for counting, the target keeps the query string.
    FLastTarget = request.target;
    // A proxy adds this header and a direct request has none, so an empty value tells the two
    // apart.
    FLastVia = request.get_header_value("Via");
}

namespace {

// Probes the port with a real connection and closes it at once.
bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

TTinyProxy::TTinyProxy(const std::string& user, const std::string& password)
{
    FPort = FreeLoopbackPort();
    const std::string config = (FFolder / "tinyproxy.conf").string();
    {
        // The enclosing block closes the stream, so the file is complete before the proxy reads
        // it.
        std::ofstream out(config);
        out << "Port " << FPort << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\nLogLevel Critical\n";
        // An empty user leaves this line out, and the proxy then asks for no login.
        if (!user.empty()) {
            out << "BasicAuth " << user << " " << password << "\n";
        }
    }
    FPid = ::fork();
    // The -d option keeps tinyproxy in the foreground, so FPid is the proxy itself and can be
    // signalled later. If it cannot be run, _exit ends the child without running the parent's exit
    // handlers.
    if (FPid == 0) {
        ::execlp("tinyproxy", "tinyproxy", "-d", "-c", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The proxy is a separate process: wait until it accepts connections.
    for (int i = 0; i < 500 && !Accepts(FPort); ++i) {
        int status = 0;
        // Notices a child that has already ended, for example with 127, instead of probing for the
        // full 500 rounds of 10 ms.
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            throw std::runtime_error("tinyproxy did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TTinyProxy::~TTinyProxy()
{
    if (FPid > 0) {
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
    }
}

QImage SolidImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Throws when Qt cannot write the format, so a test never continues with empty bytes.
std::string PictureBytes(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        throw std::runtime_error(std::string("cannot write ") + format);
    }
    return bytes.toStdString();
}

namespace {

// Low byte first, as GIF stores its numbers: 320 becomes 0x40 0x01.
void Put16(std::string& out, int value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

} // namespace

// Qt reads GIF but does not write it. Each frame is coded with 9-bit LZW codes, a clear code before
// every 250 pixels keeping the code width fixed; frame i uses palette entry i.
std::string GifBytes(int width, int height, const std::vector<QColor>& frames)
{
    std::string out = "GIF89a";
    Put16(out, width);
    Put16(out, height);
    out += static_cast<char>(0xF7);
    out += '\0';
    out += '\0';
    // The palette has 256 entries however few frames there are, with the unused ones black. Frame
    // numbers must stay below 256, as the codes from there on control the decoder.
    for (int i = 0; i < 256; ++i) {
        const QColor colour = i < static_cast<int>(frames.size()) ? frames[i] : QColor(Qt::black);
        out += static_cast<char>(colour.red());
        out += static_cast<char>(colour.green());
        out += static_cast<char>(colour.blue());
    }
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        out += "\x21\xF9\x04";
        out += '\0';
        Put16(out, 10);
        out += '\0';
        out += '\0';
        out += ',';
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, width);
        Put16(out, height);
        out += '\0';
        out += '\x08';
        std::string codes;
        uint32_t bits = 0;
        int bitCount = 0;
        // Packs codes from the lowest bit up and writes each full byte. For 256 and then 1 it
        // writes 0x00 and 0x03 and keeps two bits. At most 7 bits are left between calls, so 16
        // are the most ever held.
        auto put = [&](int code) {
            bits |= static_cast<uint32_t>(code) << bitCount;
            bitCount += 9;
            while (bitCount >= 8) {
                codes += static_cast<char>(bits & 0xff);
                bits >>= 8;
                bitCount -= 8;
            }
        };
        for (int pixel = 0; pixel < width * height; ++pixel) {
            // True for pixel 0 too, so each frame starts with a clear code.
            if (pixel % 250 == 0) {
                put(256);
            }
            put(static_cast<int>(frame));
        }
        put(257);
        // The last bits go out in a byte of their own, padded with zeros.
        if (bitCount > 0) {
            codes += static_cast<char>(bits & 0xff);
        }
        // A length byte can count to 255 at most, so 600 bytes become blocks of 255, 255 and 90.
        // The zero byte after the loop ends the frame's data.
        for (size_t at = 0; at < codes.size(); at += 255) {
            const std::string block = codes.substr(at, 255);
            out += static_cast<char>(block.size());
            out += block;
        }
        out += '\0';
    }
    out += ';';
    return out;
}

} // namespace oru::test
