#pragma once

#include "server/Session.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace oru {

// The logged-on users, found by name (ignoring letter case) and by id in constant time, and the
// numbering of guests: a guest whose wanted name is taken becomes "Guest" and the next number of a
// counter, and every guest gets the next id of a range far above the member ids, which starts over at
// its beginning when it runs out and skips the ids still in use. Runs on the server's network thread.
class TOnlineUsers {
public:
    static constexpr int32_t FirstGuestId = 1000000000;

    explicit TOnlineUsers(int32_t firstGuestId = FirstGuestId, int32_t lastGuestId = INT32_MAX);

    // A session that has just logged on; its name and id must stay as they are until Remove.
    void Add(TSession& s);
    void Remove(TSession& s);
    TSession* Find(const std::string& name) const;
    TSession* Find(int32_t id) const;
    size_t Count() const { return FById.size(); }

    // The name a guest gets: the wanted one when it is a valid name that no one online and no member
    // has, else the first "Guest<n>" of the counter that is free in the same way.
    std::string GuestName(const std::string& wanted, const std::function<bool(const std::string&)>& isMember);
    // The id a new guest gets; never one of a user online.
    int32_t NextGuestId();
    // Names looked at by GuestName so far.
    uint64_t GuestNamesTried() const { return FNamesTried; }

private:
    bool IsFree(const std::string& name, const std::function<bool(const std::string&)>& isMember);

    std::unordered_map<std::string, TSession*> FByName; // lower-case name
    std::unordered_map<int32_t, TSession*> FById;
    uint64_t FNextGuestNumber = 1;
    uint64_t FNamesTried = 0;
    int32_t FFirstGuestId;
    int32_t FLastGuestId;
    int32_t FNextGuestId;
};

// A name in lower case, as the server compares names (ASCII letters only, as the database does).
std::string LowerName(std::string name);

} // namespace oru
