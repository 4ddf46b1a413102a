/*
 * Turns a stored chat message into the line the chat shows. DisplayText asks the client, which
 * knows the user's name and time option, and without a client formats the message itself with no
 * time before names.
 */
#include "engine/OruMessage.h"

#include "base/Clock.h"
#include "engine/OruClient.h"
#include "protocol/Codes.h"

#include <cmath>
#include <cstdio>

namespace oru {

TOruMessage::TOruMessage(TOruClient* client, double time, std::string sender, std::string recipient,
    std::string text, int32_t userId, uint8_t kind)
    : FClient(client)
    , FTime(time)
    , FSender(std::move(sender))
    , FRecipient(std::move(recipient))
    , FText(std::move(text))
    , FUserId(userId)
    , FKind(kind)
{
}

std::string TOruMessage::DisplayText() const
{
    return FClient ? FClient->DisplayText(*this) : FormatDisplayText(*this, "", false);
}

std::string MessageTimePrefix(double time)
{
    // Only the part after the whole day counts: 45000.75 leaves 0.75, which is 64,800,000 ms or
    // minute 1080, shown as "[18:00] ". A fraction that rounds up to a full day wraps to 00:00
    // through the modulo.
    const double dayFraction = time - std::floor(time);
    const auto ms = static_cast<int64_t>(std::llround(dayFraction * MsPerDay));
    const int minutes = static_cast<int>((ms / 60000) % (24 * 60));
    char buf[16];
    std::snprintf(buf, sizeof buf, "[%.2d:%.2d] ", minutes / 60, minutes % 60);
    return buf;
}

std::string FormatDisplayText(const TOruMessage& m, std::string_view ownName, bool includeTime)
{
    const std::string time = MessageTimePrefix(m.Time());
    const std::string prefix = includeTime ? time : std::string();
    const std::string name = m.Sender() == "server" ? std::string("ORU server") : m.Sender();
    switch (m.Kind()) {
    case mkPublic:
        return prefix + "<" + name + "> " + m.Text();
    case mkPrivate:
        // The raw sender is compared here, and "self" marks an outgoing message, so the line names
        // the recipient instead.
        if (m.Sender() == "self")
            return prefix + "*MSG* to <" + m.Recipient() + "> " + m.Text();
        if (m.Sender() == ownName)
            return prefix + "*MSG* from self " + m.Text();
        return prefix + "*MSG* from <" + name + "> " + m.Text();
    case mkAction:
        return prefix + "* " + name + " " + m.Text();
    case mkNotice:
    case mkPrivateNotice:
    case mkBroadcast:
        // Notices carry the time even when includeTime is false.
        return time + "*** " + m.Text();
    default:
        return m.Text();
    }
}

} // namespace oru
