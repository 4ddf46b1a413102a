// The ignore and buddy lists of the logged-on user, kept beside oru.ini.
#include "engine/OruClient.h"

#include "profile/IniFile.h"
#include "profile/UserProfile.h"

#include <stdexcept>

namespace oru {

namespace {
constexpr const char* IgnoreFile = "oru.ini";
constexpr const char* IgnorePrefix = "ignoredusers_";
constexpr const char* BuddyFile = "buddies.ini";
constexpr const char* BuddyPrefix = "buddies_";
// Besides guests, accounts of this kind keep no buddy list.
constexpr uint8_t NoBuddiesKind = 4;

// The empty record's "none" and the "<not connected>" text own no lists.
bool IsOwnerName(const std::string& name)
{
    return name != "none" && !name.empty() && name[0] != '<';
}

// With name "Ann", Fill("User ", name, " is ignored.") gives "User Ann is ignored."; the callers
// put the spaces into the fixed parts.
std::string Fill(const char* before, const std::string& name, const char* after)
{
    return before + name + after;
}

void RefuseUnstorable(const std::string& name)
{
    if (!TNameList::IsStorable(name))
        throw std::runtime_error("[E] User name \"" + name
            + "\" cannot be kept in a list: names must not be empty or hold commas or control characters");
}
} // namespace

std::string TOruClient::ReadList(const char* file, const char* prefix, const std::string& owner) const
{
    // Without a profile there is no store folder to read from, so the list reads as empty text.
    // The owner is a parameter because LoadBuddyList can ask for a name other than the logged-on
    // user's.
    if (!UserProfile)
        return {};
    const TIniFile ini(UserProfile->StoreFolder + file);
    return ini.ReadString("MAIN", ListKey(prefix, owner), "");
}

void TOruClient::WriteList(const char* file, const char* prefix, const TNameList& list) const
{
    if (!UserProfile)
        return;
    TIniFile ini(UserProfile->StoreFolder + file);
    // The key is built from the name FUser holds at this moment, so a list has to be saved before
    // FUser changes to another user. BeginLogon therefore saves before it does anything else.
    ini.WriteString("MAIN", ListKey(prefix, FUser.UserName()), list.Joined());
    ini.UpdateFile();
}

bool TOruClient::IncludeTimeBeforeName() const
{
    return UserProfile && UserProfile->IncludeTimeBeforeName;
}

void TOruClient::LoadIgnoreList()
{
    const std::string owner = FUser.UserName();
    // A placeholder name leaves FIgnoreList as it is; it is not emptied.
    if (!IsOwnerName(owner))
        return;
    FIgnoreList.LoadFrom(ReadList(IgnoreFile, IgnorePrefix, owner));
}

void TOruClient::SaveIgnoreList()
{
    // A guest's ignore list is not written and lasts no longer than the list in memory.
    if (FUser.AccountKind() == akGuest || !IsOwnerName(FUser.UserName()))
        return;
    WriteList(IgnoreFile, IgnorePrefix, FIgnoreList);
}

std::string TOruClient::IgnoreUser(const std::string& userName)
{
    const std::string name = TNameList::Normalize(userName);
    RefuseUnstorable(name);
    // Add returns false for a name already in the list, which picks the second text. The change
    // stays in memory here: SaveIgnoreList, called by BeginLogon and Logout, writes it out, while
    // the buddy methods save at once.
    return FIgnoreList.Add(name) ? Fill("User ", name, " is ignored.")
                                 : Fill("User ", name, " already ignored.");
}

std::string TOruClient::UnignoreUser(const std::string& userName)
{
    const std::string name = TNameList::Normalize(userName);
    return FIgnoreList.Remove(name) ? Fill("User ", name, " is ignored off.")
                                    : Fill("User ", name, " not found in ignored list.");
}

void TOruClient::LoadBuddyList(const std::string& owner)
{
    // An empty owner means the logged-on user. Another owner's list is loaded into the same
    // FBuddyList.
    const std::string name = owner.empty() ? FUser.UserName() : owner;
    if (!IsOwnerName(name))
        return;
    FBuddyList.LoadFrom(ReadList(BuddyFile, BuddyPrefix, name));
}

void TOruClient::SaveBuddyList()
{
    const uint8_t kind = FUser.AccountKind();
    if (kind == akGuest || kind == NoBuddiesKind || !IsOwnerName(FUser.UserName()))
        return;
    WriteList(BuddyFile, BuddyPrefix, FBuddyList);
}

std::string TOruClient::AddBuddy(const std::string& userName)
{
    const std::string name = TNameList::Normalize(userName);
    RefuseUnstorable(name);
    // A duplicate returns here, so the file is rewritten just for a real change.
    if (!FBuddyList.Add(name))
        return Fill("User ", name, " is already in buddys list.");
    SaveBuddyList();
    return Fill("User ", name, " successfully added to your buddys list.");
}

std::string TOruClient::RemoveBuddy(const std::string& userName)
{
    const std::string name = TNameList::Normalize(userName);
    // The name is not tested for being storable, since a removal puts nothing new into the list.
    if (!FBuddyList.Remove(name))
        return Fill("User ", name, " not found in your buddys list.");
    SaveBuddyList();
    return Fill("User ", name, " removed from your buddys list.");
}

} // namespace oru
