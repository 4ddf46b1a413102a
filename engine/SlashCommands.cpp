/*
 * Turns a typed chat line into a public message or a slash command call on the client.
 * ParseChatInput splits off the command word, looks it up in Table, has ReadSlashArguments cut the
 * remaining text by the entry's shape, and calls the entry's handler. The handlers keep no state
 * of their own: they send requests through TOruClient or print notices under the "parser" source.
 * Problems are thrown as exceptions anywhere along this path and become error lines in
 * ParseChatInput, so a handler called from elsewhere needs its own catch.
 */
#include "engine/SlashCommands.h"

#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "profile/IniFile.h"
#include "protocol/Codes.h"

#include <array>
#include <stdexcept>

namespace oru {

namespace {

const char* const ParserSource = "parser";

void Print(TOruClient& c, const std::string& line)
{
    c.AddNotice(line, ParserSource);
}

// Prints nothing for other account kinds, so "/admin" gives them no output and "/?" just ends
// after the common lines.
void PrintAdminHelp(TOruClient& c)
{
    if (c.AccountKind() == akAdministrator)
        for (const char* line : AdminHelpLines)
            Print(c, line);
}

void PrintList(TOruClient& c, const char* title, const std::vector<std::string>& names)
{
    Print(c, title);
    for (const auto& n : names)
        Print(c, n);
}

void Help(TOruClient& c, const TSlashArguments&)
{
    for (const char* line : HelpLines)
        Print(c, line);
    PrintAdminHelp(c);
}

void Admin(TOruClient& c, const TSlashArguments&)
{
    PrintAdminHelp(c);
}

void Msg(TOruClient& c, const TSlashArguments& a)
{
    c.SendMessage(mkPrivate, a.Text, a.Name, a.RoomId);
}

// Goes out with room -1 instead of the room the line was typed in.
void Broadcast(TOruClient& c, const TSlashArguments& a)
{
    c.SendMessage(mkBroadcast, a.Text, "", -1);
}

// The recipient is looked up when the command runs, so a private message that arrives while the
// user is typing changes who gets the reply.
void Reply(TOruClient& c, const TSlashArguments& a)
{
    c.SendMessage(mkPrivate, a.Text, c.LastPrivateSender(), a.RoomId);
}

void Me(TOruClient& c, const TSlashArguments& a)
{
    c.SendMessage(mkAction, a.Text, "", a.RoomId);
}

// The request code is a template argument, so each instance is a plain function that fits
// TSlashHandler and one body serves many table entries. The name may be empty and is passed on as
// it is.
template <uint8_t Code> void NameRequest(TOruClient& c, const TSlashArguments& a)
{
    c.SendNameRequest(Code, a.Name);
}

// The protocol has no report request: the command is accepted and does nothing.
void Report(TOruClient&, const TSlashArguments&) { }

// Without a name it shows the list; with one it prints the line IgnoreUser returns. IgnoreOff and
// the buddy commands follow the same pattern.
void Ignore(TOruClient& c, const TSlashArguments& a)
{
    if (a.Name.empty())
        PrintList(c, "Current ignore list:", c.IgnoreList());
    else
        Print(c, c.IgnoreUser(a.Name));
}

void IgnoreOff(TOruClient& c, const TSlashArguments& a)
{
    if (a.Name.empty())
        PrintList(c, "Current ignore list:", c.IgnoreList());
    else
        Print(c, c.UnignoreUser(a.Name));
}

// True means the refusal has been printed and the caller must stop. It runs before the name is
// looked at, so guests cannot list buddies either.
bool RefuseGuest(TOruClient& c)
{
    if (c.AccountKind() != akGuest)
        return false;
    Print(c, "I'm sorry, but you're freeloading. The buddy application is only available to members");
    return true;
}

void Buddy(TOruClient& c, const TSlashArguments& a)
{
    if (RefuseGuest(c))
        return;
    if (a.Name.empty())
        PrintList(c, "Your current buddys list:", c.BuddyList());
    else
        Print(c, c.AddBuddy(a.Name));
}

void BuddyOff(TOruClient& c, const TSlashArguments& a)
{
    if (RefuseGuest(c))
        return;
    if (a.Name.empty())
        PrintList(c, "Your current buddys list:", c.BuddyList());
    else
        Print(c, c.RemoveBuddy(a.Name));
}

// Looks only through the rooms the client currently lists and joins the first match.
void Join(TOruClient& c, const TSlashArguments& a)
{
    for (int i = 0; i < c.RoomCount(); ++i) {
        if (SameText(c.Rooms(i).Name(), a.Text)) {
            c.JoinRoom(c.Rooms(i).RoomId());
            return;
        }
    }
    throw std::runtime_error("[E] Can't join to non-existent room \"" + a.Text + "\"");
}

// Leaves the client's current room, which need not be the room the line was typed in (a.RoomId).
void Leave(TOruClient& c, const TSlashArguments&)
{
    if (c.CurrentRoom() == nullptr)
        throw std::runtime_error("[E] Can't leave room, because you are not in room");
    c.LeaveRoom(c.CurrentRoomId());
}

// Delay is 45 when the command was typed without any text, as set in TSlashArguments.
template <uint8_t Kind> void ServerControl(TOruClient& c, const TSlashArguments& a)
{
    c.SendServerControl(Kind, a.Delay, a.Text);
}

template <uint8_t Code> void RoomRequest(TOruClient& c, const TSlashArguments&)
{
    c.SendRoomRequest(Code);
}

void Away(TOruClient& c, const TSlashArguments&)
{
    c.SendAway(true);
}

void Back(TOruClient& c, const TSlashArguments&)
{
    c.SendAway(false);
}

void Clear(TOruClient& c, const TSlashArguments&)
{
    c.ClearChat();
}

void Bye(TOruClient& c, const TSlashArguments&)
{
    if (c.OnExit)
        c.OnExit();
}

using S = TSlashShape;
// Names must be lower case, because the typed word is lowered before an exact comparison. The
// array size must equal the number of entries: a spare one would have an empty name and a null
// handler, and a lone "/" would match it.
const std::array<TSlashCommand, 32> Table { {
    { "?", S::None, Help },
    { "admin", S::None, Admin },
    { "msg", S::NameMessage, Msg },
    { "broadcast", S::Message, Broadcast },
    { "r", S::Message, Reply },
    { "reply", S::Message, Reply },
    { "me", S::Message, Me },
    { "whois", S::Name, NameRequest<csWhois> },
    { "where", S::Name, NameRequest<csWhereIs> },
    { "whereis", S::Name, NameRequest<csWhereIs> },
    { "ip", S::Name, NameRequest<csIpRequest> },
    { "report", S::Name, Report },
    { "ignore", S::OptionalName, Ignore },
    { "ignoreoff", S::OptionalName, IgnoreOff },
    { "buddy", S::OptionalName, Buddy },
    { "buddyoff", S::OptionalName, BuddyOff },
    { "join", S::RoomName, Join },
    { "leave", S::None, Leave },
    { "part", S::None, Leave },
    { "kick", S::Name, NameRequest<csKick> },
    { "ban", S::Name, NameRequest<csBan> },
    { "shutdown", S::DelayMessage, ServerControl<sckShutdown> },
    { "restart", S::DelayMessage, ServerControl<sckRestart> },
    { "reboot", S::DelayMessage, ServerControl<sckReboot> },
    { "uptime", S::None, RoomRequest<csUptime> },
    { "bootall", S::None, RoomRequest<csBootAll> },
    { "away", S::None, Away },
    { "back", S::None, Back },
    { "kban", S::Name, NameRequest<csKickBan> },
    { "unban", S::Name, NameRequest<csUnban> },
    { "clear", S::None, Clear },
    { "bye", S::None, Bye },
} };

} // namespace

std::span<const TSlashCommand> SlashCommands()
{
    return Table;
}

// The pointer leads into the static table, so it stays valid and must not be freed. Null means no
// such command.
const TSlashCommand* FindSlashCommand(std::string_view word)
{
    for (const auto& cmd : Table)
        if (cmd.Name == word)
            return &cmd;
    return nullptr;
}

// For "  bob  hi there" start is 2, end is 5 and next is 7: it returns "bob" and leaves "hi
// there". Text of spaces alone gives an empty word and is cleared.
std::string TakeWord(std::string& text)
{
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        text.clear();
        return {};
    }
    size_t end = text.find(' ', start);
    std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t next = end == std::string::npos ? std::string::npos : text.find_first_not_of(' ', end);
    text = next == std::string::npos ? std::string() : text.substr(next);
    return word;
}

