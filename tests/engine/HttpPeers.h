#pragma once

#include "tests/support/TempFolder.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>
#include <sys/types.h>

#include <QColor>
#include <QImage>

namespace oru::test {

// A real HTTP server on a free loopback port, with the endpoints the engine's transfers meet:
//   /list.txt, /hostsa.txt   the served address list (SetList)
//   /pics/<name>             the bytes given to SetFile for that name
//   /flaky/<name>            500 on the first request, then the file
//   /missing                 404
//   /slow                    holds the request until the server is destroyed
//   /big                     a chunked body larger than any document the client accepts
//   /redirect?to=<url>       302 to the given address
//   /oru/uploadphoto.php     checks the photo form and answers "OK <width>x<height>"
//   /pictures/<name>         a 320 x 240 picture in the format its extension names (.png, .jpg, .jpeg,
//                            .bmp, .gif), held for the picture delay first; 500 while pictures fail
class THttpTestServer {
public:
    THttpTestServer();
    ~THttpTestServer();

    std::string Url(const std::string& path) const;
    int Port() const { return FPort; }
    void SetList(const std::string& text);
    void SetFile(const std::string& name, const std::string& bytes);
    int Hits(const std::string& path) const;
    std::string LastTarget() const;
    std::string LastVia() const;
    // Blocks until the slow endpoint has a request waiting.
    void WaitForSlowRequest();
    bool SlowRequestHeld() const { return FSlowHeld.load(); }
    // How the /pictures/ endpoint answers from now on; requests already held keep their delay.
    void SetPicturesFailing(bool failing);
    void SetPictureDelayMs(int ms);
    int PictureRequests() const;
    static constexpr int PictureWidth = 320;
    static constexpr int PictureHeight = 240;

    struct TUpload {
        std::string UserName, Password, ContentType, FileName;
        int Width = 0, Height = 0;
    };
    TUpload LastUpload() const;

private:
    void Record(const httplib::Request& request);

    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::map<std::string, std::string> FFiles;
    std::map<std::string, int> FHits;
    std::string FList, FLastTarget, FLastVia;
    TUpload FUpload;
    bool FClosing = false;
    bool FPicturesFailing = false;
    int FPictureDelayMs = 0;
    int FPictureRequests = 0;
    std::atomic<bool> FSlowHeld { false };
};

// Debian's tinyproxy on a free loopback port, optionally with basic authentication.
class TTinyProxy {
public:
    explicit TTinyProxy(const std::string& user = {}, const std::string& password = {});
    ~TTinyProxy();
    int Port() const { return FPort; }

private:
    TTempFolder FFolder { "oru-tinyproxy-" };
    int FPort = 0;
    pid_t FPid = -1;
};

// Picture files made in the test: a solid picture in the given format ("BMP", "PNG", "JPEG"), or a
// GIF with one frame per colour.
std::string PictureBytes(const QImage& image, const char* format);
std::string GifBytes(int width, int height, const std::vector<QColor>& frames);
QImage SolidImage(int width, int height, QColor colour);

} // namespace oru::test
