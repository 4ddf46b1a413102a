#include "engine/OruTcpThread.h"

#include "engine/OruClient.h"
#include "protocol/Clock.h"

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

TOruTcpThread::TOruTcpThread(TOruClient& client)
    : FClient(client)
    , FThread([this] { Execute(); })
{
    pthread_setname_np(FThread.native_handle(), "oru_client_tcp"); // the name may hold 15 characters
}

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

        const std::string lastError = FClient.LastError();
        if (!Terminated() && lastError.empty() && !FClient.Stopped()) {
            try {
                for (size_t i = pending.size(); i-- > 0;) {
                    TPendingEntry& entry = pending[i];
                    entry.TimeLeftMs -= elapsed;
                    if (entry.TimeLeftMs > 0)
                        continue;
                    entry.TimeLeftMs = ResendIntervalMs;
                    if (--entry.Retries >= 0) {
                        FClient.WriteCommand(*entry.Command);
                    } else {
                        char text[48];
                        std::snprintf(
                            text, sizeof text, "no confirmation on cmd:[%d]", entry.Command->Code() & 0x7F);
                        FClient.LogError(text);
                        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                    }
                }
                if (auto command = FClient.TakeOutgoing()) {
                    // Kept pending even if this write fails, so nothing queued is lost silently.
                    pending.push_back(TPendingEntry { std::move(command) });
                    FClient.WriteCommand(*pending.back().Command);
                }
            } catch (const std::exception& e) {
                FClient.SetLastError(e.what());
            }
        }

        if (!Terminated() && lastError.empty() && !FClient.Stopped()) {
            try {
                if (auto command = FClient.ReadCommand(ReadWaitMs)) {
                    if (command->IsCode(ConfirmationCode)) {
                        for (size_t i = pending.size(); i-- > 0;) {
                            // The server names the frame it confirms by its exact stamp.
                            if (pending[i].Command->StampValue() == command->RefStamp()) {
                                FClient.SetLastConfirmed(command->RefStamp());
                                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                                break;
                            }
                        }
                    } else {
                        FClient.AddReceived(std::move(command));
                    }
                }
            } catch (const std::exception& e) {
                FClient.SetLastError(e.what());
            }
        }

        if ((!lastError.empty() || FClient.Stopped()) && !Terminated())
            Clock().SleepMs(PauseMs);
    }
}

} // namespace oru
