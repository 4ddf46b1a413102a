#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

class QLockFile;
class QSocketNotifier;

namespace oru {

// The guard that keeps a second copy of a program from running beside the first. Its name is the file
// name of the executable, so a copy under another file name is an independent instance. The first
// instance holds a lock file of that name in the user's runtime folder; a lock left by a process that
// died, or one that names no process at all, is recovered. Beside the lock it listens on a local socket of
// the same name, through which a later instance asks it to come to the front.
class TSingleInstance {
public:
    enum class TResult { First, AnotherRuns, Error };

    explicit TSingleInstance(std::string name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // The file name of the running executable, without folder. Needs a QCoreApplication.
    static std::string ExecutableFileName();

    // Tries to become the first instance. Error means the lock could not be checked (ErrorText says
    // why); callers treat it as another instance running.
    TResult Acquire();
    bool OwnsLock() const;
    const std::string& ErrorText() const { return FErrorText; }

    // For the first instance: calls OnRaise on the Qt event loop whenever a later instance asks this one
    // to come to the front. False (with ErrorText) when the socket cannot be opened.
    bool Listen(std::function<void()> onRaise);

    // For a later instance: asks the first one to come to the front. False when it could not be reached
    // within timeoutMs.
    bool RaisePriorInstance(int timeoutMs = 1000);

    const std::string& Name() const { return FName; }

private:
    std::string FName;
    std::unique_ptr<QLockFile> FLock;
    // The listening socket (a Unix stream socket, user access only) and its file; the connections
    // accepted on it until they have said what they want.
    int FListenFd = -1;
    std::string FSocketPath;
    std::unique_ptr<QSocketNotifier> FListener;
    std::map<int, std::unique_ptr<QSocketNotifier>> FClients;
    std::string FErrorText;
    bool FOwnsLock = false;
};

} // namespace oru
