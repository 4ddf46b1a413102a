#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace oru {

class TOruClient;

// One chat line of a room: its kind, sender, local time and text. Made by the room's AddMessage and
// owned by the room.
class TOruMessage {
public:
    TOruMessage(TOruClient* client, double time, std::string sender, std::string recipient, std::string text,
        int32_t userId, uint8_t kind);

    double Time() const { return FTime; }
    const std::string& Sender() const { return FSender; }
    const std::string& Recipient() const { return FRecipient; }
    const std::string& Text() const { return FText; }
    int32_t UserId() const { return FUserId; }
    uint8_t Kind() const { return FKind; }
    TOruClient* Client() const { return FClient; }

    // The line as the chat shows it, with the engine's user name and time option.
    std::string DisplayText() const;

private:
    TOruClient* FClient;
    double FTime;
    std::string FSender;
    std::string FRecipient;
    std::string FText;
    int32_t FUserId;
    uint8_t FKind;
};

// "[hh:mm] " of a local date-time.
std::string MessageTimePrefix(double time);
// The display text of a message for the user ownName; includeTime puts the time before names.
std::string FormatDisplayText(const TOruMessage& message, std::string_view ownName, bool includeTime);

} // namespace oru
