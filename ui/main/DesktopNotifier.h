#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace oru {

// What a desktop notification is about; a notification of one kind replaces the one before it.
enum class TNoticeKind { Round, Private, Mention };
inline constexpr int NoticeKindCount = 3;

// Sends desktop notifications through the freedesktop Notifications service on the session bus
// (org.freedesktop.Notifications): a title, one line of text and the program's icon. The calls are
// asynchronous, so a slow or missing service never holds up the window. Without a bus, or when the
// service answers with an error, it logs one line (the first time only) and goes on without them.
class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // The picture sent with every notification, beside the icon name "wimblo".
    void SetIcon(const QImage& icon);
    void Notify(TNoticeKind kind, const QString& summary, const QString& body);

    // The id the service gave the kind's last notification (0 before the first answer).
    uint32_t LastId(TNoticeKind kind) const { return FSlots[static_cast<size_t>(kind)].Id; }
    // Notifications sent and not answered yet, or waiting to be sent.
    int Pending() const;

    static constexpr char Service[] = "org.freedesktop.Notifications";
    static constexpr char Path[] = "/org/freedesktop/Notifications";

private:
    struct TText {
        QString Summary;
        QString Body;
    };
    struct TSlot {
        uint32_t Id = 0;
        bool InFlight = false;
        // A notification that came while the one before was on its way: sent once the id of that one
        // is known, so that it replaces it instead of standing beside it.
        std::optional<TText> Waiting;
    };
    void Send(TNoticeKind kind, const TText& text);
    // Asks once whether the service reads markup in the body: chat text from other players is then
    // sent escaped, so that it shows as typed and can never become a link or a picture.
    void AskCapabilities();
    void SendWaiting();
    void LogOnce(const QString& line);

    QDBusConnection FBus;
    QImage FIcon;
    std::array<TSlot, NoticeKindCount> FSlots;
    bool FLogged = false;
    enum class TCapabilities { Unknown, Asking, Known } FCapabilities = TCapabilities::Unknown;
    bool FMarkup = false;
};

// The client's notifier on the session bus, made at first use for the rest of the run, so that a
// missing bus is reported once however often the game window opens.
TDesktopNotifier& SessionNotifier();

} // namespace oru
