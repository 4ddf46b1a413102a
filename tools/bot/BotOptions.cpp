/*
 * Turns the command line of the bot into a TBotOptions, or throws std::invalid_argument with a
 * reason. ParseBotOptions first reads the arguments from left to right, handing --server values to
 * SplitHostPort, and then checks which options go together once all of them are known. The order
 * of the arguments therefore does not matter, except that a repeated option overwrites its earlier
 * value.
 */
#include "tools/bot/BotOptions.h"

#include <stdexcept>

namespace oru {

const char* const BotUsage
    = "usage: oru-bot [--address-list URL | --server HOST:PORT] [--store DIR]\n"
      "               (--user NAME [--password PW] | --guest NAME) [--room NAME] [--play] [--script]\n"
      "               [--reconnect]\n"
      "  --address-list URL  find the game server through this address list (default: the build's)\n"
      "  --server HOST:PORT  connect to this game server directly\n"
      "  --store DIR         folder for oru.ini and buddies.ini (default: a fresh temporary folder)\n"
      "  --user, --password  log on as a member; without --password, ORU_BOT_PASSWORD is used\n"
      "  --guest NAME        log on as a guest\n"
      "  --room NAME         join this room after logon\n"
      "  --play              play: write a caption in every picture phase, vote in every voting phase\n"
      "  --script            read commands from standard input, print every event as a JSON line\n"
      "  --reconnect         after a lost connection, log on again and go back to the room\n";

namespace {
void SplitHostPort(const std::string& value, TBotOptions& o)
{
    // The last colon separates the port, so an IPv6 host in brackets can hold colons itself:
    // "[::1]:5000" gives host "::1" and port 5000. An empty host is refused, which lets an empty
    // ServerHost mean that --server was not given.
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size())
        throw std::invalid_argument("--server needs HOST:PORT, got \"" + value + "\"");
    o.ServerHost = value.substr(0, colon);
    if (o.ServerHost.size() > 2 && o.ServerHost.front() == '[' && o.ServerHost.back() == ']')
        o.ServerHost = o.ServerHost.substr(1, o.ServerHost.size() - 2);
    const std::string port = value.substr(colon + 1);
    // stoi stops at the first character that is not a digit, so the count of characters used shows
    // leftovers: "80x" uses 2 of 3 and is refused. Text it cannot convert at all ends with a count
    // of 0, which fails the same check.
    size_t used = 0;
    int n = 0;
    try {
        n = std::stoi(port, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != port.size() || n < 1 || n > 65535)
        throw std::invalid_argument("--server has no valid port in \"" + value + "\"");
    o.ServerPort = n;
}
} // namespace

TBotOptions ParseBotOptions(const std::vector<std::string>& args, const char* passwordFromEnv)
{
    TBotOptions o;
    bool havePassword = false, haveUser = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop skips it as an option. Whatever follows is taken as
        // it is: "--room --play" asks for a room named "--play". The reference a still names the
        // option for the error text.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--address-list")
            o.AddressList = value();
        else if (a == "--server")
            SplitHostPort(value(), o);
        else if (a == "--store")
            o.Store = value();
        else if (a == "--user") {
            o.User = value();
            haveUser = true;
        } else if (a == "--password") {
            o.Password = value();
            havePassword = true;
        } else if (a == "--guest") {
            o.User = value();
            o.Guest = true;
        } else if (a == "--room")
            o.Room = value();
        else if (a == "--play")
            o.Play = true;
        else if (a == "--script")
            o.Script = true;
        else if (a == "--reconnect")
            o.Reconnect = true;
        else if (a == "--help" || a == "-h")
            o.Help = true;
        else
            throw std::invalid_argument("unknown option \"" + a + "\"");
    }
    // Help skips the checks below, so it works without a user, but an unknown option or a missing
    // value has thrown by now.
    if (o.Help)
        return o;
    if (!o.AddressList.empty() && !o.ServerHost.empty())
        throw std::invalid_argument("--address-list and --server exclude each other");
    // Equal flags mean that both names were given or neither, and Guest tells which message fits.
    // haveUser is needed because both options write o.User.
    if (o.Guest == haveUser)
        throw std::invalid_argument(
            o.Guest ? "--user and --guest exclude each other" : "--user or --guest is needed");
    if (o.Guest && havePassword)
        throw std::invalid_argument("a guest logs on without --password");
    // A password on the command line wins, even an empty one, and the environment is consulted
    // just for members. A null pointer means the variable is not set.
    if (haveUser && !havePassword) {
        if (passwordFromEnv == nullptr)
            throw std::invalid_argument("--user needs --password or ORU_BOT_PASSWORD");
        o.Password = passwordFromEnv;
    }
    return o;
}

} // namespace oru
