#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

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
    if (FServer)
        FServer->close();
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
    const QString path = RuntimePath(FName, ".instance");
    // The lock is ours, so a socket file left there belongs to a process that died.
    QLocalServer::removeServer(path);
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(path)) {
        FErrorText = FServer->errorString().toStdString();
        FServer.reset();
        return false;
    }
    QLocalServer* server = FServer.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onRaise = std::move(onRaise)] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onRaise] {
                const QByteArray got = socket->readAll();
                if (got.startsWith(RaiseRequest.trimmed()) && onRaise)
                    onRaise();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool TSingleInstance::RaisePriorInstance(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(RuntimePath(FName, ".instance"));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(RaiseRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

} // namespace oru
