/*
 * Builds the home page and the registration page as plain strings; both functions work from their
 * arguments alone and keep no state. Text from outside is escaped on its way into the markup: room
 * texts go through GameText, configuration texts through FileText, and the host and the message
 * straight through HtmlEscape. The home page is declared as UTF-8 and the registration page as
 * windows-1252, so a text has to suit the page it is put on.
 */
#include "server/WebPages.h"

#include "protocol/Cp1252.h"

namespace oru {

namespace {

// Small, readable on a phone, no scripts.
const char* Style = "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<style>body{font-family:sans-serif;max-width:40em;margin:0 auto;padding:0 1em;"
                    "line-height:1.4}table{border-collapse:collapse;width:100%}th,td{text-align:left;"
                    "padding:.3em;border-bottom:1px solid #ccc}code{background:#eee;padding:0 .2em;"
                    "word-break:break-all}label{display:block}input{display:block;width:100%;max-width:20em;"
                    "box-sizing:border-box;font-size:1em;padding:.4em;margin-top:.2em}button{font-size:1em;"
                    "padding:.5em 1.5em}</style>\n";

// The page is UTF-8. A room's texts are the game's, in Windows-1252 as the clients show them; the
// page's own texts come from the configuration file as written, taken as Windows-1252 when they are
// not UTF-8.
std::string GameText(const std::string& text)
{
    // Converting first is fine for the escaping: the five characters it replaces are ASCII, and no
    // byte of a longer UTF-8 sequence is.
    return HtmlEscape(Cp1252ToUtf8(text));
}

std::string FileText(const std::string& text)
{
    // A name ending in the single byte E9 is not valid UTF-8 and is converted, while the same
    // letter stored as C3 A9 passes unchanged. Converting that too would turn it into two wrong
    // characters.
    return HtmlEscape(IsUtf8(text) ? text : Cp1252ToUtf8(text));
}

bool IsWebAddress(const std::string& url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

} // namespace

// Makes one pass over the source and never looks at its own output, so the ampersand of an
// inserted entity is not escaped again: a<b&c becomes a&lt;b&amp;c. Both kinds of quote are
// replaced because results also go into attribute values.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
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

std::string HomePage(const TServerConfig& config, const TServerView* view, const std::string& host)
{
    const std::string name = FileText(config.ServerName);
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" + name
        + "</title>\n" + Style + "</head>\n<body>\n<h1>" + name + "</h1>\n";
    if (!config.Greeting.empty())
        page += "<p>" + FileText(config.Greeting) + "</p>\n";

    page += "<h2>Online now</h2>\n";
    // Without a view only this section changes; the rest of the page needs nothing but the
    // configuration and the host.
    if (!view) {
        page += "<p>The server is busy: the rooms cannot be listed just now.</p>\n";
    } else {
        // The singular is for exactly one, so an empty server reads "0 players online in 3 rooms."
        const size_t players = view->UsersOnline;
        page += "<p>" + std::to_string(players) + (players == 1 ? " player" : " players") + " online in "
            + std::to_string(view->Rooms.size()) + (view->Rooms.size() == 1 ? " room" : " rooms")
            + (view->Accepting ? "" : "; the server is not taking connections now") + ".</p>\n";
        page += "<table>\n<tr><th>Room</th><th>Players</th><th>Who may play</th></tr>\n";
        for (const TServerView::TRoom& room : view->Rooms) {
            page += "<tr><td>" + GameText(room.Name);
            if (!room.Description.empty())
                page += "<br><small>" + GameText(room.Description) + "</small>";
            page += "</td><td>" + std::to_string(room.Players);
            // A limit of 0 or less counts as no limit and leaves the bare number: "5" instead of
            // "5 of 20".
            if (room.MaxUsers > 0)
                page += " of " + std::to_string(room.MaxUsers);
            page += std::string("</td><td>") + (room.MembersOnly ? "members" : "everyone") + "</td></tr>\n";
        }
        page += "</table>\n";
    }

    page += "<h2>Get the client</h2>\n";
    if (IsWebAddress(config.ClientDownloadUrl))
        page += "<p><a href=\"" + FileText(config.ClientDownloadUrl) + "\">Download Wimblo</a>.</p>\n";
    page
        += "<p>On Debian or Ubuntu, install the package: <code>sudo apt install ./wimblo_*.deb</code>.</p>\n";
    page += "<p>Point it at this server by starting it with <code>ORU_ADDRESS_LIST_URL=http://"
        + HtmlEscape(host.empty() ? std::string("127.0.0.1:" + std::to_string(config.HttpPort)) : host)
        + "/hostsa.txt wimblo</code>.</p>\n";

    page += "<h2>Play</h2>\n<p>Guests may play in the open rooms at once.";
    if (config.Registration)
        page += " To keep your points and play in the members' rooms, <a href=\"/register\">register a "
                "nickname</a>.";
    page += "</p>\n</body></html>\n";
    return page;
}

// Browsers send a form in the encoding of its page, so the declared charset also settles in which
// bytes a nickname and password arrive. The message is escaped but not converted, so it must
// already be ASCII or Windows-1252.
std::string RegisterPage(const TServerConfig& config, const std::string& message)
{
    std::string rules = "<ul>\n<li>A nickname has 1 to 20 characters: letters, digits and signs, no blanks. "
                        "Self, server and parser are kept by the server, and a nickname in use by a member "
                        "or by a guest online is taken.</li>\n"
                        "<li>A password has 1 to 16 characters. Choose one you use nowhere else.</li>\n";
    // A limit of 0 or less drops this rule from the list.
    if (config.RegistrationsPerAddressPerHour > 0)
        rules += "<li>At most " + std::to_string(config.RegistrationsPerAddressPerHour)
            + " nicknames are registered from one address in an hour.</li>\n";
    rules += "</ul>\n";
    return "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1252\"><title>Register a nickname</title>\n"
        + std::string(Style) + "</head>\n<body>\n<h1>Register a nickname FREE</h1>\n"
        + (message.empty() ? std::string() : "<p><strong>" + HtmlEscape(message) + "</strong></p>\n") + rules
        + "<form method=\"post\" action=\"/register\">\n"
          "<p><label>Nickname (1 to 20 characters, no blanks): <input name=\"username\" maxlength=\"20\" "
          "required></label></p>\n"
          "<p><label>Password (1 to 16 characters): <input name=\"password\" type=\"password\" "
          "maxlength=\"16\" required></label></p>\n"
          "<p><label>Password again: <input name=\"password2\" type=\"password\" maxlength=\"16\" "
          "required></label></p>\n"
          "<p><button type=\"submit\">Register</button></p>\n</form>\n<p><a href=\"/\">Back to the home "
          "page</a></p>\n</body></html>\n";
}

} // namespace oru
