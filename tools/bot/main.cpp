#include "tools/bot/BotOptions.h"
#include "tools/bot/OruBot.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

int main(int argc, char** argv)
{
    // A reader that goes away must not kill the bot before it logs out.
    std::signal(SIGPIPE, SIG_IGN);
    oru::TBotOptions options;
    try {
        options = oru::ParseBotOptions({ argv + 1, argv + argc }, std::getenv("ORU_BOT_PASSWORD"));
    } catch (const std::invalid_argument& e) {
        std::cerr << "oru-bot: " << e.what() << "\n" << oru::BotUsage;
        return 2;
    }
    if (options.Help) {
        std::cout << oru::BotUsage;
        return 0;
    }
    oru::TOruBot bot(options, std::cout, std::cerr);
    return bot.Run(0);
}
