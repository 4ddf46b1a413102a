/*
 * Runs the game connection on one thread: each pass resends overdue frames, sends at most one
 * queued frame, then reads at most one. A sent frame stays in a list local to Execute until a
 * confirmation with its stamp arrives or its resends run out. Other received frames go to the
 * shared queue. Exceptions become LastError, and while that text or the stop flag is set the loop
 * only sleeps.
 */
#include "engine/OruTcpThread.h"

#include "base/Clock.h"
#include "engine/OruSharedState.h"
#include "engine/TcpTransport.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <pthread.h>
#include <vector>

namespace oru {

namespace {

constexpr uint8_t ConfirmationCode = 1;

// A frame sent and not yet confirmed.
struct TPendingEntry {
    std::unique_ptr<TOruCommand> Command;
    int64_t TimeLeftMs = TOruTcpThread::ResendIntervalMs;
    int Retries = TOruTcpThread::ResendCount;
};

} // namespace

// ---- TOruFrameReader ----------------------------------------------------------------------------

std::unique_ptr<TOruCommand> TOruFrameReader::ReadCommand(ITcpTransport* tcp, int timeoutMs)
{
    if (!tcp)
        throw ETcpError("Not connected");
    FReceiveBuffer.SetPosition(FReceiveOffset);
    // An earlier read may have brought several frames, so the buffer is tried before the
    // connection. FReceiveOffset moves only past a whole frame; a partial one is parsed again from
    // its start when more bytes have come.
    bool parsed = FParser.ReadFrom(FReceiveBuffer);
    if (parsed) {
        FReceiveOffset = FReceiveBuffer.Position();
    } else if (tcp->Readable(timeoutMs)) {
        // Readable promises something to read, so one byte is asked for first; whatever else has
        // already arrived is then taken without waiting for more.
        tcp->ReadExact(FReceiveBuffer, 1);
        if (const size_t more = tcp->Buffered())
            tcp->ReadExact(FReceiveBuffer, more);
        FReceiveBuffer.SetPosition(FReceiveOffset);
        parsed = FParser.ReadFrom(FReceiveBuffer);
        if (parsed)
            FReceiveOffset = FReceiveBuffer.Position();
    }

    std::unique_ptr<TOruCommand> command;
    // The parsed payload moves into the queued command instead of being copied a second time; the
    // parser is refilled by the next ReadFrom.
    if (parsed)
        command = std::make_unique<TOruCommand>(std::move(FParser));
    // With 70000 bytes parsed out of 70100, the limit of 65536 is passed and only the 100 unparsed
    // bytes are kept.
    if (FReceiveOffset == FReceiveBuffer.Size()) {
        FReceiveBuffer.Clear();
        FReceiveOffset = 0;
    } else if (FReceiveOffset > ConsumedPrefixLimit) {
        FReceiveBuffer.DropFront(FReceiveOffset);
        FReceiveOffset = 0;
    }
    return command;
}

void TOruFrameReader::Clear()
{
    FReceiveBuffer.Clear();
    FReceiveOffset = 0;
}

void WriteCommand(ITcpTransport* tcp, TOruCommand& command)
{
    if (!tcp)
        throw ETcpError("Not connected");
    tcp->Write(command.BuildBytes());
}

// ---- TOruTcpThread ------------------------------------------------------------------------------

TOruTcpThread::TOruTcpThread(TOruSharedState& shared, TOruFrameReader& frames, ITcpTransport* tcp)
    : FShared(shared)
    , FFrames(frames)
    , FTcp(tcp)
    , FThread([this] { Execute(); })
{
    // The thread already runs here. FThread is the last member declared, so the references and the
    // flag that Execute uses were initialised before it started.
    pthread_setname_np(FThread.native_handle(), "oru_client_tcp"); // the name may hold 15 characters
}

// The join lasts until Execute next checks the flag, which can take a read wait or a pause.
TOruTcpThread::~TOruTcpThread()
{
    Terminate();
    if (FThread.joinable())
        FThread.join();
}

void TOruTcpThread::Execute()
{
    std::vector<TPendingEntry> pending;
    int64_t previous = Clock().MonotonicMs();
    while (!Terminated()) {
        const int64_t now = Clock().MonotonicMs();
        const int64_t elapsed = now - previous;
        previous = now;

        // One snapshot serves the whole pass: an error set while sending does not stop the read
        // below, and takes effect in the next pass.
        const std::string lastError = FShared.LastError.Get();
        if (!Terminated() && lastError.empty() && !FShared.Stopped) {
            try {
                // Walking backwards lets an entry be erased without skipping another.
                for (size_t i = pending.size(); i-- > 0;) {
                    TPendingEntry& entry = pending[i];
                    entry.TimeLeftMs -= elapsed;
                    if (entry.TimeLeftMs > 0)
                        continue;
                    entry.TimeLeftMs = ResendIntervalMs;
                    // Ten expiries resend and the eleventh finds Retries at -1, so a frame is
                    // given up about 77 seconds (11 times 7) after its first sending.
                    if (--entry.Retries >= 0) {
                        WriteCommand(FTcp, *entry.Command);
                    } else {
                        char text[48];
                        // The mask drops the top bit of the code byte, so 130 is logged as 2.
                        std::snprintf(
                            text, sizeof text, "no confirmation on cmd:[%d]", entry.Command->Code() & 0x7F);
                        FShared.LogError(text);
                        if (FShared.EndOnResendLimit)
                            FShared.LastError.Set(ResendLimitText);
                        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                    }
                }
                if (auto command = FShared.Outgoing.TakeFirst()) {
                    // Kept pending even if this write fails, so nothing queued is lost silently.
                    pending.push_back(TPendingEntry { std::move(command) });
                    WriteCommand(FTcp, *pending.back().Command);
                }
            } catch (const std::exception& e) {
                FShared.LastError.Set(e.what());
            }
        }

        if (!Terminated() && lastError.empty() && !FShared.Stopped) {
            try {
                // This wait paces the loop: a newly queued frame may sit up to ReadWaitMs before
                // the next pass sends it.
                if (auto command = FFrames.ReadCommand(FTcp, ReadWaitMs)) {
                    if (command->IsCode(ConfirmationCode)) {
                        // A confirmation that matches nothing, such as a second one for the same
                        // frame, is dropped.
                        for (size_t i = pending.size(); i-- > 0;) {
                            // The server names the frame it confirms by its exact stamp.
                            if (pending[i].Command->StampValue() == command->RefStamp()) {
                                FShared.LastConfirmed = command->RefStamp();
                                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                                break;
                            }
                        }
                    } else {
                        FShared.AddReceived(std::move(command));
                    }
                }
            } catch (const std::exception& e) {
                FShared.LastError.Set(e.what());
            }
        }

        // Without the read there is no wait in the pass, so this sleep keeps the loop from
        // spinning.
        if ((!lastError.empty() || FShared.Stopped) && !Terminated())
            Clock().SleepMs(PauseMs);
    }
}

} // namespace oru
