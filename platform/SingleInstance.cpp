#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace oru {

namespace {
const QByteArray RaiseRequest = QByteArrayLiteral("raise\n");

QString RuntimePath(const std::string& name, const char* suffix)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QString::fromStdString(name) + QLatin1String(suffix));
}
// A live owner writes its process id into the lock file as soon as it has created the file; a file that
// still names no process a moment later has no owner.
// The address of the socket file at path; false when the path is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits up to timeoutMs for the socket to become ready for events; false on time-out or error.
bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd one { fd, events, 0 };
    for (;;) {
        const int ready = ::poll(&one, 1, timeoutMs);
        if (ready > 0)
            return (one.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

bool NamesNoOwner(const QLockFile& lock)
{
    for (int look = 0; look < 2; ++look) {
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock.getLockInfo(&pid, &host, &application) && pid > 0)
            return false;
        if (look == 0)
            QThread::msleep(100);
    }
    return true;
}
} // namespace

TSingleInstance::TSingleInstance(std::string name)
    : FName(std::move(name))
{
}

TSingleInstance::~TSingleInstance()
{
    for (auto& [client, notifier] : FClients) {
        notifier.reset();
        ::close(client);
    }
    FClients.clear();
    FListener.reset();
    if (FListenFd >= 0) {
        ::close(FListenFd);
        ::unlink(FSocketPath.c_str());
    }
    if (FLock && FOwnsLock)
        FLock->unlock();
}

std::string TSingleInstance::ExecutableFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
}

TSingleInstance::TResult TSingleInstance::Acquire()
{
    if (FOwnsLock)
        return TResult::First;
    FLock = std::make_unique<QLockFile>(RuntimePath(FName, ".lock"));
    // Age alone never makes a lock stale: only a lock whose process is gone is taken over.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0)) {
        FOwnsLock = true;
        return TResult::First;
    }
    if (FLock->error() == QLockFile::LockFailedError && NamesNoOwner(*FLock)) {
        // Left half-written (a crash, a full disk) or by something else: no process holds it. Removing
        // it fails while a process still holds the file itself, so a live owner is never pushed out.
        if (FLock->removeStaleLockFile() && FLock->tryLock(0)) {
            FOwnsLock = true;
            return TResult::First;
        }
    }
    switch (FLock->error()) {
    case QLockFile::LockFailedError:
        return TResult::AnotherRuns;
    case QLockFile::PermissionError:
        FErrorText = "No permission to create the lock file " + FLock->fileName().toStdString();
        break;
    default:
        FErrorText = "Unable to create the lock file " + FLock->fileName().toStdString();
        break;
    }
    return TResult::Error;
}

bool TSingleInstance::OwnsLock() const
{
    return FOwnsLock;
}

bool TSingleInstance::Listen(std::function<void()> onRaise)
{
    if (!FOwnsLock) {
        FErrorText = "Only the first instance listens";
        return false;
    }
    if (FListenFd >= 0)
        return true;
    const std::string path = QFile::encodeName(RuntimePath(FName, ".instance")).toStdString();
    sockaddr_un address;
    if (!SocketAddress(path, address)) {
        FErrorText = "The socket path " + path + " is too long";
        return false;
    }
    // The lock is ours, so a socket file left there belongs to a process that died.
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        FErrorText = SystemError("Cannot open the socket " + path);
        return false;
    }
    // Only the user may ask this instance to come to the front.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
        FErrorText = SystemError("Cannot listen on " + path);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    FListenFd = fd;
    FSocketPath = path;
    FListener = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(FListener.get(), &QSocketNotifier::activated, FListener.get(), [this, onRaise] {
        for (;;) {
            const int client = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
                return;
            auto notifier = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
            // One read per connection, as the request arrives: the connection ends after it.
            QObject::connect(
                notifier.get(), &QSocketNotifier::activated, notifier.get(), [this, client, onRaise] {
                    char got[64];
                    const ssize_t size = ::recv(client, got, sizeof got, 0);
                    if (size < 0 && (errno == EAGAIN || errno == EINTR))
                        return;
                    const QByteArray request = QByteArray(got, size > 0 ? static_cast<int>(size) : 0);
                    auto it = FClients.find(client);
                    if (it != FClients.end()) {
                        it->second->setEnabled(false);
                        it->second.release()->deleteLater();
                        FClients.erase(it);
                    }
                    ::close(client);
                    if (request.startsWith(RaiseRequest.trimmed()) && onRaise)
                        onRaise();
                });
            FClients[client] = std::move(notifier);
        }
    });
    return true;
}

bool TSingleInstance::RaisePriorInstance(int timeoutMs)
{
    const std::string path = QFile::encodeName(RuntimePath(FName, ".instance")).toStdString();
    sockaddr_un address;
    if (!SocketAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [deadline] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
                            .count();
        return static_cast<int>(std::max<long long>(ms, 0));
    };
    bool connected = false;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            connected = true;
            break;
        }
        // A full backlog: the first instance is busy; it is asked again shortly, within the time given.
        if ((errno != EAGAIN && errno != EINTR) || left() == 0)
            break;
        ::poll(nullptr, 0, std::min(left(), 20));
    }
    bool sent = false;
    if (connected) {
        size_t done = 0;
        while (done < static_cast<size_t>(RaiseRequest.size())) {
            const ssize_t wrote
                = ::send(fd, RaiseRequest.constData() + done, RaiseRequest.size() - done, MSG_NOSIGNAL);
            if (wrote > 0) {
                done += static_cast<size_t>(wrote);
            } else if (wrote < 0 && (errno == EAGAIN || errno == EINTR) && left() > 0) {
                WaitFor(fd, POLLOUT, left());
            } else {
                break;
            }
        }
        sent = done == static_cast<size_t>(RaiseRequest.size());
    }
    ::close(fd);
    return sent;
}

} // namespace oru
