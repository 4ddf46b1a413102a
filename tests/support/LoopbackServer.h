#pragma once

#include "protocol/OruCommand.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace oru::test {

// A game server stand-in on 127.0.0.1, on a port the system picks, running on its own thread. It
// serves one client at a time, records every frame the client sends and, unless told otherwise,
// confirms each one by its stamp. Everything it does to the connection happens on its own thread;
// the calls below hand it the work and wait until it is done.
class TLoopbackServer {
public:
    TLoopbackServer();
    ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    int Port() const { return FPort; }

    void SetAutoConfirm(bool confirm);
    // Frames to answer each received frame with, sent after its confirmation. Runs on the server
    // thread; set it before the client connects.
    using TResponder = std::function<std::vector<TOruCommand>(const TOruCommand& frame)>;
    void SetResponder(TResponder responder);
    // Every frame received since the last Forget, in arrival order.
    std::vector<TOruCommand> Frames() const;
    void Forget();
    // Waits (up to a generous limit) until at least count frames have arrived; false if they did not.
    bool WaitForFrames(size_t count) const;
    bool WaitForClient() const;
    bool HasClient() const;

    // Sends bytes to the client, cut after each of the given lengths into separate segments with a
    // short pause between them; the rest goes as the last segment.
    void Send(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts = {});
    void SendFrame(TOruCommand frame);
    void SendConfirmation(double refStamp, uint8_t code = 1);
    // Ends the client's connection with a reset (no orderly close).
    void Reset();
    // Ends the client's connection with an orderly close.
    void Close();

    // A frame with the given code, stamp and payload, its other header fields zero.
    static TOruCommand MakeFrame(uint8_t code, const std::vector<uint8_t>& payload = {}, double stamp = 0);

private:
    void Run();
    void ReadFromClient();
    // Runs the action on the server thread and waits for it.
    void OnServerThread(std::function<void()> action);
    void DropClient(bool reset);

    int FListener = -1;
    int FClient = -1;
    int FPort = 0;
    int FWake[2] = { -1, -1 };
    bool FAutoConfirm = true;
    TResponder FResponder;
    bool FHasClient = false;
    bool FQuit = false;
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::vector<TOruCommand> FFrames;
    TMemoryStream FBuffer;
    std::vector<std::function<void()>> FActions;
    uint64_t FActionsDone = 0;
    uint64_t FActionsQueued = 0;
    std::thread FThread;
};

} // namespace oru::test
