/*
 * Reads the server's ini-style settings and finds default folders and programs. ParseServerConfig
 * starts from the built-in defaults and goes line by line, handing each key to a setter from the
 * table of its section. The setters convert values through a TParser, which knows the source and
 * line and throws on a bad value. Checks across a room's keys, and addresses derived from other
 * settings, wait until the whole text is read, since keys may come in any order.
 */
#include "server/ServerConfig.h"

#include "base/ApplicationFolder.h"
#include "protocol/Cp1252.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace oru {

namespace {

std::string Trim(const std::string& s)
{
    // The carriage return counts as blank, so lines with Windows endings lose it here; the file is
    // read in binary mode, which keeps it.
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string Lower(std::string s)
{
    // tolower needs a value in the range of unsigned char; a plain char above 127 could arrive
    // negative.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Converts and checks the values of one line. A failure goes through Fail, so its message starts
// with the place, as in "config:12: ".
class TParser {
public:
    TParser(std::string source, int line)
        : FSource(std::move(source))
        , FLine(line)
    {
    }

    // Being noreturn lets Bool and Choice end with a call to it, and lets a case in the section
    // switch do without a break.
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error(FSource + ":" + std::to_string(FLine) + ": " + what);
    }

    int32_t Int(const std::string& key, const std::string& value, int64_t min, int64_t max) const
    {
        // Parsed in 64 bits so that a number too large for int32_t still reaches the range check
        // and gets the message that names the limits.
        int64_t n = 0;
        const auto* end = value.data() + value.size();
        const auto [p, ec] = std::from_chars(value.data(), end, n);
        // from_chars stops at the first character that does not fit, so comparing p with end
        // refuses "20s". It accepts neither leading blanks nor a plus sign.
        if (ec != std::errc() || p != end || value.empty())
            Fail("\"" + key + "\" needs a whole number, not \"" + value + "\"");
        if (n < min || n > max)
            Fail("\"" + key + "\" must be between " + std::to_string(min) + " and " + std::to_string(max));
        // The cast loses nothing as long as the caller's min and max themselves fit int32_t.
        return static_cast<int32_t>(n);
    }

    bool Bool(const std::string& key, const std::string& value) const
    {
        const std::string v = Lower(value);
        if (v == "true" || v == "yes" || v == "on" || v == "1")
            return true;
        if (v == "false" || v == "no" || v == "off" || v == "0")
            return false;
        Fail("\"" + key + "\" needs true or false, not \"" + value + "\"");
    }

    // The value is lowered before the comparison, so zero and one must be passed in lower case.
    // The digits 0 and 1 are accepted as well.
    uint8_t Choice(const std::string& key, const std::string& value, const char* zero, const char* one) const
    {
        const std::string v = Lower(value);
        if (v == zero || v == "0")
            return 0;
        if (v == one || v == "1")
            return 1;
        Fail("\"" + key + "\" needs " + zero + " or " + one + ", not \"" + value + "\"");
    }

    // A decimal number with a point, as the address list carries versions.
    std::string Number(const std::string& key, const std::string& value) const
    {
        // At most one point, and not at either end: 2 and 1.25 pass, while .5, 5. and 1.2.3 fail.
        // The value stays text, so 1.50 keeps its last zero.
        const bool ok = !value.empty() && value.find_first_not_of("0123456789.") == std::string::npos
            && std::count(value.begin(), value.end(), '.') <= 1 && value.front() != '.'
            && value.back() != '.';
        if (!ok)
            Fail("\"" + key + "\" needs a decimal number such as 1.5, not \"" + value + "\"");
        return value;
    }

    // A text the server sends to its clients travels in Windows-1252, as the game's texts do; a file
    // written in UTF-8 (as editors write it) is converted, one written in Windows-1252 is kept.
    std::string Text(const std::string& key, const std::string& value, size_t maxLength) const
    {
        // The limit applies after the conversion, so a character that takes two bytes in UTF-8 and
        // one in Windows-1252 counts once.
        std::string text = Utf8ToCp1252(value);
        if (text.size() > maxLength)
            Fail("\"" + key + "\" is longer than " + std::to_string(maxLength) + " characters");
        return text;
    }

private:
    std::string FSource;
    int FLine;
};

using TSetter
    = std::function<void(TServerConfig&, const TParser&, const std::string& key, const std::string&)>;

// Maps the keys of [server] to their setters; keys are looked up in lower case and have to be
// written so here. The idle timeout and the logon deadline are given in seconds but stored in
// milliseconds. Their bounds leave room for that: the largest idle timeout is 604800 seconds, and
// 604800000 still fits int32_t.
const std::map<std::string, TSetter>& ServerKeys()
{
    static const std::map<std::string, TSetter> keys {
        { "bind_address", [](auto& c, auto&, auto&, auto& v) { c.BindAddress = v; } },
        { "game_port", [](auto& c, auto& p, auto& k, auto& v) { c.GamePort = p.Int(k, v, 0, 65535); } },
        { "http_port", [](auto& c, auto& p, auto& k, auto& v) { c.HttpPort = p.Int(k, v, 0, 65535); } },
        { "picture_url_base", [](auto& c, auto&, auto&, auto& v) { c.PictureUrlBase = v; } },
        { "pictures_dir", [](auto& c, auto&, auto&, auto& v) { c.PicturesDir = v; } },
        { "data_dir", [](auto& c, auto&, auto&, auto& v) { c.DataDir = v; } },
        { "photo_url_base", [](auto& c, auto&, auto&, auto& v) { c.PhotoUrlBase = v; } },
        { "max_photo_bytes",
            [](auto& c, auto& p, auto& k, auto& v) {
                c.MaxPhotoBytes = p.Int(k, v, 1024, 16 * 1024 * 1024);
            } },
        { "public_host", [](auto& c, auto&, auto&, auto& v) { c.PublicHost = v; } },
        { "client_ver", [](auto& c, auto& p, auto& k, auto& v) { c.ClientVersion = p.Number(k, v); } },
        { "server_ver", [](auto& c, auto& p, auto& k, auto& v) { c.ServerVersion = p.Number(k, v); } },
        { "registration", [](auto& c, auto& p, auto& k, auto& v) { c.Registration = p.Bool(k, v); } },
        { "bot_program", [](auto& c, auto&, auto&, auto& v) { c.BotProgram = v; } },
        { "welcome_text", [](auto& c, auto& p, auto& k, auto& v) { c.WelcomeText = p.Text(k, v, 255); } },
        { "server_name", [](auto& c, auto& p, auto& k, auto& v) { c.ServerName = p.Text(k, v, 80); } },
        { "greeting", [](auto& c, auto& p, auto& k, auto& v) { c.Greeting = p.Text(k, v, 1000); } },
        { "client_download_url", [](auto& c, auto&, auto&, auto& v) { c.ClientDownloadUrl = v; } },
        { "max_frame_bytes",
            [](auto& c, auto& p, auto& k, auto& v) { c.MaxFrameBytes = p.Int(k, v, 512, 65575); } },
        { "max_chat_length",
            [](auto& c, auto& p, auto& k, auto& v) { c.MaxChatLength = p.Int(k, v, 1, 65488); } },
        { "rate_limit_per_second",
            [](auto& c, auto& p, auto& k, auto& v) { c.RateLimitPerSecond = p.Int(k, v, 1, 100000); } },
        { "rate_limit_burst",
            [](auto& c, auto& p, auto& k, auto& v) { c.RateLimitBurst = p.Int(k, v, 1, 100000); } },
        { "idle_timeout_seconds",
            [](auto& c, auto& p, auto& k, auto& v) { c.IdleTimeoutMs = p.Int(k, v, 1, 86400 * 7) * 1000; } },
        { "logon_failures_allowed",
            [](auto& c, auto& p, auto& k, auto& v) { c.LogonFailuresAllowed = p.Int(k, v, 1, 1000); } },
        { "logon_failure_window_seconds",
            [](auto& c, auto& p, auto& k, auto& v) { c.LogonFailureWindowSeconds = p.Int(k, v, 1, 86400); } },
        { "password_threads",
            [](auto& c, auto& p, auto& k, auto& v) { c.PasswordThreads = p.Int(k, v, 1, 64); } },
        { "password_checks_per_address",
            [](auto& c, auto& p, auto& k, auto& v) { c.PasswordChecksPerAddress = p.Int(k, v, 1, 64); } },
        { "password_queue_per_address",
            [](auto& c, auto& p, auto& k, auto& v) { c.PasswordQueuePerAddress = p.Int(k, v, 1, 10000); } },
        { "registrations_per_address_per_hour",
            [](auto& c, auto& p, auto& k, auto& v) {
                c.RegistrationsPerAddressPerHour = p.Int(k, v, 0, 100000);
            } },
        { "connections_per_address",
            [](auto& c, auto& p, auto& k, auto& v) { c.ConnectionsPerAddress = p.Int(k, v, 0, 100000); } },
        { "logon_deadline_seconds",
            [](auto& c, auto& p, auto& k, auto& v) { c.LogonDeadlineMs = p.Int(k, v, 1, 86400) * 1000; } },
        { "output_budget_mib",
            [](auto& c, auto& p, auto& k, auto& v) { c.OutputBudgetMiB = p.Int(k, v, 0, 1024 * 1024); } },
        { "http_request_seconds",
            [](auto& c, auto& p, auto& k, auto& v) { c.HttpRequestSeconds = p.Int(k, v, 1, 3600); } },
        { "http_connections_per_address",
            [](auto& c, auto& p, auto& k, auto& v) { c.HttpConnectionsPerAddress = p.Int(k, v, 0, 10000); } },
        { "http_threads", [](auto& c, auto& p, auto& k, auto& v) { c.HttpThreads = p.Int(k, v, 1, 1024); } },
        { "write_threads", [](auto& c, auto& p, auto& k, auto& v) { c.WriteThreads = p.Int(k, v, 0, 64); } },
    };
    return keys;
}

// The [game] keys, with setters of the same type as those of [server], so both write into the
// whole configuration.
const std::map<std::string, TSetter>& GameKeys()
{
    // One hour in milliseconds, the upper bound for each of the five phases.
    constexpr int64_t maxPhase = 3600 * 1000;
    static const std::map<std::string, TSetter> keys {
        { "prepare_ms",
            [](auto& c, auto& p, auto& k, auto& v) { c.Game.Phases.PrepareMs = p.Int(k, v, 1, maxPhase); } },
        { "picture_ms",
            [](auto& c, auto& p, auto& k, auto& v) { c.Game.Phases.PictureMs = p.Int(k, v, 1, maxPhase); } },
        { "voting_ms",
            [](auto& c, auto& p, auto& k, auto& v) { c.Game.Phases.VotingMs = p.Int(k, v, 1, maxPhase); } },
        { "captions_ms",
            [](auto& c, auto& p, auto& k, auto& v) { c.Game.Phases.CaptionsMs = p.Int(k, v, 1, maxPhase); } },
        { "ending_ms",
            [](auto& c, auto& p, auto& k, auto& v) { c.Game.Phases.EndingMs = p.Int(k, v, 1, maxPhase); } },
        { "rounds_per_game",
            [](auto& c, auto& p, auto& k, auto& v) { c.Game.RoundsPerGame = p.Int(k, v, 1, 100); } },
        { "min_players",
            [](auto& c, auto& p, auto& k, auto& v) { c.Game.MinPlayers = p.Int(k, v, 2, 1000); } },
        { "max_caption_length",
            [](auto& c, auto& p, auto& k, auto& v) { c.Game.MaxCaptionLength = p.Int(k, v, 1, 300); } },
        { "end_early", [](auto& c, auto& p, auto& k, auto& v) { c.Game.EndEarly = p.Bool(k, v); } },
        { "final_instruction",
            [](auto& c, auto& p, auto& k, auto& v) {
                // Appends where the other setters overwrite, so the key may be repeated, one
                // instruction to a line.
                c.Game.FinalInstructions.push_back(p.Text(k, v, 128));
            } },
    };
    return keys;
}

using TRoomSetter
    = std::function<void(TRoomConfig&, const TParser&, const std::string& key, const std::string&)>;

// The [room] keys. These setters get a single TRoomConfig, the room whose section is being read,
// and not the whole configuration.
const std::map<std::string, TRoomSetter>& RoomKeys()
{
    static const std::map<std::string, TRoomSetter> keys {
        { "name", [](auto& r, auto& p, auto& k, auto& v) { r.Name = p.Text(k, v, 64); } },
        { "description", [](auto& r, auto& p, auto& k, auto& v) { r.Description = p.Text(k, v, 240); } },
        { "max_users", [](auto& r, auto& p, auto& k, auto& v) { r.MaxUsers = p.Int(k, v, 1, 100000); } },
        { "publicity",
            [](auto& r, auto& p, auto& k, auto& v) { r.Publicity = p.Choice(k, v, "open", "members"); } },
        { "cleanness",
            [](auto& r, auto& p, auto& k, auto& v) { r.Cleanness = p.Choice(k, v, "dirty", "clean"); } },
        { "bots", [](auto& r, auto& p, auto& k, auto& v) { r.Bots = p.Int(k, v, 0, 50); } },
    };
    return keys;
}

} // namespace

TServerConfig TServerConfig::Defaults()
{
    TServerConfig c;
    // The values follow the field order of TRoomConfig: name, description, MaxUsers, Publicity,
    // Cleanness, Bots. The first room thus holds 20 users, is open and clean and has 3 bots; the
    // others leave Bots at 0.
    c.Rooms = {
        { "Caption Corner", "An open room for everyone: guests welcome.", 20, 0, 1, 3 },
        { "Members Lounge", "Members only: log on with your nickname to play here.", 20, 1, 1 },
        { "Night Owls", "Anything goes, within reason.", 30, 0, 0 },
        { "Quick Draw", "Small tables for two to six players.", 6, 0, 1 },
    };
    c.Game.FinalInstructions = {
        "Final round: write your caption as a newspaper headline!",
        "Final round: your caption must rhyme!",
        "Final round: write what the picture is thinking!",
        "Final round: use no more than five words!",
    };
    return c;
}

TServerConfig ParseServerConfig(const std::string& text, const std::string& sourceName)
{
    TServerConfig config = TServerConfig::Defaults();
    // Collected apart from the defaults: a text without a [room] keeps the built-in rooms, and one
    // with any replaces them all.
    std::vector<TRoomConfig> rooms;
    bool finalInstructionsSeen = false;
    enum class TSection { None, Server, Game, Room } section = TSection::None;
    // The header line of each room, at the same index as in rooms, so that the checks after the
    // loop can still name a line.
    std::vector<int> roomLines;
    // Records which keys were given, because a value equal to the default does not show whether
    // the text set it.
    std::set<std::string> serverKeysSeen;

    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const TParser parser(sourceName, lineNo);
        const std::string line = Trim(raw);
        // Comments are recognised only at the start of a line; a # or ; further on belongs to the
        // value.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                parser.Fail("a section header needs a closing \"]\"");
            // A lone "[" has failed the test above, so the line has at least two characters and
            // the length cannot wrap below zero.
            const std::string name = Lower(Trim(line.substr(1, line.size() - 2)));
            if (name == "server")
                section = TSection::Server;
            else if (name == "game")
                section = TSection::Game;
            else if (name == "room") {
                section = TSection::Room;
                // Each [room] header opens a new room, while a repeated [server] or [game] carries
                // on with the same settings.
                rooms.emplace_back();
                roomLines.push_back(lineNo);
            } else
                parser.Fail("unknown section [" + name + "]");
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them: "a=b=c" gives the
        // key a and the value b=c.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            parser.Fail("expected \"key = value\"");
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string value = Trim(line.substr(eq + 1));
        switch (section) {
        case TSection::None:
            parser.Fail("\"" + key + "\" comes before any section");
        case TSection::Server: {
            const auto it = ServerKeys().find(key);
            if (it == ServerKeys().end())
                parser.Fail("unknown key \"" + key + "\" in [server]");
            it->second(config, parser, key, value);
            serverKeysSeen.insert(key);
            break;
        }
        case TSection::Game: {
            const auto it = GameKeys().find(key);
            if (it == GameKeys().end())
                parser.Fail("unknown key \"" + key + "\" in [game]");
            // Only the first such line clears the list; without the flag each one would discard
            // the instructions read before it.
            if (key == "final_instruction" && !finalInstructionsSeen) {
                config.Game.FinalInstructions.clear(); // a file's own list replaces the built-in one
                finalInstructionsSeen = true;
            }
            it->second(config, parser, key, value);
            break;
        }
        case TSection::Room: {
            const auto it = RoomKeys().find(key);
            if (it == RoomKeys().end())
                parser.Fail("unknown key \"" + key + "\" in [room]");
            // rooms cannot be empty here, since the section becomes Room only together with a new
            // entry.
            it->second(rooms.back(), parser, key, value);
            break;
        }
        }
    }
    // Runs after the reading because a room may give its bots before its max_users or its
    // publicity.
    for (size_t i = 0; i < rooms.size(); ++i) {
        const TParser parser(sourceName, roomLines[i]);
        if (rooms[i].Name.empty())
            parser.Fail("a [room] needs a name");
        // Compares with the earlier rooms only, so the error names the later header. Case is
        // ignored: "Quick Draw" and "quick draw" clash.
        for (size_t j = 0; j < i; ++j)
            if (Lower(rooms[j].Name) == Lower(rooms[i].Name))
                parser.Fail("two rooms are named \"" + rooms[i].Name + "\"");
        // Bots log on as guests.
        if (rooms[i].Bots > 0 && rooms[i].Publicity == 1)
            parser.Fail("the members-only room \"" + rooms[i].Name + "\" cannot have bots");
        // A room for 6 users may have at most 5 bots, and a room for one user none.
        if (rooms[i].Bots >= rooms[i].MaxUsers)
            parser.Fail("the room \"" + rooms[i].Name + "\" needs room for a player beside its bots");
    }
    // Indexes count from zero, so this entry is the header of the first room too many.
    if (rooms.size() > MaxListedRooms)
        TParser(sourceName, roomLines[MaxListedRooms])
            .Fail("at most " + std::to_string(MaxListedRooms) + " rooms fit the rooms list");
    if (!rooms.empty())
        config.Rooms = std::move(rooms);
    // Addresses left out follow the HTTP port and host given, so moving the port moves them too.
    std::string host = config.PublicHost.empty() ? config.BindAddress : config.PublicHost;
    // These addresses mean listening on every interface and are nothing a client can connect to,
    // so the URLs name the loopback address instead.
    if (host == "0.0.0.0" || host == "::")
        host = "127.0.0.1";
    const std::string base = "http://" + host + ":" + std::to_string(config.HttpPort) + "/";
    // A key that was given wins even when its value is empty.
    if (!serverKeysSeen.count("picture_url_base"))
        config.PictureUrlBase = base + "pictures/";
    if (!serverKeysSeen.count("photo_url_base"))
        config.PhotoUrlBase = base + "photos/";
    return config;
}

