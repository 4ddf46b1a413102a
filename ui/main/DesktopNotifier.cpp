/*
 * Sends notifications over D-Bus without blocking, with one slot for each kind. Notify sends at
 * once only when the service's capabilities are known and the slot has no call under way;
 * otherwise the text waits in the slot. The answers to both calls end in SendWaiting, which sends
 * what has gathered. Each slot keeps the id from its last successful answer, so the next
 * notification of that kind replaces the earlier one.
 */
#include "ui/main/DesktopNotifier.h"

#include "ui/base/Look.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <QDebug>
#include <QPointer>

#include <utility>

namespace oru {

namespace {
// Texts longer than this are cut: a notification shows one line.
constexpr qsizetype MaxBodyLength = 160;

// Line breaks and runs of spaces become single spaces before the length is measured. A text of 200
// characters is cut to 159 plus the ellipsis, 160 in all.
QString OneLine(QString text)
{
    text = text.simplified();
    if (text.size() > MaxBodyLength)
        text = text.left(MaxBodyLength - 1) + QChar(0x2026);
    return text;
}

const char* KindCategory(TNoticeKind kind)
{
    switch (kind) {
    case TNoticeKind::Private:
    case TNoticeKind::Mention:
        return "im.received";
    case TNoticeKind::Round:
        break;
    }
    return "presence";
}
} // namespace

TDesktopNotifier::TDesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , FBus(std::move(bus))
{
}

void TDesktopNotifier::SetIcon(const QImage& icon)
{
    // Send describes the pixels as four 8-bit channels with alpha, which holds only for this
    // format. A null picture stays null, and Send then leaves the image hint out.
    FIcon = icon.isNull() ? QImage() : icon.convertToFormat(QImage::Format_RGBA8888);
}

int TDesktopNotifier::Pending() const
{
    int pending = 0;
    // A slot can count twice, once for the call under way and once for the text behind it.
    for (const TSlot& slot : FSlots)
        pending += (slot.InFlight ? 1 : 0) + (slot.Waiting ? 1 : 0);
    return pending;
}

void TDesktopNotifier::Notify(TNoticeKind kind, const QString& summary, const QString& body)
{
    if (!FBus.isConnected()) {
        LogOnce(QStringLiteral("no session bus (%1), so no desktop notifications")
                    .arg(FBus.lastError().message().isEmpty() ? QStringLiteral("not connected")
                                                              : FBus.lastError().message()));
        return;
    }
    TSlot& slot = FSlots[static_cast<size_t>(kind)];
    const TText text { OneLine(summary), OneLine(body) };
    if (slot.InFlight || FCapabilities != TCapabilities::Known) {
        // Only the newest text waits. If three private messages come while the first is still
        // unanswered, the third overwrites the second, and the service gets the first and the
        // third.
        slot.Waiting = text;
        AskCapabilities();
        return;
    }
    Send(kind, text);
}

void TDesktopNotifier::AskCapabilities()
{
    // Returns at once while a question is open or answered, so Notify can call this each time it
    // queues a text.
    if (FCapabilities != TCapabilities::Unknown)
        return;
    FCapabilities = TCapabilities::Asking;
    const QDBusMessage call
        = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QStringList> reply = *done;
        if (reply.isError()) {
            // No answer (no service yet, or a slow one): the waiting ones go escaped, which at worst
            // shows an entity as typed, and the next notification asks again, since the service that
            // answers then may read markup. The Notify calls say what is wrong.
            FMarkup = true;
            FCapabilities = TCapabilities::Unknown;
        } else {
            FMarkup = reply.value().contains(QStringLiteral("body-markup"));
            FCapabilities = TCapabilities::Known;
        }
        // Send does not look at FCapabilities, so the waiting texts go out after a failed question
        // too and are not held back until a later one succeeds.
        SendWaiting();
    });
}

void TDesktopNotifier::SendWaiting()
{
    for (int kind = 0; kind < NoticeKindCount; ++kind) {
        TSlot& slot = FSlots[static_cast<size_t>(kind)];
        if (slot.InFlight || !slot.Waiting)
            continue;
        // The slot is emptied before sending; otherwise the answer to this call would find the
        // same text and send it again.
        const TText next = *std::exchange(slot.Waiting, std::nullopt);
        Send(static_cast<TNoticeKind>(kind), next);
    }
}

void TDesktopNotifier::Send(TNoticeKind kind, const TText& text)
{
    TSlot& slot = FSlots[static_cast<size_t>(kind)];
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("wimblo"));
    hints.insert(QStringLiteral("category"), QString::fromLatin1(KindCategory(kind)));
    if (!FIcon.isNull()) {
        // The picture itself, for a service that cannot find the installed icon by its name (a build
        // tree): width, height, row stride, alpha, bits per sample, channels, pixels.
        QDBusArgument image;
        image.beginStructure();
        image << FIcon.width() << FIcon.height() << static_cast<int>(FIcon.bytesPerLine()) << true << 8 << 4
              << QByteArray(reinterpret_cast<const char*>(FIcon.constBits()), FIcon.sizeInBytes());
        image.endStructure();
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image));
    }
    // slot.Id tells the service which notification to replace, and 0 asks for a new one. The final
    // -1 leaves the display time to the service. The body is escaped only when markup is read,
    // since otherwise a "<" would appear as "&lt;".
    call << QStringLiteral("Wimblo") << slot.Id << QStringLiteral("wimblo") << text.Summary
         << (FMarkup ? text.Body.toHtmlEscaped() : text.Body) << QStringList() << hints << -1;
    slot.InFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, kind](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        TSlot& s = FSlots[static_cast<size_t>(kind)];
        // This must be cleared before SendWaiting, which skips slots with a call under way. On an
        // error the old id stays, so the next notification still names the last one accepted.
        s.InFlight = false;
        const QDBusPendingReply<uint32_t> reply = *done;
        if (reply.isError())
            LogOnce(QStringLiteral("the desktop notification service did not take a notification: %1")
                        .arg(reply.error().message()));
        else
            s.Id = reply.value();
        SendWaiting();
    });
}

void TDesktopNotifier::LogOnce(const QString& line)
{
    // One flag covers a missing bus and a refused call, so whichever comes first is the only one
    // logged.
    if (std::exchange(FLogged, true))
        return;
    qWarning().noquote() << "wimblo:" << line;
}

} // namespace oru

namespace oru {

TDesktopNotifier& SessionNotifier()
{
    // The application owns the notifier and deletes it with its other children; the QPointer then
    // becomes null instead of dangling.
    static QPointer<TDesktopNotifier> notifier;
    if (!notifier) {
        notifier = new TDesktopNotifier(QDBusConnection::sessionBus(), qApp);
        notifier->SetIcon(BuiltInPicture(QStringLiteral("icon_64")));
    }
    return *notifier;
}

} // namespace oru
