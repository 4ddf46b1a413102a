// Outside bytes of the HTTP side's forms: whatever a visitor posts to the registration page or the photo
// upload goes through the request and form parsing and the checks of both handlers, against a host that
// knows one member ("Alice", password "secret") and one guest online ("Visitor").
#include "server/AccountStore.h"
#include "server/HttpSide.h"
#include "server/PictureFolder.h"
#include "tests/support/TempFolder.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace {

using namespace oru;

// Changes only the ASCII letters A to Z, so "ALICE" becomes "alice" while other bytes pass
// unchanged and no locale is consulted. The host compares and stores names in this form.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Stands in for the member database and traps when a handler passes on something it had to check
// first, such as a name or password that fails the account store's own rules.
class TFuzzHost final : public IHttpHost {
public:
    // FStore is declared before FAliceHash and so exists when the hash is made with it.
    explicit TFuzzHost(const std::filesystem::path& dir)
        : FStore((dir / "accounts.db").string(), TPasswordCost::Minimal())
        , FAliceHash(FStore.Hash("secret"))
    {
    }

    TMemberCheck CheckMember(
        const std::string& name, const std::string& password, const std::string&) override
    {
        if (Lower(name) == "visitor")
            return { TCheck::Guest };
        if (Lower(name) != "alice")
            return { TCheck::Refused };
        // A wrong password yields Refused but still carries Alice's id 1, so the id alone proves
        // nothing; the check's result decides.
        return { TAccountStore::CheckPassword(FAliceHash, password) ? TCheck::Member : TCheck::Refused, 1 };
    }
    std::optional<std::string> SetPhoto(int32_t memberId, const std::string&) override
    {
        if (memberId != 1)
            __builtin_trap(); // a photo stored for no member who passed the check
        return std::string();
    }
    std::optional<bool> NameTaken(const std::string& name) override
    {
        return Lower(name) == "alice" || Lower(name) == "visitor" || FRegistered.count(Lower(name)) > 0;
    }
    std::optional<std::string> HashPassword(const std::string& password, const std::string&) override
    {
        if (!TAccountStore::IsValidPassword(password))
            __builtin_trap();
        return FStore.Hash(password);
    }
    std::optional<std::string> RegisterMember(const std::string& name, const std::string& hash) override
    {
        if (!TAccountStore::IsValidName(name) || hash.empty())
            __builtin_trap();
        // The set outlives a single input because the fixture is static. Clearing it past 1000
        // names bounds its memory over a long run.
        if (FRegistered.size() > 1000)
            FRegistered.clear();
        // A false second means the lower-cased name is already registered. The caller then gets a
        // message, and an empty string on success.
        if (!FRegistered.insert(Lower(name)).second)
            return "The nickname " + name + " is taken";
        return std::string();
    }

private:
    TAccountStore FStore;
    std::string FAliceHash;
    std::set<std::string> FRegistered;
};

struct TFixture {
    // Members are built in declaration order, so Dir exists first. The comma expression makes the
    // pictures folder before it hands Dir's path to Host.
    TFixture()
        : Host((std::filesystem::create_directories(Dir / "pictures"), Dir.Path()))
        , Pictures((Dir / "pictures").string(), "http://127.0.0.1:8780/pictures/")
    {
        Config.HttpPort = 0;
        Config.DataDir = (Dir / "data").string();
        Config.RegistrationsPerAddressPerHour = 0;
        Config.MaxPhotoBytes = 64 * 1024;
        Side = std::make_unique<THttpSide>(Config, Pictures, Host, [](const std::string& line) {
            for (const char c : line)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    __builtin_trap(); // an outside text could forge a log line
        });
        Side->Start(8781);
    }
    // Ends Side while the config, pictures and host it was given still exist.
    ~TFixture() { Side.reset(); }

    oru::test::TTempFolder Dir { "oru-fuzz-httpform-" };
    TFuzzHost Host;
    TPictureFolder Pictures;
    TServerConfig Config = TServerConfig::Defaults();
    std::unique_ptr<THttpSide> Side;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept, so a name registered by one input is taken for later ones
    // until the set is cleared.
    static TFixture fixture;
    const std::string response
        = fixture.Side->Serve(std::string(reinterpret_cast<const char*>(data), size), "127.0.0.1");
    // An empty response is accepted; anything else must start with an HTTP/1.1 status line.
    if (!response.empty() && !response.starts_with("HTTP/1.1 "))
        __builtin_trap();
    return 0;
}
