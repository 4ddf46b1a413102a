#include "server/HttpSide.h"

#include "server/AccountStore.h"
#include "server/Jpeg.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace oru {

namespace {

constexpr int MaxPhotoSide = 2048;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string ContentType(const std::string& name)
{
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : Lower(name.substr(dot));
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".png")
        return "image/png";
    if (ext == ".gif")
        return "image/gif";
    if (ext == ".bmp")
        return "image/bmp";
    return "application/octet-stream";
}

bool ReadFile(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return true;
}

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string RegisterPage(const std::string& message)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1252\"><title>Register a nickname</title>"
           "</head>\n<body>\n<h1>Register a nickname FREE</h1>\n"
        + (message.empty() ? std::string() : "<p><strong>" + HtmlEscape(message) + "</strong></p>\n")
        + "<form method=\"post\" action=\"/register\">\n"
          "<p><label>Nickname (1 to 20 characters, no blanks): <input name=\"username\" maxlength=\"20\" "
          "required></label></p>\n"
          "<p><label>Password (1 to 16 characters): <input name=\"password\" type=\"password\" "
          "maxlength=\"16\" required></label></p>\n"
          "<p><label>Password again: <input name=\"password2\" type=\"password\" maxlength=\"16\" "
          "required></label></p>\n"
          "<p><button type=\"submit\">Register</button></p>\n</form>\n</body></html>\n";
}

// The value of a form field: a multipart part or a URL-encoded parameter.
std::string Field(const httplib::Request& req, const std::string& name)
{
    if (req.has_file(name))
        return req.get_file_value(name).content;
    return req.get_param_value(name);
}

void Reply(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    res.set_content(text, "text/plain");
}

} // namespace

THttpSide::THttpSide(const TServerConfig& config, const TPictureFolder& pictures, IHttpHost& host,
    std::function<void(const std::string&)> log)
    : FConfig(config)
    , FPictures(pictures)
    , FHost(host)
    , FLog(std::move(log))
    , FServer(std::make_unique<httplib::Server>())
{
    // The library's default, SO_REUSEPORT, lets a second server listen on the same port and take a
    // share of its requests; SO_REUSEADDR alone still allows a restart over connections closing down.
    FServer->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

THttpSide::~THttpSide()
{
    Stop();
}

std::filesystem::path THttpSide::PhotoFolder() const
{
    return std::filesystem::path(FConfig.DataDir) / "photos";
}

bool THttpSide::IsPhotoName(const std::string& name)
{
    // "<member id>-<16 hexadecimal digits>.jpg", as the upload names them.
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10 || name.size() != dash + 1 + 16 + 4)
        return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!std::all_of(name.begin(), name.begin() + static_cast<long>(dash), digit))
        return false;
    const std::string hex = name.substr(dash + 1, 16);
    return std::all_of(hex.begin(), hex.end(), [&](char c) { return digit(c) || (c >= 'a' && c <= 'f'); })
        && name.substr(dash + 17) == ".jpg";
}

std::string THttpSide::AddressList(const std::string& requestHost) const
{
    std::string host = FConfig.PublicHost;
    if (host.empty()) {
        const bool everyAddress = FConfig.BindAddress == "0.0.0.0" || FConfig.BindAddress == "::";
        host = everyAddress ? requestHost : FConfig.BindAddress;
    }
    if (host.empty())
        host = "127.0.0.1";
    return host + ":" + std::to_string(FGamePort) + "\r\nclient_ver=" + FConfig.ClientVersion
        + "\r\nserver_ver=" + FConfig.ServerVersion + "\r\n";
}

void THttpSide::Start(uint16_t gamePort)
{
    FGamePort = gamePort;
    std::filesystem::create_directories(PhotoFolder());
    // The multipart form around the photo adds a little to the photo itself.
    FServer->set_payload_max_length(static_cast<size_t>(FConfig.MaxPhotoBytes) + 16 * 1024);
    FServer->set_read_timeout(10);
    FServer->set_write_timeout(10);
    Routes();
    int port = FConfig.HttpPort;
    if (port == 0)
        port = FServer->bind_to_any_port(FConfig.BindAddress);
    else if (!FServer->bind_to_port(FConfig.BindAddress, port))
        port = -1;
    if (port <= 0)
        throw std::runtime_error("cannot listen for HTTP on " + FConfig.BindAddress + ":"
            + std::to_string(FConfig.HttpPort) + " (is another server running?)");
    FPort = static_cast<uint16_t>(port);
    FListenEnded = false;
    FThread = std::thread([this] {
        FServer->listen_after_bind();
        FListenEnded = true;
    });
}

