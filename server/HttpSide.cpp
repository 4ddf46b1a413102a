/*
 * Answers the server's HTTP requests: the game's address list, pictures, photos, registration and
 * the upload of a photo. Start registers the routes, binds the port and runs the library's
 * listening loop on a thread of its own, which Stop ends. Each connection passes TGuardedServer,
 * which limits connections per address and talks through a TDeadlineStream, while Serve puts a
 * request held in memory through the same routes without a socket. Handlers can run on several
 * threads at once, so the connection counts and registration times are kept under locks; accounts
 * are left to FHost.
 */
#include "server/HttpSide.h"

#include "base/Clock.h"
#include "server/AccountStore.h"
#include "server/Jpeg.h"
#include "server/LogText.h"
#include "server/Metrics.h"
#include "server/PrivateFiles.h"
#include "server/WebPages.h"

#include <httplib.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace oru {

namespace {

constexpr int MaxPhotoSide = 2048;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string ContentType(const std::string& name)
{
    // "A.JPG" gives ".jpg" and so image/jpeg; a name without a dot has no extension and falls
    // through to the last line.
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : Lower(name.substr(dot));
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".png")
        return "image/png";
    if (ext == ".gif")
        return "image/gif";
    if (ext == ".bmp")
        return "image/bmp";
    return "application/octet-stream";
}

bool ReadFile(const std::filesystem::path& path, std::string& out)
{
    // out is left as it was when the file cannot be opened. An empty file counts as read: out
    // becomes empty and the result is true.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return true;
}

// The value of a form field: a multipart part or a URL-encoded parameter.
std::string Field(const httplib::Request& req, const std::string& name)
{
    if (req.has_file(name))
        return req.get_file_value(name).content;
    return req.get_param_value(name);
}

void Reply(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    res.set_content(text, "text/plain");
}

// One request held in memory, its response collected beside it.
class TMemoryHttpStream final : public httplib::Stream {
public:
    // The request is kept by reference, so the string must outlive the stream; in Process both
    // last for one call.
    TMemoryHttpStream(const std::string& request, std::string remoteAddress)
        : FRequest(request)
        , FRemote(std::move(remoteAddress))
    {
    }
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        // At the end of the request n is 0, which tells the library that no more will come.
        const size_t n = std::min(size, FRequest.size() - FRead);
        std::copy_n(FRequest.data() + FRead, n, ptr);
        FRead += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        FResponse.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        // The handlers see this address as the client's; the port is the same for every request in
        // memory.
        ip = FRemote;
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 8780;
    }
    socket_t socket() const override { return INVALID_SOCKET; }
    const std::string& Response() const { return FResponse; }

private:
    const std::string& FRequest;
    size_t FRead = 0;
    std::string FRemote;
    std::string FResponse;
};

constexpr int64_t HourMs = 3600 * 1000;

using TSteady = std::chrono::steady_clock;

std::string AddressOf(const sockaddr_storage& address)
{
    // A family other than IPv4 and IPv6, or a failed conversion, leaves text empty and gives
    // "unknown". Such peers then share one entry in the count per address.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text[0] ? text : "unknown";
}

int PortOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

// One HTTP connection's socket as the library reads and writes it. Every wait ends at the earliest of
// the time-out of one read or write, the deadline of the request under way and the server's stop, so a
// client that sends its request a byte at a time cannot keep a thread beyond the deadline.
class TDeadlineStream final : public httplib::Stream {
public:
    TDeadlineStream(socket_t sock, std::chrono::milliseconds readTimeout,
        std::chrono::milliseconds writeTimeout, std::function<bool()> stopping)
        : FSocket(sock)
        , FReadTimeout(readTimeout)
        , FWriteTimeout(writeTimeout)
        , FStopping(std::move(stopping))
    {
    }

