// Chat lines: receiving, sending, display text, the chat input and the history of typed lines.
#include "engine/OruClient.h"

#include "engine/SlashCommands.h"
#include "protocol/Records.h"

namespace oru {

// The text is first offered to ReconnectDropsChat, even while logged off; after that, a line is
// queued only when logged on. Callers get no sign that a line was dropped.
void TOruClient::SendMessage(
    uint8_t kind, const std::string& text, const std::string& recipient, int32_t roomId)
{
    if (ReconnectDropsChat(text))
        return;
    if (!FLoggedOn)
        return;
    TChatPayload chat;
    chat.Sender = FUser.UserName();
    // The decoded kind only decides whether the recipient is filled in; the frame carries the kind
    // as passed. For other kinds the recipient argument is ignored.
    const uint8_t k = DispatchCode(kind);
    if (k == mkPrivate || k == mkPrivateNotice)
        chat.Recipient = recipient;
    chat.Text = text;
    Queue(FrameHeader(csChat, { .RoomId = roomId, .Param = kind }), WriteRecord(chat));
}

void TOruClient::HandleChat(const TOruCommand& command)
{
    const auto chat = ReadPayload<TChatPayload>(command);
    if (!chat)
        return;
    const uint8_t kind = DispatchCode(command.Param());
    // A null message and room -1 mean the line was not stored; OnMessage is still raised, so its
    // handlers must accept both.
    TOruMessage* message = nullptr;
    int32_t room = -1;
    auto store = [&](uint8_t storedKind) {
        return FRoom->AddMessage(
            chat->Sender, chat->Recipient, command.StampValue(), command.UserId(), storedKind, chat->Text);
    };
    switch (kind) {
    case mkNotice:
    case mkBroadcast:
        if (FRoom)
            message = store(mkNotice);
        break;
    case mkPublic:
    case mkAction:
        if (RoomOf(command)) {
            message = store(kind);
            room = FRoom->RoomId();
        }
        break;
    case mkPrivate:
    case mkPrivateNotice:
        // Notices skip the ignore check. The refusal sent here is itself a notice, so two users
        // ignoring each other do not answer back and forth forever.
        if (kind != mkPrivateNotice && IsIgnored(chat->Sender)) {
            SendMessage(mkPrivateNotice, "User " + UserName() + " choose to ignore you", chat->Sender,
                CurrentRoomId());
            return;
        }
        if (FRoom) {
            message = store(kind);
            if (chat->Sender != "self" && chat->Sender != "server" && chat->Sender != "ORU server")
                FLastPrivateSender = chat->Sender;
        }
        break;
    default:
        break;
    }
    if (OnMessage)
        OnMessage(command.Param(), message, chat->Text, chat->Sender, room);
}

std::string TOruClient::DisplayText(const TOruMessage& message) const
{
    return FormatDisplayText(message, UserName(), IncludeTimeBeforeName());
}

void TOruClient::ParseInput(const std::string& text, int32_t roomId)
{
    ParseChatInput(*this, text, roomId);
}

void TOruClient::ClearChat()
{
    if (!FRoom)
        return;
    FRoom->ClearMessages();
    if (OnChatCleared)
        OnChatCleared();
}

void TOruClient::AddHistory(const std::string& text)
{
    FHistory.push_back(text);
    if (FHistory.size() > MaxHistoryLines)
        FHistory.pop_front();
    // One past the newest line, so the next HistoryPrev returns the line just added.
    FHistoryIndex = static_cast<int32_t>(FHistory.size());
}

std::string TOruClient::HistoryNext()
{
    if (FHistoryIndex >= static_cast<int32_t>(FHistory.size()) - 1)
        return {};
    return FHistory[static_cast<size_t>(++FHistoryIndex)];
}

std::string TOruClient::HistoryPrev()
{
    if (FHistoryIndex <= 0)
        return {};
    return FHistory[static_cast<size_t>(--FHistoryIndex)];
}

} // namespace oru
