#pragma once

#include "server/ServerConfig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oru {

// The running server as its web pages show it.
struct TServerView {
    struct TRoom {
        int32_t Id = 0;
        std::string Name;
        std::string Description;
        int32_t Players = 0;
        int32_t MaxUsers = 0;
        bool MembersOnly = false;
    };
    bool Accepting = false; // the game side takes connections
    size_t ConnectionsOpen = 0;
    size_t UsersOnline = 0; // logged on, bots included
    std::vector<TRoom> Rooms; // the lobby first
};

// Text made safe for HTML content and attribute values.
std::string HtmlEscape(const std::string& text);

// The home page (/): the server's name and greeting, its rooms and players, how to get the client and
// how to point it at this server. host is the Host the page was asked for (as sent, escaped here);
// view is null when the server did not answer in time.
std::string HomePage(const TServerConfig& config, const TServerView* view, const std::string& host);

// The registration page (/register) with its rules, and message (empty: none) above the form.
std::string RegisterPage(const TServerConfig& config, const std::string& message);

} // namespace oru
