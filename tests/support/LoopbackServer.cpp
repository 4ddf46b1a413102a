/*
 * Runs one server thread that polls a wake pipe together with either the listening socket or the
 * connected client. Test calls that touch the connection are queued as actions: the pipe wakes the
 * thread, and the caller sleeps until the done counter reaches its ticket. Received bytes gather
 * in a buffer until whole frames can be read, which are then recorded, confirmed and handed to the
 * responder. FLock guards what both sides share and FChanged announces changes to it, while the
 * client socket and the buffer belong to the server thread. A responder must not call the queued
 * methods, as the thread would wait for itself.
 */
#include "tests/support/LoopbackServer.h"

#include "base/Clock.h"
#include "protocol/Codes.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace oru::test {

namespace {

// Waits are bounded so that a broken engine fails its test instead of hanging the suite.
constexpr auto WaitLimit = std::chrono::seconds(10);
constexpr auto SegmentPause = std::chrono::milliseconds(10);

// One send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns writing to a closed connection into an error return instead of a SIGPIPE that would end
// the test program. On an error the rest is dropped without a report.
void WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

} // namespace

TLoopbackServer::TLoopbackServer()
{
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Zero lets the system choose; getsockname below writes the chosen port back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(FListener, 4) != 0
        || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe(FWake) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    FPort = ntohs(address.sin_port);
    // Started last, because Run uses the listener and the pipe at once.
    FThread = std::thread([this] { Run(); });
}

TLoopbackServer::~TLoopbackServer()
{
    // FQuit is set on the server thread itself, so Run sees it at its next loop check without a
    // lock. The descriptors are closed only after the join, when nothing polls them any more.
    OnServerThread([this] {
        DropClient(false);
        FQuit = true;
    });
    FThread.join();
    ::close(FListener);
    ::close(FWake[0]);
    ::close(FWake[1]);
}

