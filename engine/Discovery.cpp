/*
 * Downloads the server-address list and turns its text into a host, a port and two version
 * numbers. FetchAddressList blocks while it polls the transfer and returns the raw text;
 * ParseAddressList reads that into a TAddressList, from which ApplyAddressList copies the values
 * into the caller's fields. Parsing does not reject a bad port: it keeps 0 along with the original
 * text, and AddressListPortError judges it separately and quotes that text.
 */
#include "engine/Discovery.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "base/Clock.h"
#include "profile/IniFile.h"

#ifndef ORU_ADDRESS_LIST_URL
#define ORU_ADDRESS_LIST_URL "http://127.0.0.1:8780/hostsa.txt"
#endif

namespace oru {

namespace {

// Lines end in CR LF, LF or CR; a final line ending does not start another line.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF is skipped as one ending, so "a", CR LF, CR LF, "b" gives three lines with an
            // empty one in the middle.
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// std::from_chars accepts a leading minus but no plus, so the plus is dropped first.
std::string_view WithoutPlus(std::string_view text)
{
    return !text.empty() && text.front() == '+' ? text.substr(1) : text;
}

int ReadPort(std::string_view text)
{
    text = WithoutPlus(text);
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be used up: "8080x" gives 0, as do an empty text and a number too large
    // for int. A negative number comes through and is left to the range check.
    return error == std::errc() && end == text.data() + text.size() ? port : 0;
}

double ReadVersion(std::string_view text)
{
    text = WithoutPlus(text);
    double value = 0;
    // The fixed format takes no exponent: "1e3" stops after the 1 and so gives 0. The finite check
    // is needed because from_chars also reads "inf" and "nan".
    const auto [end, error]
        = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return 0;
    }
    return RoundVersion(value);
}

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return text;
}

} // namespace

std::string AddressListUrl()
{
    const char* overridden = std::getenv("ORU_ADDRESS_LIST_URL");
    return overridden && *overridden ? overridden : ORU_ADDRESS_LIST_URL;
}

// For example, 1.0625 becomes 1062.5, then 1062, then 1.062.
double RoundVersion(double version)
{
    // nearbyint rounds ties to even in the default rounding mode.
    const double rounded = std::nearbyint(version * 1000) / 1000;
    // A huge version overflows to infinity when multiplied by 1000; it is then returned unrounded.
    return std::isfinite(rounded) ? rounded : version;
}

TAddressList ParseAddressList(std::string_view text)
{
    TAddressList list;
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.empty()) {
        return list;
    }
    list.HasLines = true;
    const std::string_view first = lines.front();
    const size_t colon = first.find(':');
    // Without a colon the whole line is the port and the host stays empty. Otherwise the first
    // colon splits the line, so "a:b:1" has the port text "b:1", which reads as 0.
    if (colon == std::string_view::npos) {
        list.PortText = Trim(first);
    } else {
        list.Host = Trim(first.substr(0, colon));
        list.PortText = Trim(first.substr(colon + 1));
    }
    list.Port = ReadPort(list.PortText);
    for (std::string_view line : lines) {
        const std::string keyed = LowerAscii(Trim(line));
        // Both keys are 11 characters long, so one cut serves both. Once a key has matched, the
        // line has at least 11 characters and substr(11) cannot throw.
        const std::string_view key = std::string_view(keyed).substr(0, 11);
        if (key == "client_ver=") {
            list.ClientVersion = ReadVersion(Trim(keyed.substr(11)));
        } else if (key == "server_ver=") {
            list.ServerVersion = ReadVersion(Trim(keyed.substr(11)));
        }
    }
    return list;
}

bool ApplyAddressList(const TAddressList& list, std::string& serverHost, int& serverPort,
    double& latestClientVersion, double& serverVersion)
{
    // A list without lines clears the host but leaves the port and the versions as they were.
    serverHost = list.Host;
    if (list.Port) {
        serverPort = *list.Port;
    }
    if (list.ClientVersion) {
        latestClientVersion = *list.ClientVersion;
    }
    if (list.ServerVersion) {
        serverVersion = *list.ServerVersion;
    }
    return list.HasLines;
}

std::string AddressListPortError(const TAddressList& list)
{
    // Text that is not a number was read as 0, which fails the lower bound, so it gets the same
    // message as 70000.
    if (!list.HasLines || (list.Port && *list.Port >= MinServerPort && *list.Port <= MaxServerPort)) {
        return {};
    }
    return "invalid server port \"" + list.PortText + "\": the port must be a number from "
        + std::to_string(MinServerPort) + " to " + std::to_string(MaxServerPort);
}

std::string AddressListError(const std::string& url, const std::string& requestUrl, const std::string& error)
{
    return "Error during reception server hostname\rurl: \"" + url + "\"\reurl: \"" + requestUrl
        + "\"\rerror msg: " + error + "\rmaybe used incorrect proxy settings?";
}

std::string FetchAddressList(TOruHttpTransfers& transfers, const std::string& url,
    const TProxySettings& proxy, const std::function<void()>& onWait,
    const std::function<bool()>& stopRequested)
{
    const std::string requestUrl = EncodeUrlSpaces(url);
    TOruGetHttpThread* download = transfers.StartHttpGet(requestUrl, false, 1, proxy);
    // The sleep comes before the first check, so even a download that finishes at once costs one
    // wait and one onWait call.
    do {
        Clock().SleepMs(10);
        if (onWait) {
            onWait();
        }
        if (stopRequested && stopRequested()) {
            // Releasing a running download stops it; the window that asked is closing or going back.
            transfers.ReleaseHttp(download);
            throw std::runtime_error(AddressListError(url, requestUrl, "User cancel"));
        }
    } while (!transfers.HttpDone(download));
    const std::string error = transfers.HttpError(download);
    if (!error.empty()) {
        transfers.ReleaseHttp(download);
        throw std::runtime_error(AddressListError(url, requestUrl, error));
    }
    const std::string* result = transfers.HttpResult(download);
    // The text is copied before the transfer is released, so the returned string does not depend
    // on it; a null result becomes an empty text.
    std::string text = result ? *result : std::string();
    transfers.ReleaseHttp(download);
    return text;
}

} // namespace oru
