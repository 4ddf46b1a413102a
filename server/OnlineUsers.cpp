#include "server/OnlineUsers.h"

#include "server/AccountStore.h"

#include <algorithm>
#include <stdexcept>

namespace oru {

namespace {
// "Guest" and 15 digits make the longest name.
constexpr uint64_t MaxGuestNumber = 999'999'999'999'999;
} // namespace

std::string LowerName(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return name;
}

TOnlineUsers::TOnlineUsers(int32_t firstGuestId, int32_t lastGuestId)
    : FFirstGuestId(firstGuestId)
    , FLastGuestId(lastGuestId)
    , FNextGuestId(firstGuestId)
{
    if (firstGuestId > lastGuestId)
        throw std::invalid_argument("the guest id range is empty");
}

void TOnlineUsers::Add(TSession& s)
{
    // A later session of the same name (a member added by the command line tool while a guest of that
    // name was online) is the one found by the name.
    FByName[LowerName(s.User.Name)] = &s;
    FById[s.User.Id] = &s;
}

void TOnlineUsers::Remove(TSession& s)
{
    if (const auto it = FByName.find(LowerName(s.User.Name)); it != FByName.end() && it->second == &s)
        FByName.erase(it);
    if (const auto it = FById.find(s.User.Id); it != FById.end() && it->second == &s)
        FById.erase(it);
}

TSession* TOnlineUsers::Find(const std::string& name) const
{
    const auto it = FByName.find(LowerName(name));
    return it == FByName.end() ? nullptr : it->second;
}

TSession* TOnlineUsers::Find(int32_t id) const
{
    const auto it = FById.find(id);
    return it == FById.end() ? nullptr : it->second;
}

bool TOnlineUsers::IsFree(const std::string& name, const std::function<bool(const std::string&)>& isMember)
{
    ++FNamesTried;
    return TAccountStore::IsValidName(name) && !Find(name) && !isMember(name);
}

std::string TOnlineUsers::GuestName(
    const std::string& wanted, const std::function<bool(const std::string&)>& isMember)
{
    if (IsFree(wanted, isMember))
        return wanted;
    // The counter only moves on, so the numbers tried over all guests grow with the guests, not with
    // their square; a number taken by a member or by a guest who asked for that name is passed over.
    for (;;) {
        const std::string name = "Guest" + std::to_string(FNextGuestNumber);
        FNextGuestNumber = FNextGuestNumber == MaxGuestNumber ? 1 : FNextGuestNumber + 1;
        if (IsFree(name, isMember))
            return name;
    }
}

int32_t TOnlineUsers::NextGuestId()
{
    const uint64_t range = static_cast<uint64_t>(FLastGuestId) - static_cast<uint64_t>(FFirstGuestId) + 1;
    for (uint64_t tried = 0; tried < range; ++tried) {
        const int32_t id = FNextGuestId;
        FNextGuestId = id == FLastGuestId ? FFirstGuestId : id + 1;
        if (!FById.count(id))
            return id;
    }
    throw std::runtime_error("every guest id is in use");
}

} // namespace oru