void TLoopbackServer::Run()
{
    while (!FQuit) {
        // While a client is connected the listener is not polled, so a further connection waits in
        // the backlog until the client is dropped.
        pollfd fds[2] = { { FWake[0], POLLIN, 0 }, { FClient >= 0 ? FClient : FListener, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Draining comes before the swap. An action queued in between leaves its byte in the
            // pipe and at worst causes an empty pass; in the other order the byte of an action
            // still waiting could be swallowed.
            [[maybe_unused]] auto ignored = ::read(FWake[0], drain, sizeof drain);
            std::vector<std::function<void()>> actions;
            {
                std::lock_guard lock(FLock);
                actions.swap(FActions);
            }
            // Run without FLock, since DropClient takes that lock itself and the mutex is not
            // recursive.
            for (auto& action : actions)
                action();
            std::lock_guard lock(FLock);
            FActionsDone += actions.size();
            FChanged.notify_all();
            // An action may have closed the client, so the second poll result may be stale; poll
            // again before touching a socket.
            continue;
        }
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        if (FClient < 0) {
            FClient = ::accept(FListener, nullptr, nullptr);
            if (FClient >= 0) {
                // Without TCP_NODELAY the system could join the small segments that Send cuts on
                // purpose.
                const int one = 1;
                ::setsockopt(FClient, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::lock_guard lock(FLock);
                FHasClient = true;
                FChanged.notify_all();
            }
        } else {
            ReadFromClient();
        }
    }
}

void TLoopbackServer::ReadFromClient()
{
    uint8_t chunk[65536];
    const ssize_t n = ::recv(FClient, chunk, sizeof chunk, 0);
    // Zero is the client's orderly close and a negative value an error; both free the place for
    // the next client.
    if (n <= 0) {
        DropClient(false);
        return;
    }
    FBuffer.Append(chunk, static_cast<size_t>(n));
    std::vector<double> toConfirm;
    std::vector<TOruCommand> received;
    TResponder responder;
    {
        std::lock_guard lock(FLock);
        responder = FResponder;
        TOruCommand frame;
        // Marks the end of the last frame read whole. When ReadFrom fails the position goes back
        // there, so the start of an unfinished frame stays for the next call: after two frames of
        // 40 bytes and 10 bytes of a third, start is 80 and 10 bytes remain.
        size_t start = FBuffer.Position();
        while (frame.ReadFrom(FBuffer)) {
            FFrames.push_back(frame);
            received.push_back(frame);
            if (FAutoConfirm)
                toConfirm.push_back(frame.StampValue());
            start = FBuffer.Position();
        }
        FBuffer.SetPosition(start);
        FBuffer.DropFront(start);
        // Waiters are told before the confirmations are sent, so WaitForFrames can return while
        // they are still on their way.
        FChanged.notify_all();
    }
    for (double stamp : toConfirm) {
        TOruCommand confirmation = oru::MakeFrame(scConfirm, { .RefStamp = stamp }, {}, Clock().Now());
        const auto& bytes = confirmation.BuildBytes();
        WriteAll(FClient, bytes.data(), bytes.size());
    }
    if (!responder)
        return;
    // The responder was copied under the lock and is called outside it, so it may use Frames or
    // HasClient. All confirmations of one read go out before the first reply.
    for (const auto& frame : received) {
        for (auto& reply : responder(frame)) {
            const auto& bytes = reply.BuildBytes();
            WriteAll(FClient, bytes.data(), bytes.size());
        }
    }
}

void TLoopbackServer::DropClient(bool reset)
{
    if (FClient < 0)
        return;
    if (reset) {
        // Lingering switched on with zero seconds makes close send a reset instead of the orderly
        // end.
        const linger hard { 1, 0 };
        ::setsockopt(FClient, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(FClient);
    FClient = -1;
    // Half a frame from this client must not be joined to the first bytes of the next one.
    FBuffer.Clear();
    std::lock_guard lock(FLock);
    FHasClient = false;
    FChanged.notify_all();
}

void TLoopbackServer::OnServerThread(std::function<void()> action)
{
    std::unique_lock lock(FLock);
    FActions.push_back(std::move(action));
    // Taken under the same lock as the push, so tickets follow the queue order. With two actions
    // done and a third queued, the ticket is 3 and the wait ends once FActionsDone reaches 3.
    const uint64_t ticket = ++FActionsQueued;
    const char wake = 1;
    [[maybe_unused]] auto ignored = ::write(FWake[1], &wake, 1);
    FChanged.wait(lock, [&] { return FActionsDone >= ticket; });
}

void TLoopbackServer::SetResponder(TResponder responder)
{
    std::lock_guard lock(FLock);
    FResponder = std::move(responder);
}

void TLoopbackServer::SetAutoConfirm(bool confirm)
{
    std::lock_guard lock(FLock);
    FAutoConfirm = confirm;
}

std::vector<TOruCommand> TLoopbackServer::Frames() const
{
    std::lock_guard lock(FLock);
    return FFrames;
}

void TLoopbackServer::Forget()
{
    std::lock_guard lock(FLock);
    FFrames.clear();
}

bool TLoopbackServer::WaitForFrames(size_t count) const
{
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, WaitLimit, [&] { return FFrames.size() >= count; });
}

bool TLoopbackServer::WaitForClient() const
{
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, WaitLimit, [&] { return FHasClient; });
}

bool TLoopbackServer::HasClient() const
{
    std::lock_guard lock(FLock);
    return FHasClient;
}

void TLoopbackServer::Send(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts)
{
    // Capturing by reference works because OnServerThread returns only after the action has run.
    OnServerThread([&] {
        if (FClient < 0)
            return;
        size_t at = 0;
        for (size_t cut : cuts) {
            // Cuts are lengths, not offsets, and are limited to what is left. Ten bytes with cuts
            // 3 and 4 go out as 3, 4 and 3; with cuts 3 and 20 they go out as 3 and 7, and the
            // last write has nothing to send.
            const size_t n = std::min(cut, bytes.size() - at);
            WriteAll(FClient, bytes.data() + at, n);
            at += n;
            std::this_thread::sleep_for(SegmentPause);
        }
        WriteAll(FClient, bytes.data() + at, bytes.size() - at);
    });
}

void TLoopbackServer::SendFrame(TOruCommand frame)
{
    Send(frame.BuildBytes());
}

void TLoopbackServer::SendConfirmation(double refStamp, uint8_t code)
{
    SendFrame(oru::MakeFrame(code, { .RefStamp = refStamp }, {}, 0));
}

void TLoopbackServer::Reset()
{
    OnServerThread([this] { DropClient(true); });
}

void TLoopbackServer::Close()
{
    OnServerThread([this] { DropClient(false); });
}

TOruCommand TLoopbackServer::MakeFrame(uint8_t code, const std::vector<uint8_t>& payload, double stamp)
{
    return oru::MakeFrame(code, {}, payload, stamp);
}

} // namespace oru::test