void THttpSide::Stop()
{
    if (!FThread.joinable())
        return;
    // stop() only reaches a server that has begun listening.
    while (!FListenEnded) {
        if (FServer->is_running()) {
            FServer->stop();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FThread.join();
}

void THttpSide::Routes()
{
    FServer->Get("/hostsa.txt", [this](const httplib::Request& req, httplib::Response& res) {
        std::string host = req.get_header_value("Host");
        if (host.starts_with('[')) // [v6 address]:port
            host = host.substr(0, host.find(']') + 1);
        else
            host = host.substr(0, host.find(':'));
        res.set_content(AddressList(host), "text/plain");
    });

    // Only names of the folder's listing are served, so no request reaches another file.
    FServer->Get(R"(/pictures/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        const auto& files = FPictures.Files();
        std::string bytes;
        if (std::find(files.begin(), files.end(), name) == files.end()
            || !ReadFile(std::filesystem::path(FPictures.Folder()) / name, bytes)) {
            Reply(res, 404, "No such picture");
            return;
        }
        res.set_content(bytes, ContentType(name));
    });

    FServer->Get(R"(/photos/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        std::string bytes;
        if (!IsPhotoName(name) || !ReadFile(PhotoFolder() / name, bytes)) {
            Reply(res, 404, "No such photo");
            return;
        }
        res.set_content(bytes, "image/jpeg");
    });

    FServer->Post("/oru/uploadphoto.php", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = Field(req, "username");
        const std::string password = Field(req, "password");
        const IHttpHost::TMemberCheck member = FHost.CheckMember(name, req.remote_addr);
        switch (member.Outcome) {
        case IHttpHost::TCheck::Guest:
            Reply(res, 403, "Guests cannot upload a photo; register a nickname first");
            return;
        case IHttpHost::TCheck::Blocked:
            Reply(res, 403, "Too many failed logons from your address; try again later");
            return;
        case IHttpHost::TCheck::Unavailable:
            Reply(res, 503, "The server is busy; try again later");
            return;
        case IHttpHost::TCheck::Unknown:
        case IHttpHost::TCheck::Member:
            break;
        }
        if (member.Outcome == IHttpHost::TCheck::Unknown || password.empty()
            || !TAccountStore::CheckPassword(member.Hash, password)) {
            FHost.PasswordFailed(name, req.remote_addr);
            Reply(res, 403, "Wrong user name or password");
            return;
        }
        if (!req.has_file("photo")) {
            Reply(res, 400, "No photo was sent");
            return;
        }
        const std::string& photo = req.get_file_value("photo").content;
        if (photo.size() > static_cast<size_t>(FConfig.MaxPhotoBytes)) {
            Reply(res, 413,
                "The photo is too large (at most " + std::to_string(FConfig.MaxPhotoBytes) + " bytes)");
            return;
        }
        if (!DecodeJpeg(photo, MaxPhotoSide)) {
            Reply(res, 415,
                "The photo must be a JPEG picture of at most " + std::to_string(MaxPhotoSide) + " x "
                    + std::to_string(MaxPhotoSide) + " pixels");
            return;
        }
        // The file name is the server's own: the member's id and a random part, nothing from the request.
        unsigned char random[8];
        randombytes_buf(random, sizeof random);
        char hex[2 * sizeof random + 1];
        sodium_bin2hex(hex, sizeof hex, random, sizeof random);
        const std::string file = std::to_string(member.MemberId) + "-" + hex + ".jpg";
        const auto path = PhotoFolder() / file;
        const auto partial = PhotoFolder() / (file + ".part");
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(photo.data(), static_cast<std::streamsize>(photo.size()));
            if (!out.flush()) {
                FLog("cannot store the photo " + partial.string());
                Reply(res, 500, "The photo could not be stored");
                return;
            }
        }
        std::error_code ec;
        std::filesystem::rename(partial, path, ec);
        if (ec) {
            std::filesystem::remove(partial, ec);
            Reply(res, 500, "The photo could not be stored");
            return;
        }
        const std::string previous = FHost.SetPhoto(member.MemberId, FConfig.PhotoUrlBase + file);
        if (previous.starts_with(FConfig.PhotoUrlBase)) {
            const std::string old = previous.substr(FConfig.PhotoUrlBase.size());
            if (IsPhotoName(old) && old != file)
                std::filesystem::remove(PhotoFolder() / old, ec);
        }
        FLog("photo of \"" + name + "\" stored as " + file);
        Reply(res, 200, "Photo uploaded");
    });

    FServer->Get("/register", [this](const httplib::Request&, httplib::Response& res) {
        if (!FConfig.Registration) {
            Reply(res, 404, "Registration is closed");
            return;
        }
        res.set_content(RegisterPage(""), "text/html");
    });

    FServer->Post("/register", [this](const httplib::Request& req, httplib::Response& res) {
        if (!FConfig.Registration) {
            Reply(res, 404, "Registration is closed");
            return;
        }
        const std::string name = Field(req, "username");
        const std::string password = Field(req, "password");
        std::string problem;
        if (!TAccountStore::IsValidName(name))
            problem = "A nickname has 1 to 20 characters without blanks (and is not self, server or parser)";
        else if (!TAccountStore::IsValidPassword(password))
            problem = "A password has 1 to 16 characters";
        else if (password != Field(req, "password2"))
            problem = "The two passwords differ";
        else
            problem = FHost.RegisterMember(name, FHost.HashPassword(password));
        if (!problem.empty()) {
            res.status = 400;
            res.set_content(RegisterPage(problem), "text/html");
            return;
        }
        FLog("registered \"" + name + "\" from " + req.remote_addr);
        res.set_content(
            RegisterPage("Welcome, " + name + "! You can log on with your nickname now."), "text/html");
    });
}

} // namespace oru
