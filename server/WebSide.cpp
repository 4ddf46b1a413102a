// The server's public face on its HTTP side: the home page, the counters for Prometheus and the health
// check for a load balancer or a service monitor.
#include "server/HttpSide.h"
#include "server/Metrics.h"
#include "server/WebPages.h"

#include <httplib.h>

#include <algorithm>

namespace oru {

namespace {

// The Host a request names, when it reads as a host name or address with an optional port; else empty.
std::string RequestHost(const httplib::Request& req)
{
    const std::string host = req.get_header_value("Host");
    const bool plain
        = !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
              return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                  || c == '-' || c == ':' || c == '[' || c == ']';
          });
    return plain ? host : std::string();
}

} // namespace

void THttpSide::WebRoutes(httplib::Server& server)
{
    server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<TServerView> view = FHost.View();
        res.set_content(
            HomePage(FConfig, view ? &*view : nullptr, RequestHost(req)), "text/html; charset=utf-8");
    });

    server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        const std::optional<TServerView> view = FHost.View();
        TMetrics::TLive live;
        if (view) {
            live.ConnectionsOpen = view->ConnectionsOpen;
            for (const TServerView::TRoom& room : view->Rooms)
                live.Rooms.push_back({ room.Id, room.Name, room.Players });
        }
        res.set_content(
            ServerMetrics().Text(view ? &live : nullptr), "text/plain; version=0.0.4; charset=utf-8");
    });

    server.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
        const std::optional<TServerView> view = FHost.View();
        const bool healthy = view && view->Accepting;
        res.status = healthy ? 200 : 503;
        res.set_content(healthy ? "ok\n" : "the game side does not take connections\n", "text/plain");
    });
}

} // namespace oru