void SplitCommandLine(std::string_view trimmedLine, std::string& command, std::string& rest)
{
    rest.assign(trimmedLine);
    // The slash becomes a space that TakeWord skips, so "/MSG bob hi" gives "msg" and "bob hi",
    // and "/ msg" works too. A lone "/" gives an empty command.
    if (!rest.empty())
        rest[0] = ' ';
    command = LowerCase(TakeWord(rest));
}

// The sign comes before the "$": "+$10" is 16 and "-$1" is -1. A sign or "$" without digits fails,
// and delay is written only on success.
bool ParseDelay(std::string_view word, int32_t& delay)
{
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    const bool hex = i < word.size() && word[i] == '$';
    if (hex)
        ++i;
    if (i >= word.size())
        return false;
    const uint64_t base = hex ? 16 : 10;
    // The negative decimal limit is one higher, so that -2147483648 is accepted while 2147483648
    // is not.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t value = 0;
    for (; i < word.size(); ++i) {
        const char ch = word[i];
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (hex && ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (hex && ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else
            return false;
        value = value * base + static_cast<uint64_t>(digit);
        // Tested after each digit, so value never grows past what 64 bits hold, however long the
        // word is.
        if (value > limit)
            return false;
    }
    // A hexadecimal delay takes all 32 bits, as the first client's conversion did ("$FFFFFFFF" is -1).
    const auto bits = static_cast<uint32_t>(value);
    // Negating in unsigned arithmetic avoids signed overflow: for -2147483648 bits is 0x80000000,
    // and 0u - bits is the same pattern.
    delay = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
}

TSlashArguments ReadSlashArguments(
    TSlashShape shape, std::string rest, std::string_view command, int32_t roomId)
{
    TSlashArguments a;
    a.RoomId = roomId;
    switch (shape) {
    case S::None:
        break;
    case S::Name:
        a.Name = TakeWord(rest);
        break;
    case S::OptionalName:
        a.Name = Trim(TakeWord(rest));
        break;
    case S::Message:
        a.Text = rest;
        break;
    case S::NameMessage:
        a.Name = TakeWord(rest);
        a.Text = rest;
        break;
    case S::RoomName:
        a.Text = Trim(rest);
        break;
    case S::DelayMessage:
        // "60 Back soon" gives delay 60 and text "Back soon". Text without a leading number is an
        // error: "Back soon" throws on "Back". Only empty text keeps the default delay.
        if (!rest.empty()) {
            const std::string word = TakeWord(rest);
            if (!ParseDelay(word, a.Delay))
                throw std::runtime_error(
                    "[E] incorrect " + std::string(command) + " time specified: " + word);
        }
        a.Text = rest;
        break;
    }
    return a;
}

void ParseChatInput(TOruClient& client, std::string_view line, int32_t roomId)
{
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] != '/') {
        // The line is sent as typed, with its outer spaces; trimming only decides whether it is
        // blank or a command. So "  /me waves" still runs as a command.
        if (!trimmed.empty())
            client.SendMessage(mkPublic, std::string(line), "", roomId);
        return;
    }
    try {
        std::string command, rest;
        SplitCommandLine(trimmed, command, rest);
        const TSlashCommand* cmd = FindSlashCommand(command);
        if (cmd == nullptr)
            throw std::runtime_error(
                "[E] \"/" + command + "\" is not a known command. Type \"/?\" for a list of commands.");
        // The handler runs inside the try, so what Join or Leave throws is shown to the user like
        // a parsing error.
        cmd->Handler(client, ReadSlashArguments(cmd->Shape, rest, cmd->Name, roomId));
    } catch (const std::exception& e) {
        client.AddError(e.what(), ParserSource);
    }
}

} // namespace oru
