#pragma once

#include <optional>
#include <string>
#include <vector>

namespace oru {

// The command line of oru-bot.
struct TBotOptions {
    std::string AddressList; // empty: the build's address-list URL
    std::string ServerHost; // set with --server; then the address list is not used
    int ServerPort = 0;
    std::string Store; // empty: a fresh temporary folder
    std::string User;
    std::string Password;
    bool Guest = false;
    std::string Room;
    bool Play = false;
    bool Script = false;
    bool Reconnect = false;
    bool Help = false;
};

// Parses the arguments after the program name. Throws std::invalid_argument with a one-line reason.
// The password may also come from the environment variable ORU_BOT_PASSWORD, which other local users
// cannot read the way they can read a command line.
TBotOptions ParseBotOptions(const std::vector<std::string>& args, const char* passwordFromEnv);

extern const char* const BotUsage;

} // namespace oru