    // Set anew for each request; until the first, FDeadline is time_point::max() and cuts no wait
    // short. FExpired is not reset here.
    void SetDeadline(TSteady::time_point deadline) { FDeadline = deadline; }
    // True once a wait ended at the request's deadline.
    bool Expired() const { return FExpired; }
    // Waits for the first byte of a request for at most timeout; false when none came.
    bool WaitRequest(std::chrono::milliseconds timeout)
    {
        // Bytes already buffered can be the start of the next request, and poll would not report
        // them. The wait is not cut to FDeadline, which at this point is still the previous
        // request's.
        return FBufferUsed < FBufferFilled || Wait(POLLIN, TSteady::now() + timeout);
    }

    bool is_readable() const override
    {
        // With a read time-out of 10 s and 4 s left of the request, the wait lasts 4 s at most.
        return FBufferUsed < FBufferFilled
            || Wait(POLLIN, std::min(FDeadline, TSteady::now() + FReadTimeout));
    }
    bool is_writable() const override
    {
        return Wait(POLLOUT, std::min(FDeadline, TSteady::now() + FWriteTimeout));
    }

    ssize_t read(char* ptr, size_t size) override
    {
        // The socket is read in chunks of up to 4096 bytes, so the library's small reads do not
        // each cost a system call. With 100 bytes held, a read of 500 returns 100 and the caller
        // asks again.
        if (FBufferUsed == FBufferFilled) {
            if (!is_readable())
                return -1;
            const ssize_t n = ::recv(FSocket, FBuffer.data(), FBuffer.size(), 0);
            // 0 (the client has closed) and errors are passed on, with the buffer still empty.
            if (n <= 0)
                return n;
            FBufferUsed = 0;
            FBufferFilled = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, FBufferFilled - FBufferUsed);
        std::memcpy(ptr, FBuffer.data() + FBufferUsed, n);
        FBufferUsed += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process. The count returned may be below size.
        return ::send(FSocket, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Name(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Name(getsockname, ip, port); }
    socket_t socket() const override { return FSocket; }

private:
    // True when poll reports the socket, which includes a hang-up or an error: the recv or send
    // that follows then tells which. False stands for a time-out, a stop or a failed poll, and of
    // these a time-out at the deadline also sets FExpired.
    bool Wait(short events, TSteady::time_point until) const
    {
        for (;;) {
            if (FStopping())
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TSteady::now());
            if (left.count() <= 0) {
                // For reads and writes until is the earlier of the two limits, so this tells them
                // apart. With a time-out of 10 s and 4 s left of the request it holds; with 20 s
                // left the time-out came first and FExpired stays as it was.
                if (until >= FDeadline)
                    FExpired = true;
                return false;
            }
            // Short slices, so a stopping server does not wait for a silent client.
            pollfd p { FSocket, events, 0 };
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
            if (ready > 0)
                return true;
            // A poll interrupted by a signal (EINTR) is no failure: the loop works out the time
            // left and waits again.
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    template <class F> void Name(F getName, std::string& ip, int& port) const
    {
        // getpeername and getsockname take the same arguments, so one function serves both ends. A
        // failed call gives an empty address and port 0.
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (getName(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ip.clear();
            port = 0;
            return;
        }
        ip = AddressOf(address);
        port = PortOf(address);
    }

    socket_t FSocket;
    std::chrono::milliseconds FReadTimeout;
    std::chrono::milliseconds FWriteTimeout;
    std::function<bool()> FStopping;
    TSteady::time_point FDeadline = TSteady::time_point::max();
    // mutable because Wait sets it from within the const is_readable and is_writable.
    mutable bool FExpired = false;
    std::array<char, 4096> FBuffer {};
    // Bytes from FBufferUsed up to FBufferFilled are received but not yet handed out; they are
    // kept from one request to the next.
    size_t FBufferUsed = 0;
    size_t FBufferFilled = 0;
};

} // namespace

// The library's server with its connections taken over: each request has a deadline for the whole of
// it, and one address has a limited number of connections served at once.
class THttpSide::TGuardedServer final : public httplib::Server {
public:
    TGuardedServer(const TServerConfig& config, std::function<void(const std::string&)> log)
        : FRequestTime(std::chrono::seconds(config.HttpRequestSeconds))
        , FPerAddress(static_cast<size_t>(config.HttpConnectionsPerAddress))
        , FLog(std::move(log))
    {
        const auto threads = static_cast<size_t>(config.HttpThreads);
        // The library calls this as its listening loop starts and owns the pool it gets. FServing
        // is set after the pool is made, and Start waits for it.
        new_task_queue = [this, threads] {
            auto* queue = new httplib::ThreadPool(threads);
            FServing = true;
            return queue;
        };
    }

    // True once the listening loop has its threads and takes connections.
    bool Serving() const { return FServing; }

    // Carries out a request held in memory, as if it had come from remoteAddress.
    std::string Process(const std::string& request, const std::string& remoteAddress)
    {
        // Neither the connection limit nor a deadline applies here. The true asks for the
        // connection to be closed after the response, as there is just one request.
        TMemoryHttpStream stream(request, remoteAddress);
        bool closed = false;
        process_request(stream, true, closed, nullptr);
        return stream.Response();
    }

private:
    // The library calls this on a pool thread for each accepted connection, and the socket must be
    // closed here on both paths. Leave may follow only an Enter that returned true: after a
    // refusal it would give up the place of another connection.
    bool process_and_close_socket(socket_t sock) override
    {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const std::string address = getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &length) == 0
            ? AddressOf(peer)
            : "unknown";
        bool served = false;
        if (Enter(address)) {
            served = Serve(sock, address);
            Leave(address);
        } else {
            ServerMetrics().Refused(TMetrics::TRefusal::HttpConnectionsPerAddress);
            const std::string text = "Too many connections from your address; try again later";
            const std::string refusal
                = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: "
                + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
            // No request has been read, so the answer is written by hand. With MSG_DONTWAIT a
            // client that does not take it cannot hold the thread; it may then go without the
            // text, hence the unused result.
            [[maybe_unused]] const ssize_t sent
                = ::send(sock, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }

    bool Serve(socket_t sock, const std::string& address)
    {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        // These are the library's own settings, which Start fills in, turned into the milliseconds
        // the stream works with.
        const auto readTimeout = duration_cast<milliseconds>(
            std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_));
        const auto writeTimeout = duration_cast<milliseconds>(
            std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
        // The library's stop() sets svr_sock_ to INVALID_SOCKET, which ends both the stream's
        // waits and the loop below.
        TDeadlineStream stream(
            sock, readTimeout, writeTimeout, [this] { return svr_sock_ == INVALID_SOCKET; });
        bool ok = false;
        // One round for each request of a kept-alive connection; on the last one allowed, left ==
        // 1 asks the library to close after it.
        for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            if (!stream.WaitRequest(std::chrono::seconds(keep_alive_timeout_sec_)))
                break;
            // The clock starts when the request's first bytes are there, so idle time between
            // requests does not count. It runs on through reading, handling and writing, but takes
            // effect in waits on the socket: a handler at work is not interrupted.
            stream.SetDeadline(TSteady::now() + FRequestTime);
            bool closed = false;
            ok = process_request(stream, left == 1, closed, nullptr);
            // A client too slow for one request is not given another.
            if (stream.Expired()) {
                FLog("HTTP request from " + address + " cut off: not done within "
                    + std::to_string(FRequestTime.count()) + " s");
                return false;
            }
            if (!ok || closed)
                break;
        }
        return ok;
    }

    bool Enter(const std::string& address)
    {
        const std::lock_guard lock(FLock);
        // A new address starts at 0. A refusal needs open at a limit above 0, so it leaves no
        // entry of 0 behind. With FPerAddress 0 there is no limit.
        size_t& open = FOpen[address];
        if (FPerAddress > 0 && open >= FPerAddress) {
            // The first refusal is logged and later ones are just counted. With a limit of 4, a
            // fifth and a sixth connection put one line in the log and leave FRefused at 2; Leave
            // reports the 2 as soon as one of the four ends.
            if (FRefused[address]++ == 0)
                FLog("refusing HTTP connections from " + address + ": " + std::to_string(open)
                    + " are served");
            return false;
        }
        ++open;
        return true;
    }

    void Leave(const std::string& address)
    {
        const std::lock_guard lock(FLock);
        // Each successful Enter needs exactly one Leave, as the unsigned count would wrap below 0.
        // Erasing at 0 keeps the map to the addresses being served.
        if (--FOpen[address] == 0)
            FOpen.erase(address);
        if (const auto it = FRefused.find(address); it != FRefused.end()) {
            FLog("serving HTTP for " + address + " again after refusing " + std::to_string(it->second));
            FRefused.erase(it);
        }
    }

    const std::chrono::seconds FRequestTime;
    const size_t FPerAddress;
    std::function<void(const std::string&)> FLog;
    // Guards FOpen and FRefused, which the pool's threads change as connections come and go.
    std::mutex FLock;
    std::map<std::string, size_t> FOpen; // address -> connections served now
    std::map<std::string, uint64_t> FRefused; // address -> refused since it reached the limit
    // Set on the listening thread and read on the one that called Start.
    std::atomic<bool> FServing = false;
};

bool THttpSide::TRegistrationLimit::Take(const std::string& address, int32_t perHour, int64_t nowMs)
{
    // A limit of 0 or less turns the check off, and nothing is recorded.
    if (perHour <= 0)
        return true;
    std::lock_guard lock(FLock);
    // Addresses that do not come back would stay in the map, so each 1024th call removes those
    // whose newest time is an hour old. back() needs a non-empty list, and that holds: Take leaves
    // at least one time in the list it touches, and GiveBack erases a list it has emptied.
    if (++FSinceSweep >= 1024) {
        FSinceSweep = 0;
        std::erase_if(FTaken, [&](const auto& entry) { return nowMs - entry.second.back() >= HourMs; });
    }
    // A sliding window, oldest time first. With perHour 2 and registrations at minutes 0 and 30,
    // one at minute 50 is refused; at minute 60 the first is exactly an hour old, is dropped, and
    // the next one passes.
    auto& taken = FTaken[address];
    while (!taken.empty() && nowMs - taken.front() >= HourMs)
        taken.pop_front();
    if (static_cast<int64_t>(taken.size()) >= perHour)
        return false;
    taken.push_back(nowMs);
    return true;
}

void THttpSide::TRegistrationLimit::GiveBack(const std::string& address)
{
    std::lock_guard lock(FLock);
    const auto it = FTaken.find(address);
    // This is the case when the limit is off, since Take then recorded nothing.
    if (it == FTaken.end() || it->second.empty())
        return;
    // The newest time may belong to another registration running at once from the same address;
    // the number left is right either way.
    it->second.pop_back();
    if (it->second.empty())
        FTaken.erase(it);
}

THttpSide::THttpSide(const TServerConfig& config, const TPictureFolder& pictures, IHttpHost& host,
    std::function<void(const std::string&)> log)
    : FConfig(config)
    , FPictures(pictures)
    , FHost(host)
    , FLog(std::move(log))
    , FServer(std::make_unique<TGuardedServer>(config, FLog))
{
    // The library's default, SO_REUSEPORT, lets a second server listen on the same port and take a
    // share of its requests; SO_REUSEADDR alone still allows a restart over connections closing down.
    FServer->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

THttpSide::~THttpSide()
{
    // Destroying a std::thread that is still joinable ends the process, so it is joined here
    // first.
    Stop();
}

std::filesystem::path THttpSide::PhotoFolder() const
{
    return std::filesystem::path(FConfig.DataDir) / "photos";
}

bool THttpSide::IsPhotoName(const std::string& name)
{
    // "<member id>-<16 hexadecimal digits>.jpg", as the upload names them.
    const auto dash = name.find('-');
    // The id has 1 to 10 digits. For "42-", 16 digits and ".jpg", dash is 2 and the size must be 2
    // + 1 + 16 + 4 = 23.
    if (dash == 0 || dash == std::string::npos || dash > 10 || name.size() != dash + 1 + 16 + 4)
        return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!std::all_of(name.begin(), name.begin() + static_cast<long>(dash), digit))
        return false;
    // Lower case only, as sodium_bin2hex writes it. No slash gets through, and no dot but the
    // suffix's, so a name that passes stays within PhotoFolder().
    const std::string hex = name.substr(dash + 1, 16);
    return std::all_of(hex.begin(), hex.end(), [&](char c) { return digit(c) || (c >= 'a' && c <= 'f'); })
        && name.substr(dash + 17) == ".jpg";
}

std::string THttpSide::AddressList(const std::string& requestHost) const
{
    std::string host = FConfig.PublicHost;
    if (host.empty()) {
        const bool everyAddress = FConfig.BindAddress == "0.0.0.0" || FConfig.BindAddress == "::";
        host = everyAddress ? requestHost : FConfig.BindAddress;
    }
    if (host.empty())
        host = "127.0.0.1";
    return host + ":" + std::to_string(FGamePort) + "\r\nclient_ver=" + FConfig.ClientVersion
        + "\r\nserver_ver=" + FConfig.ServerVersion + "\r\n";
}

void THttpSide::Start(uint16_t gamePort)
{
    // What the handlers use is in place before the port is bound: the game port for AddressList,
    // the photo folder, the limits and the routes.
    FGamePort = gamePort;
    CreatePrivateFolder(PhotoFolder());
    // The multipart form around the photo adds a little to the photo itself.
    FServer->set_payload_max_length(static_cast<size_t>(FConfig.MaxPhotoBytes) + 16 * 1024);
    FServer->set_read_timeout(10);
    FServer->set_write_timeout(10);
    Routes();
    // Port 0 takes whichever port is free, and FPort then holds the real one. Binding happens on
    // the caller's thread, so a failure can be thrown to the caller.
    int port = FConfig.HttpPort;
    if (port == 0)
        port = FServer->bind_to_any_port(FConfig.BindAddress);
    else if (!FServer->bind_to_port(FConfig.BindAddress, port))
        port = -1;
    if (port <= 0)
        throw std::runtime_error("cannot listen for HTTP on " + FConfig.BindAddress + ":"
            + std::to_string(FConfig.HttpPort) + " (is another server running?)");
    FPort = static_cast<uint16_t>(port);
    // Reset before the thread starts, as Start and Stop both loop on it. The thread sets it
    // however listening ends, so a listening loop that fails at once does not leave Start waiting.
    FListenEnded = false;
    FThread = std::thread([this] {
        FServer->listen_after_bind();
        FListenEnded = true;
    });
    // Started means serving: the listening loop has made its threads before the caller goes on.
    while (!FServer->Serving() && !FListenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void THttpSide::Stop()
{
    // Without a Start, or after an earlier Stop, there is no thread to end.
    if (!FThread.joinable())
        return;
    // stop() only reaches a server that has begun listening.
    while (!FListenEnded) {
        if (FServer->is_running()) {
            FServer->stop();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FThread.join();
}

std::string THttpSide::Serve(const std::string& request, const std::string& remoteAddress)
{
    // Runs on the caller's thread, possibly beside the pool's. Start must have registered the
    // routes before.
    return FServer->Process(request, remoteAddress);
}

void THttpSide::Routes()
{
    FServer->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        ServerMetrics().HttpRequest(req.path, res.status);
    });
    // The library tries routes in the order they were registered, so a page of WebRoutes comes
    // before those below.
    WebRoutes(*FServer);

    FServer->Get("/hostsa.txt", [this](const httplib::Request& req, httplib::Response& res) {
        std::string host = req.get_header_value("Host");
        // Both branches drop the port. For a '[' without ']' find returns npos and npos + 1 is 0:
        // the host is then empty, as it is without a Host header, and AddressList has its own
        // answer for that.
        if (host.starts_with('[')) // [v6 address]:port
            host = host.substr(0, host.find(']') + 1);
        else
            host = host.substr(0, host.find(':'));
        res.set_content(AddressList(host), "text/plain");
    });

    // Only names of the folder's listing are served, so no request reaches another file.
    FServer->Get(R"(/pictures/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        const auto& files = FPictures.Files();
        std::string bytes;
        // A listed picture may have been deleted meanwhile; ReadFile then fails and the answer is
        // the same 404.
        if (std::find(files.begin(), files.end(), name) == files.end()
            || !ReadFile(std::filesystem::path(FPictures.Folder()) / name, bytes)) {
            Reply(res, 404, "No such picture");
            return;
        }
        res.set_content(bytes, ContentType(name));
    });

    FServer->Get(R"(/photos/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        std::string bytes;
        // The name is checked before it becomes part of a path.
        if (!IsPhotoName(name) || !ReadFile(PhotoFolder() / name, bytes)) {
            Reply(res, 404, "No such photo");
            return;
        }
        res.set_content(bytes, "image/jpeg");
    });

    FServer->Post("/oru/uploadphoto.php", [this](const httplib::Request& req, httplib::Response& res) {
        // Without a part named photo, Upload gets a null pointer and can tell this from an empty
        // file.
        const std::optional<std::string> photo
            = req.has_file("photo") ? std::optional(req.get_file_value("photo").content) : std::nullopt;
        const auto [status, reply] = Upload(
            Field(req, "username"), Field(req, "password"), photo ? &*photo : nullptr, req.remote_addr);
        Reply(res, status, reply);
    });

    FServer->Get("/register", [this](const httplib::Request&, httplib::Response& res) {
        if (!FConfig.Registration) {
            Reply(res, 404, "Registration is closed");
            return;
        }
        res.set_content(RegisterPage(FConfig, ""), "text/html");
    });

    FServer->Post("/register", [this](const httplib::Request& req, httplib::Response& res) {
        // Checked here as well as for the page, because a form can be posted without loading the
        // page first.
        if (!FConfig.Registration) {
            Reply(res, 404, "Registration is closed");
            return;
        }
        const std::string name = Field(req, "username");
        const auto [status, problem]
            = Register(name, Field(req, "password"), Field(req, "password2"), req.remote_addr);
        // An empty problem means the member was registered; otherwise the form comes back with the
        // reason and its status.
        if (!problem.empty()) {
            res.status = status;
            res.set_content(RegisterPage(FConfig, problem), "text/html");
            return;
        }
        res.set_content(
            RegisterPage(FConfig, "Welcome, " + name + "! You can log on with your nickname now."),
            "text/html");
    });
}

std::pair<int, std::string> THttpSide::Upload(const std::string& name, const std::string& password,
    const std::string* photo, const std::string& address)
{
    const auto answer = [](int status, std::string text) { return std::pair { status, std::move(text) }; };
    // The account is settled first; the photo is neither measured nor decoded for anyone but a
    // member.
    const IHttpHost::TMemberCheck member = FHost.CheckMember(name, password, address);
    switch (member.Outcome) {
    case IHttpHost::TCheck::Guest:
        return answer(403, "Guests cannot upload a photo; register a nickname first");
    case IHttpHost::TCheck::Blocked:
        return answer(403, "Too many failed logons from your address; try again later");
    case IHttpHost::TCheck::Unavailable:
        return answer(503, "The server is busy; try again later");
    case IHttpHost::TCheck::Refused:
        FLog("photo upload refused for " + Quoted(name) + " from " + address
            + ": wrong user name or password");
        return answer(403, "Wrong user name or password");
    case IHttpHost::TCheck::Member:
        break;
    }
    if (!photo)
        return answer(400, "No photo was sent");
    // The library's own limit leaves 16 KiB for the form around the photo, so the exact limit is
    // applied here, ahead of the costlier decoding.
    if (photo->size() > static_cast<size_t>(FConfig.MaxPhotoBytes))
        return answer(
            413, "The photo is too large (at most " + std::to_string(FConfig.MaxPhotoBytes) + " bytes)");
    // Decoding serves only as a test: the bytes stored are the ones received.
    if (!DecodeJpeg(*photo, MaxPhotoSide))
        return answer(415,
            "The photo must be a JPEG picture of at most " + std::to_string(MaxPhotoSide) + " x "
                + std::to_string(MaxPhotoSide) + " pixels");
    // The file name is the server's own: the member's id and a random part, nothing from the request.
    unsigned char random[8];
    // 8 random bytes make 16 digits, and with the terminating zero 17, the size of hex. For member
    // 42 the name is "42-", the digits and ".jpg", the form IsPhotoName accepts, and a new upload
    // gets a new URL.
    randombytes_buf(random, sizeof random);
    char hex[2 * sizeof random + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    const std::string file = std::to_string(member.MemberId) + "-" + hex + ".jpg";
    const auto path = PhotoFolder() / file;
    // Written beside its place and renamed into it: a photo is never seen half written.
    if (!WritePrivateFile(path, *photo)) {
        FLog("cannot store the photo " + path.string());
        return answer(500, "The photo could not be stored");
    }
    // The removals below put their errors here, where they are ignored: a file left behind does
    // not fail the upload.
    std::error_code ec;
    // The file is in place before the record names it. SetPhoto returns the URL it replaced, or no
    // value when the record was not changed.
    const std::optional<std::string> previous = FHost.SetPhoto(member.MemberId, FConfig.PhotoUrlBase + file);
    if (!previous) {
        // The member's record still names the photo before: this one would never be shown.
        std::filesystem::remove(path, ec);
        return answer(503, "The server is busy; try again later");
    }
    // The replaced URL may be empty or lead elsewhere. A file is removed when the URL starts with
    // this server's base and the rest is a photo name, and not when it is the one just stored.
    if (previous->starts_with(FConfig.PhotoUrlBase)) {
        const std::string old = previous->substr(FConfig.PhotoUrlBase.size());
        if (IsPhotoName(old) && old != file)
            std::filesystem::remove(PhotoFolder() / old, ec);
    }
    FLog("photo of " + Quoted(name) + " stored as " + file);
    return answer(200, "Photo uploaded");
}

std::pair<int, std::string> THttpSide::Register(const std::string& name, const std::string& password,
    const std::string& again, const std::string& address)
{
    // These checks come before Take, so a mistyped form does not use up the address's hourly
    // share.
    if (!TAccountStore::IsValidName(name))
        return { 400,
            "A nickname has 1 to 20 characters without blanks (and is not self, server or parser)" };
    if (!TAccountStore::IsValidPassword(password))
        return { 400, "A password has 1 to 16 characters" };
    if (password != again)
        return { 400, "The two passwords differ" };
    // The place is taken before the slow steps rather than after them, so that requests running at
    // once cannot pass the limit together.
    if (!FRegistrations.Take(address, FConfig.RegistrationsPerAddressPerHour, Clock().MonotonicMs())) {
        ServerMetrics().Refused(TMetrics::TRefusal::RegistrationsPerHour);
        FLog("registration of " + Quoted(name) + " refused from " + address + ": too many this hour");
        return { 429, "Too many nicknames were registered from your address; try again in an hour" };
    }
    // Every failure after Take returns through this, so an attempt that registered nobody does not
    // count against the address.
    const auto refused = [&](int status, std::string problem) {
        FRegistrations.GiveBack(address);
        return std::pair { status, std::move(problem) };
    };
    const std::string busy = "The server is busy; the nickname was not registered, try again later";
    // A name taken costs no hash.
    const std::optional<bool> taken = FHost.NameTaken(name);
    // No value differs from false: whether the nickname is free is unknown, so the registration
    // stops here.
    if (!taken)
        return refused(503, busy);
    if (*taken)
        return refused(400, "The nickname " + name + " is taken");
    const std::optional<std::string> hash = FHost.HashPassword(password, address);
    if (!hash)
        return refused(503, busy);
    // There are three outcomes: no value when the host could not carry it out, a text when it
    // refused, and an empty text on success. A refusal is still possible here, as another request
    // may have taken the name since NameTaken was asked.
    const std::optional<std::string> problem = FHost.RegisterMember(name, *hash);
    if (!problem)
        return refused(503, busy);
    if (!problem->empty())
        return refused(400, *problem);
    FLog("registered " + Quoted(name) + " from " + address);
    return { 200, {} };
}

} // namespace oru