TServerConfig LoadServerConfig(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the configuration file " + path);
    std::ostringstream text;
    // An empty file inserts nothing and leaves text empty, which parses to the plain defaults.
    text << in.rdbuf();
    // The path serves as the source name, so parse errors start with the file and the line.
    return ParseServerConfig(text.str(), path);
}

std::string KeepDataFolder(const TServerConfig& running, TServerConfig& next)
{
    // Compares the spelling only, without touching the disk: "data/./x" equals "data/x", but a
    // relative and an absolute path to one folder count as different.
    if (std::filesystem::path(next.DataDir).lexically_normal()
        == std::filesystem::path(running.DataDir).lexically_normal()) {
        next.DataDir = running.DataDir;
        return {};
    }
    // Built before next.DataDir is set back, because the text quotes the folder that was asked
    // for.
    const std::string warning = "the data folder stays \"" + running.DataDir
        + "\" until the server is started again (\"" + next.DataDir + "\" is read at the next start)";
    next.DataDir = running.DataDir;
    return warning;
}

std::string DefaultPicturesDir()
{
    namespace fs = std::filesystem;
    // With an error_code a path that cannot be examined counts as no folder instead of throwing.
    std::error_code ec;
    const fs::path own = ApplicationFile("pictures");
    if (fs::is_directory(own, ec))
        return own.string();
    const fs::path source = fs::path(ORU_SOURCE_DIR) / "assets" / "pictures";
    // When neither folder exists the application's own path is returned, so the result may name a
    // folder that is not there.
    return fs::is_directory(source, ec) ? source.string() : own.string();
}

std::string DefaultBotProgram()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // On Linux this link leads to the running executable; where it cannot be read, only the bare
    // program name is left.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The order decides when both exist. For a server at /b/server/app the candidates are
        // /b/tools/bot/oru-bot and then /b/server/oru-bot.
        for (const fs::path& candidate : { self.parent_path().parent_path() / "tools" / "bot" / "oru-bot",
                 self.parent_path() / "oru-bot" })
            if (fs::is_regular_file(candidate, ec))
                return candidate.string();
    }
    return "oru-bot";
}

} // namespace oru
