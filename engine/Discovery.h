#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/OruGetHttpThread.h"

namespace oru {

// The client's own version; the address list announces the newest one.
constexpr double ClientVersion = 1.5;

// The address of the server-address list: the environment variable ORU_ADDRESS_LIST_URL when set
// and not empty, else the build constant.
std::string AddressListUrl();

// What the server-address list says. Port and versions are absent when the list does not name them.
struct TAddressList {
    bool HasLines = false;
    std::string Host;
    std::optional<int> Port;
    // The port as the list wrote it, blanks removed.
    std::string PortText;
    std::optional<double> ClientVersion;
    std::optional<double> ServerVersion;
};

// Reads the list: host and port from the first line, the last "client_ver=" and "server_ver=" lines.
// A port that is not an integer reads as 0, a version that is not a number as 0.
TAddressList ParseAddressList(std::string_view text);

// Ports a game server can listen on.
constexpr int MinServerPort = 1;
constexpr int MaxServerPort = 65535;

// Why the list's port cannot be used (it is not a number within MinServerPort..MaxServerPort); empty
// when it can, or when the list has no line.
std::string AddressListPortError(const TAddressList& list);

// The version rounded to three decimals, ties to even.
double RoundVersion(double version);

// Stores what the list says into the engine's fields: the host always, the port only when the list
// has a line, each version only when the list names it. Returns whether the list had a line.
bool ApplyAddressList(const TAddressList& list, std::string& serverHost, int& serverPort,
    double& latestClientVersion, double& serverVersion);

// The message of a failed list download.
std::string AddressListError(const std::string& url, const std::string& requestUrl, const std::string& error);

// Downloads the list in one attempt, calling onWait every 10 ms until it has arrived, and returns its
// bytes. Throws std::runtime_error with AddressListError's message when the download fails, and with
// the error text "User cancel" when stopRequested says so during the wait: the download is then
// stopped and released.
std::string FetchAddressList(TOruHttpTransfers& transfers, const std::string& url,
    const TProxySettings& proxy, const std::function<void()>& onWait,
    const std::function<bool()>& stopRequested = {});

} // namespace oru
