#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <vector>

namespace oru::test {

// A session bus of the test's own: dbus-daemon started with the session configuration, listening on
// a socket in a private folder, ended with the object.
class TSessionBus {
public:
    TSessionBus()
    {
        FDaemon.setProgram(QStringLiteral("dbus-daemon"));
        FDaemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1") });
        FDaemon.start();
        if (!FDaemon.waitForStarted(10000))
            return;
        // The daemon prints its address on one line once it listens.
        while (!FDaemon.canReadLine() && FDaemon.state() == QProcess::Running)
            FDaemon.waitForReadyRead(1000);
        FAddress = QString::fromLocal8Bit(FDaemon.readLine()).trimmed();
    }
    ~TSessionBus()
    {
        FDaemon.terminate();
        FDaemon.waitForFinished(10000);
    }
    TSessionBus(const TSessionBus&) = delete;
    TSessionBus& operator=(const TSessionBus&) = delete;

    // Empty when the daemon did not start.
    const QString& Address() const { return FAddress; }

private:
    QProcess FDaemon;
    QString FAddress;
};

// One Notify call as the service received it.
struct TNotifyCall {
    QString AppName;
    uint32_t ReplacesId = 0;
    QString AppIcon;
    QString Summary;
    QString Body;
    QVariantMap Hints;
    int32_t Timeout = 0;
    uint32_t Id = 0; // what the service answered
    // The image-data hint's width and height, 0 without it.
    int ImageWidth = 0;
    int ImageHeight = 0;
};

// A desktop notification service that records the calls: it owns org.freedesktop.Notifications on
// its own connection to the bus and answers every Notify with a new id (or the replaced one).
class TNotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit TNotificationRecorder(const QString& address)
        : FBus(QDBusConnection::connectToBus(address, QStringLiteral("notification-recorder")))
    {
        FRegistered = FBus.isConnected()
            && FBus.registerService(QStringLiteral("org.freedesktop.Notifications"))
            && FBus.registerObject(
                QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots);
    }
    ~TNotificationRecorder() override
    {
        FBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        FBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-recorder"));
    }
    bool Registered() const { return FRegistered; }

    std::vector<TNotifyCall> Calls;
    // What GetCapabilities answers.
    QStringList Capabilities { QStringLiteral("body") };

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
        const QString& body, const QStringList&, const QVariantMap& hints, int timeout)
    {
        TNotifyCall call { appName, replacesId, appIcon, summary, body, hints, timeout };
        call.Id = replacesId != 0 ? replacesId : ++FLastId;
        if (hints.contains(QStringLiteral("image-data"))) {
            const QDBusArgument image = hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
            int stride = 0, bits = 0, channels = 0;
            bool alpha = false;
            QByteArray pixels;
            image.beginStructure();
            image >> call.ImageWidth >> call.ImageHeight >> stride >> alpha >> bits >> channels >> pixels;
            image.endStructure();
            if (pixels.size() != stride * call.ImageHeight || channels != 4 || bits != 8)
                call.ImageWidth = call.ImageHeight = -1;
        }
        Calls.push_back(call);
        return call.Id;
    }
    QStringList GetCapabilities() { return Capabilities; }

private:
    QDBusConnection FBus;
    bool FRegistered = false;
    uint FLastId = 0;
};

} // namespace oru::test
