/*
 * Tallies events in atomic counters and writes them out as one text page. The hooks add to the
 * counters from whatever thread they are called on, while Text reads them one after another
 * without stopping the writers, so the page is no snapshot of a single moment. HTTP requests are
 * first reduced to a route by Route and then counted in a map under a lock, which Text takes as
 * well.
 */
#include "server/Metrics.h"

#include "protocol/Cp1252.h"

#include <array>
#include <cstdio>

namespace oru {

namespace {

// A label value as the text format writes it: backslash, double quote and line feed escaped.
std::string LabelValue(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

void Family(std::string& out, const char* name, const char* type, const char* help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

void Sample(std::string& out, const std::string& name, const std::string& labels, uint64_t value)
{
    out += name;
    if (!labels.empty())
        out += "{" + labels + "}";
    out += ' ';
    out += std::to_string(value);
    out += '\n';
}

uint64_t Read(const std::atomic<uint64_t>& counter)
{
    // Relaxed is enough because no other data is published through a counter; it gives no order
    // between two counters.
    return counter.load(std::memory_order_relaxed);
}

std::string Seconds(int64_t microseconds)
{
    char text[32];
    // The shortest usual form: 2500 microseconds become 0.0025, and 10 become 1e-05.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(microseconds) / 1e6);
    return text;
}

} // namespace

TMetrics& ServerMetrics()
{
    // Built on the first call, which C++ makes safe when several threads come at once.
    static TMetrics metrics;
    return metrics;
}

void TMetrics::ChatFannedOut(std::chrono::nanoseconds took)
{
    // Truncated to whole microseconds, so 10.9 counts as 10 and still falls in the first bucket.
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    size_t bucket = 0;
    // A bound belongs to its own bucket: 25 us stops at index 1, 30 us at index 2. Anything above
    // the last bound ends at index 10, the extra bucket at the end of the array.
    while (bucket < FanOutBoundsUs.size() && us > FanOutBoundsUs[bucket])
        ++bucket;
    Add(FFanOutBuckets[bucket]);
    Add(FFanOutCount);
    // Summed in nanoseconds, so the part cut off for the bucket is not lost from the total; a
    // negative duration adds nothing.
    FFanOutSumNs.fetch_add(
        static_cast<uint64_t>(std::max<int64_t>(0, took.count())), std::memory_order_relaxed);
}

std::string TMetrics::Route(const std::string& path)
{
    // Counting under a fixed set of routes keeps the map and the page small, whatever paths
    // clients ask for. These must match in full.
    static const std::array<const char*, 8> exact { "/", "/register", "/metrics", "/healthz", "/hostsa.txt",
        "/oru/uploadphoto.php", "/favicon.ico", "/robots.txt" };
    for (const char* route : exact)
        if (path == route)
            return route;
    // A prefix is enough here: /photos/a.jpg and /photos/b.jpg share the one count of /photos/.
    for (const char* folder : { "/pictures/", "/photos/" })
        if (path.starts_with(folder))
            return folder;
    return "other";
}

void TMetrics::HttpRequest(const std::string& path, int status)
{
    // The first request with a new route and status inserts into the map, which must not happen
    // while Text walks it.
    const std::lock_guard lock(FHttpLock);
    ++FHttp[{ Route(path), status }];
}

std::string TMetrics::Text(const TLive* live) const
{
    std::string out;
    Family(out, "oru_connections_accepted_total", "counter", "Game connections accepted.");
    Sample(out, "oru_connections_accepted_total", "", Read(FConnections));
    if (live) {
        Family(out, "oru_connections_open", "gauge", "Game connections open now.");
        Sample(out, "oru_connections_open", "", live->ConnectionsOpen);
    }

    Family(out, "oru_logons_total", "counter", "Logons by account kind.");
    // In the order of TLogon, whose value is the index LoggedOn counts under.
    static const std::array<const char*, 3> kinds { "guest", "member", "administrator" };
    for (size_t i = 0; i < kinds.size(); ++i)
        Sample(out, "oru_logons_total", std::string("kind=\"") + kinds[i] + "\"", Read(FLogons[i]));

    Family(out, "oru_refusals_total", "counter", "Connections, logons and requests refused, by cause.");
    // In the order of TRefusal: a cause added there needs its label at the same place here and a
    // larger RefusalCount.
    static const std::array<const char*, RefusalCount> causes { "connections_per_address", "no_logon_in_time",
        "output_budget", "logon_refused", "logon_blocked", "http_connections_per_address",
        "registrations_per_hour" };
    for (size_t i = 0; i < causes.size(); ++i)
        Sample(out, "oru_refusals_total", std::string("cause=\"") + causes[i] + "\"", Read(FRefusals[i]));

    if (live) {
        Family(out, "oru_rooms", "gauge", "Rooms of the server, the lobby included.");
        Sample(out, "oru_rooms", "", live->Rooms.size());
        Family(out, "oru_room_players", "gauge", "Users in each room now.");
        for (const TRoomPlayers& room : live->Rooms)
            Sample(out, "oru_room_players",
                // Label values are UTF-8; room names are the game's Windows-1252.
                "room=\"" + std::to_string(room.Id) + "\",name=\"" + LabelValue(Cp1252ToUtf8(room.Name))
                    + "\"",
                static_cast<uint64_t>(std::max(0, room.Players)));
    }

    Family(out, "oru_games_played_total", "counter", "Games played to their last round.");
    Sample(out, "oru_games_played_total", "", Read(FGames));
    Family(out, "oru_rounds_played_total", "counter", "Rounds played to their winner.");
    Sample(out, "oru_rounds_played_total", "", Read(FRounds));
    Family(out, "oru_frames_in_total", "counter", "Frames received from clients.");
    Sample(out, "oru_frames_in_total", "", Read(FFramesIn));
    Family(out, "oru_frames_out_total", "counter", "Frames queued for clients.");
    Sample(out, "oru_frames_out_total", "", Read(FFramesOut));

    Family(out, "oru_chat_fanout_seconds", "histogram",
        "Time to handle one chat line, its fan-out to every recipient included.");
    // Each bucket is stored on its own, but the format wants every bucket to include the smaller
    // ones: stored counts of 3, 2 and 4 are written as 3, 5 and 9.
    uint64_t cumulative = 0;
    for (size_t i = 0; i < FanOutBoundsUs.size(); ++i) {
        cumulative += Read(FFanOutBuckets[i]);
        Sample(
            out, "oru_chat_fanout_seconds_bucket", "le=\"" + Seconds(FanOutBoundsUs[i]) + "\"", cumulative);
    }
    cumulative += Read(FFanOutBuckets.back());
    // The count is read after the buckets, so +Inf never falls below a finite bucket.
    const uint64_t count = std::max(cumulative, Read(FFanOutCount));
    Sample(out, "oru_chat_fanout_seconds_bucket", "le=\"+Inf\"", count);
    char sum[48];
    std::snprintf(sum, sizeof sum, "%.9f", static_cast<double>(Read(FFanOutSumNs)) / 1e9);
    out += std::string("oru_chat_fanout_seconds_sum ") + sum + "\n";
    Sample(out, "oru_chat_fanout_seconds_count", "", count);

    Family(out, "oru_http_requests_total", "counter", "HTTP requests answered, by route and status.");
    {
        // Held for the whole walk, so requests that finish meanwhile wait to be counted.
        const std::lock_guard lock(FHttpLock);
        for (const auto& [key, requests] : FHttp)
            Sample(out, "oru_http_requests_total",
                "path=\"" + LabelValue(key.first) + "\",code=\"" + std::to_string(key.second) + "\"",
                requests);
    }
    return out;
}

} // namespace oru
