/*
 * Runs the server or one of two account commands, from the same command line. Options are split
 * from the other words, the configuration is loaded and the account database is opened in the data
 * folder; then adduser or passwd does its work and exits, or the server runs in a loop that
 * rereads the configuration at each restart. The database is opened once and outlives every server
 * built in the loop. The exit code is 0 when done, 1 on failure and 2 on wrong usage.
 */
#include "base/Clock.h"
#include "server/AccountStore.h"
#include "server/OruServer.h"
#include "server/PrivateFiles.h"
#include "server/ServerConfig.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace oru;

namespace {

const char* Usage = "usage: oru-server [--config FILE] [--data DIR]\n"
                    "       oru-server [--config FILE] [--data DIR] adduser NAME [--admin]\n"
                    "       oru-server [--config FILE] [--data DIR] passwd NAME\n";

// Reads one line: from the terminal without echo, or from standard input when it is not a terminal.
std::optional<std::string> ReadPassword(const std::string& prompt)
{
    const bool tty = isatty(STDIN_FILENO);
    termios saved {};
    if (tty) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only the echo is switched off; the terminal's line editing, such as backspace, still
        // works.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // The result is kept until the terminal is restored below, so that end of input does not leave
    // the echo off.
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    if (!ok)
        return std::nullopt;
    // Input piped from a file with CRLF line ends would otherwise make the carriage return part of
    // the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Asks twice only at a terminal, where typing is unseen. Piped input needs a single line.
std::optional<std::string> NewPassword()
{
    auto first = ReadPassword("Password: ");
    if (!first)
        return std::nullopt;
    if (isatty(STDIN_FILENO)) {
        auto again = ReadPassword("Password again: ");
        if (!again || *again != *first) {
            std::cerr << "oru-server: the passwords differ\n";
            return std::nullopt;
        }
    }
    return first;
}

} // namespace

int main(int argc, char** argv)
{
    std::string configPath;
    std::string dataDir;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last, without its value, falls through to the other words; alone, it
        // ends in the usage text. When an option is repeated, the last one counts.
        if ((arg == "--config" || arg == "--data") && i + 1 < argc)
            (arg == "--config" ? configPath : dataDir) = argv[++i];
        else if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        } else
            rest.push_back(arg);
    }
    try {
        // Used at the start and at each restart, so a folder given with --data overrides the
        // file's setting every time.
        const auto loadConfig = [&] {
            TServerConfig c = configPath.empty() ? TServerConfig::Defaults() : LoadServerConfig(configPath);
            if (!dataDir.empty())
                c.DataDir = dataDir;
            return c;
        };
        TServerConfig config = loadConfig();
        CreatePrivateFolder(config.DataDir);
        TAccountStore accounts((std::filesystem::path(config.DataDir) / "accounts.db").string());

        if (!rest.empty() && (rest[0] == "adduser" || rest[0] == "passwd")) {
            const bool add = rest[0] == "adduser";
            const bool admin = rest.size() == 3 && rest[2] == "--admin";
            // A third word is accepted only as --admin after adduser: "passwd NAME --admin" and
            // "adduser NAME other" both get the usage text.
            if (rest.size() < 2 || rest.size() > 3 || (rest.size() == 3 && !(add && admin))) {
                std::cerr << Usage;
                return 2;
            }
            const std::string& name = rest[1];
            // The name is checked before a password is asked for. What is thrown here is printed
            // by the handler at the end of main, with exit code 1.
            if (add && !TAccountStore::IsValidName(name))
                throw std::runtime_error(
                    "\"" + name + "\" is not a valid user name (1 to 20 characters, no blanks)");
            if (add && accounts.Find(name))
                throw std::runtime_error("the name \"" + name + "\" is taken");
            if (!add && !accounts.Find(name))
                throw std::runtime_error("no member is named \"" + name + "\"");
            const auto password = NewPassword();
            if (!password)
                return 1;
            if (add) {
                const TMember m
                    = accounts.Add(name, *password, admin ? 3 : 1, Clock().Now(), LocalTimeBias());
                std::cerr << "oru-server: added " << (admin ? "administrator" : "member") << " \"" << m.Name
                          << "\"\n";
            } else {
                accounts.SetPassword(name, *password);
                std::cerr << "oru-server: password of \"" << name << "\" changed\n";
            }
            return 0;
        }
        if (!rest.empty()) {
            std::cerr << Usage;
            return 2;
        }
        // A restart asked for by an administrator, or by SIGHUP (systemctl reload), reads the
        // configuration again. Outside Run a SIGHUP does nothing: the configuration is about to be read.
        const auto holdHangups = [] { std::signal(SIGHUP, [](int) {}); };
        for (;;) {
            // The default action of SIGHUP ends the process, so an empty handler is in place while
            // no server is running.
            holdHangups();
            TOruServer server(config, accounts);
            server.Start();
            server.Run(true);
            holdHangups();
            if (!server.RestartRequested())
                return 0;
            // A configuration broken while the server ran does not stop it: it goes on with the one
            // it had, and says why.
            try {
                // Loaded into a separate object and moved over only at the end, so an exception on
                // the way leaves the current configuration whole.
                TServerConfig next = loadConfig();
                if (const std::string warning = KeepDataFolder(config, next); !warning.empty())
                    std::cerr << "oru-server: " << warning << "\n";
                config = std::move(next);
            } catch (const std::exception& e) {
                std::cerr << "oru-server: " << e.what() << "; going on with the configuration read before\n";
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "oru-server: " << e.what() << "\n";
        return 1;
    }
}
