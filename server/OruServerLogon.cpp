// Logon and logout: guest names, the member's password check on the password threads under the
// logon guard, taking over an older session, the logon reply and logging off.
#include "server/OruServer.h"

#include "base/Clock.h"
#include "protocol/Codes.h"
#include "server/Frames.h"
#include "server/LogText.h"
#include "server/Metrics.h"
#include "server/Ranks.h"

namespace oru {

namespace {

// A kind other than guest or administrator reads as "member".
std::string KindText(uint8_t kind)
{
    return kind == akGuest ? "guest" : kind == akAdministrator ? "administrator" : "member";
}

} // namespace

// An unknown name, an empty password, a wrong one and an account that vanished during the check
// all end here with the same reply. The logon guard is not touched, so callers count the failure
// themselves where one is due.
void TOruServer::LogonFailed(TSession& s, const std::string& name)
{
    ServerMetrics().Refused(TMetrics::TRefusal::LogonRefused);
    Log("logon failed for " + Quoted(name) + " from " + s.Conn->Address());
    SendServerText(s, "Logon failed: wrong user name or password");
}

// Hands done the result of the check, or nullopt when the password threads did not take the job.
// In that case done runs before this method returns, otherwise later from FIo, so the caller must
// have its own state in place before the call.
void TOruServer::CheckPassword(const TCredentials& member, const std::string& address,
    const std::string& password, std::function<void(std::optional<bool>)> done)
{
    FLogonGuard.Started(member.Id, address);
    // Holds copies of the id and address because the caller's references may be gone when the
    // check ends. Both outcomes below run it, so each Started() is matched by a Finished() before
    // done sees the result.
    auto finish = [this, id = member.Id, address, done = std::move(done)](std::optional<bool> ok) {
        FLogonGuard.Finished(id, address, ok.value_or(false), Clock().MonotonicMs());
        done(ok);
    };
    // The check takes a noticeable time on purpose; it runs on the password threads so the games go on.
    auto finishing = std::make_shared<decltype(finish)>(std::move(finish));
    // The job carries its own copies of the hash and password and leaves the server's state alone;
    // the result is posted to FIo, where the guard and the sessions are used.
    const bool queued = FPasswords.Submit(address, [this, finishing, hash = member.Hash, password] {
        const bool ok = TAccountStore::CheckPassword(hash, password);
        asio::post(FIo, [finishing, ok] { (*finishing)(ok); });
    });
    if (!queued)
        (*finishing)(std::nullopt);
}

// A guest is logged on at once. A member first passes the account lookup and the logon guard, then
// waits for the password check, whose callback finishes the logon.
void TOruServer::HandleLogon(TSession& s, const TOruCommand& c)
{
    // One check at a time for each connection: a logon sent while one is pending is dropped
    // without an answer.
    if (s.LogonPending)
        return;
    const auto request = ReadRecord<TLogonRequest>(c);
    if (!request) {
        SendServerText(s, "Logon refused: the logon command is malformed");
        return;
    }
    const std::string& address = s.Conn->Address();
    if (request->AccountKind == akGuest) {
        if (s.LoggedOn)
            LogOff(s);
        // The bans are keyed by guest name, so the address is looked for among the values. A new
        // guest name from a banned address is therefore refused too.
        for (const auto& [name, bannedAddress] : FBannedGuests)
            if (bannedAddress == address) {
                Log("guest logon refused from banned address " + address);
                SendServerText(s, "You are banned from this server");
                return;
            }
        TMember guest;
        guest.Id = FOnline.NextGuestId();
        guest.Kind = akGuest;
        // The callback tells GuestName which names belong to an account.
        guest.Name = FOnline.GuestName(request->UserName,
            [this](const std::string& name) { return FAccounts.PasswordHash(name).has_value(); });
        guest.Registered = Clock().Now();
        guest.TimeBias = FServerBias;
        CompleteLogon(s, std::move(guest));
        return;
    }
    // Only an account can be locked: a name that is none is refused without counting.
    const std::optional<TCredentials> member = FAccounts.Credentials(request->UserName);
    if (!member) {
        LogonFailed(s, request->UserName);
        return;
    }
    if (!FLogonGuard.Allowed(member->Id, address, Clock().MonotonicMs())) {
        ServerMetrics().Refused(TMetrics::TRefusal::LogonBlocked);
        Log("logon refused for " + Quoted(member->Name) + " from " + address + ": too many failures");
        SendServerText(s, "Too many failed logons from your address; try again later");
        return;
    }
    // From here on the previous user is logged off even if the password turns out wrong; the
    // member refusals above leave that user logged on.
    if (s.LoggedOn)
        LogOff(s);
    // An empty password counts as a failure without taking up a password thread.
    if (request->Password.empty()) {
        FLogonGuard.Failed(member->Id, address, Clock().MonotonicMs());
        LogonFailed(s, request->UserName);
        return;
    }
    // Must be set before CheckPassword, which may run the callback at once and clear it again.
    s.LogonPending = true;
    CheckPassword(*member, address, request->Password,
        [this, connId = s.Conn->Id(), name = request->UserName](std::optional<bool> ok) {
            // The connection may have closed during the check, so the session is looked up by id
            // instead of being captured by reference.
            const auto it = FSessions.find(connId);
            if (it == FSessions.end() || FStopping)
                return;
            TSession& session = *it->second;
            session.LogonPending = false;
            // No value means that no check ran, which says nothing about the password.
            if (!ok) {
                SendServerText(session, "The server is busy with logons from your address; try again later");
                return;
            }
            // The account is read afresh, so a ban set or an account removed during the check
            // still counts.
            std::optional<TMember> found = *ok ? FAccounts.Find(name) : std::nullopt;
            if (!found) {
                LogonFailed(session, name);
                return;
            }
            // The ban is told only to someone who gave the right password.
            if (found->Banned) {
                Log("logon refused for banned member " + Quoted(found->Name));
                SendServerText(session, "You are banned from this server");
                return;
            }
            CompleteLogon(session, std::move(*found));
        });
}

void TOruServer::CompleteLogon(TSession& s, TMember user)
{
    const double now = Clock().Now();
    if (user.Kind != akGuest) {
        // The older session leaves the online list before this one is added below, and its
        // connection is closed after it has been told why.
        if (TSession* old = FindOnline(user.Id); old && old != &s) {
            Log(Quoted(user.Name) + " logged on again from " + s.Conn->Address() + "; connection "
                + std::to_string(old->Conn->Id()) + " taken over");
            SendServerText(*old, "You have logged on from another place");
            LogOff(*old);
            old->Conn->Close("taken over by a new logon");
        }
        // The copy in user was read before this call, so it still holds the date of the previous
        // logon.
        FAccounts.RecordLogon(user.Id, now);
    }
    s.User = std::move(user);
    // The logon before this one; a guest and a member's first logon report this one rather than no
    // date at all, in the logon reply and in every record of the user while online.
    if (s.User.LastLogon <= 0)
        s.User.LastLogon = now;
    s.LoggedOn = true;
    s.Status = 0;
    // Added once User and LoggedOn are set, so the list receives a complete session.
    FOnline.Add(s);
    Log("logon " + Quoted(s.User.Name) + " (" + KindText(s.User.Kind) + ") from " + s.Conn->Address());
    ServerMetrics().LoggedOn(s.User.Kind == akGuest ? TMetrics::TLogon::Guest
            : s.User.Kind == akAdministrator        ? TMetrics::TLogon::Administrator
                                                    : TMetrics::TLogon::Member);

    const TRank rank = RankFor(s.User.Tokens, s.User.Kind);
    TLogonReply reply;
    reply.UserId = s.User.Id;
    reply.AccountKind = s.User.Kind;
    reply.UserName = s.User.Name;
    reply.FullName = s.User.FullName;
    reply.PhotoUrl = s.User.PhotoUrl;
    reply.Tokens = s.User.Tokens;
    reply.RankAbbrev = rank.Abbrev;
    reply.RankName = rank.Name;
    reply.Statistic = s.User.Statistic;
    reply.CaptionsSent = s.User.CaptionsSent;
    reply.CaptionsWon = s.User.CaptionsWon;
    reply.Registered = s.User.Registered;
    reply.LastLogged = s.User.LastLogon;
    reply.ServerBias = FServerBias;
    reply.WelcomeText = FConfig.WelcomeText;
    auto frame = ServerFrame(scLogonReply, { .UserId = s.User.Id }, reply);
    // The reply is sent before the lobby is entered, so the client learns its own id and name
    // first.
    s.Send(frame);
    EnterRoom(s, Lobby());
}

// Ends the logon but not the connection, which may log on again. A second call does nothing, so
// callers need not know whether the user has already gone.
void TOruServer::LogOff(TSession& s)
{
    if (!s.LoggedOn)
        return;
    LeaveRoom(s);
    FOnline.Remove(s);
    s.LoggedOn = false;
}

void TOruServer::HandleLogout(TSession& s, const TOruCommand&)
{
    Log("logout " + Quoted(s.User.Name));
    LogOff(s);
}

} // namespace oru
