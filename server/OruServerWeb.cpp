// What the server's web pages show of it, read on the network thread.
#include "server/NetworkCall.h"
#include "server/OruServer.h"

namespace oru {

// The view is filled with copies inside the call on FIo, so the caller can use it on its own
// thread without touching sessions or rooms.
std::optional<TServerView> TOruServer::View()
{
    const auto view = CallOn(FIo, std::chrono::seconds(2), [this] {
        TServerView v;
        v.Accepting = FAcceptor.is_open() && !FStopping;
        // Counts every connection, also those not logged on, unlike UsersOnline.
        v.ConnectionsOpen = FSessions.size();
        for (const auto& [id, session] : FSessions)
            if (session->LoggedOn)
                ++v.UsersOnline;
        for (const auto& [id, room] : FRooms) {
            TServerView::TRoom r;
            r.Id = id;
            // Room 0 is the lobby: it gets a fixed name, no description and a maximum of 0.
            r.Name = id == 0 ? std::string("Lobby") : room->Config().Name;
            r.Description = id == 0 ? std::string() : room->Config().Description;
            r.Players = static_cast<int32_t>(room->Members().size());
            r.MaxUsers = id == 0 ? 0 : room->Config().MaxUsers;
            r.MembersOnly = id != 0 && room->Config().Publicity == 1;
            v.Rooms.push_back(std::move(r));
        }
        return v;
    });
    return view;
}

} // namespace oru
