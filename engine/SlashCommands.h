#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace oru {

class TOruClient;

// What a slash command takes from the text after its word.
enum class TSlashShape {
    None, // nothing; any text is ignored
    Name, // the next word (may be empty)
    OptionalName, // the next word, trimmed; empty means "no name"
    Message, // the rest of the line
    NameMessage, // the next word, then the rest of the line
    RoomName, // the rest of the line, trimmed
    DelayMessage, // an optional first word that is a 32-bit integer (45 when the text is empty), then the
                  // rest
};

struct TSlashArguments {
    std::string Name;
    std::string Text;
    int32_t Delay = 45;
    int32_t RoomId = -1; // the room the typed line belongs to
};

using TSlashHandler = void (*)(TOruClient& client, const TSlashArguments& args);

struct TSlashCommand {
    std::string_view Name;
    TSlashShape Shape;
    TSlashHandler Handler;
};

// Every command the chat input understands, in one table.
std::span<const TSlashCommand> SlashCommands();
const TSlashCommand* FindSlashCommand(std::string_view word);

// Takes the first word off text: leading spaces are skipped, the word runs to the next space, and the
// spaces after it go too. Words are separated by spaces only.
std::string TakeWord(std::string& text);
// Splits a trimmed line that starts with "/" into its command word (lower case) and the argument text.
void SplitCommandLine(std::string_view trimmedLine, std::string& command, std::string& rest);
// A delay as typed: decimal, or hexadecimal after "$", optionally signed, within 32 bits.
bool ParseDelay(std::string_view word, int32_t& delay);
// Reads the arguments of one shape from the argument text. Throws std::runtime_error with the error
// line when a delay does not convert ("[E] incorrect restart time specified: x").
TSlashArguments ReadSlashArguments(
    TSlashShape shape, std::string rest, std::string_view command, int32_t roomId);

// Runs one line of the chat input: a public line, or a slash command. Never throws; errors become
// kind-5 lines from "parser".
void ParseChatInput(TOruClient& client, std::string_view line, int32_t roomId);

} // namespace oru
