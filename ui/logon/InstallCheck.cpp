/*
 * Checks sounds, music, sound output, transfers and skins in that order and carries on after a
 * failure, so one run reports problems from several parts. The parts share one flag, which a
 * failure clears and nothing sets again; it decides both the closing line and the exit code.
 * Sounds and music are added to the shared Sounds() store, while each skin is opened in a local
 * package that is dropped after its test.
 */
#include "ui/logon/InstallCheck.h"

#include "base/ApplicationFolder.h"
#include "engine/OruGetHttpThread.h"
#include "media/AudioOutput.h"
#include "media/Sounds.h"
#include "media/ZPackage.h"
#include "ui/dialogs/DialogLook.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace oru {

namespace fs = std::filesystem;

int CheckInstallation(std::ostream& out)
{
    bool ok = true;
    const auto fail = [&](const std::string& part, const std::string& why) {
        out << part << ": " << why << "\n";
        ok = false;
    };

    try {
        const TZPackage* sfx = Sounds().AddPackage("sfx.dat", false);
        if (sfx->EntryCount() == 0)
            fail("sounds", sfx->FileName() + " holds no sounds");
        else
            out << "sounds: " << sfx->FileName() << " (" << sfx->EntryCount() << " sounds)\n";
    } catch (const std::exception& e) {
        fail("sounds", e.what());
    }

    const std::string music = ApplicationFile("music").string();
    try {
        // Only the difference counts, because the store may already hold packages: 1 before and 4
        // after gives 3 added, while an unchanged count is reported as a failure.
        const int before = Sounds().PackageCount();
        Sounds().AddPackagesFromFolder(music, "*.dat", true);
        const int added = Sounds().PackageCount() - before;
        if (added == 0)
            fail("music", "no music packages in " + music);
        else
            out << "music: " << music << " (" << added << " packages)\n";
    } catch (const std::exception& e) {
        fail("music", e.what());
    }

    // The libraries the client loads once its window is up: a missing module would cost it its sounds or
    // its transfers only later, so the check loads them now.
    AudioOutput();
    // AudioOutput() has to be called first, since this only asks for the reason it left behind; an
    // empty reason means ready.
    if (const std::string why = AudioOutputUnavailable(); !why.empty())
        fail("sound output", why);
    else
        out << "sound output: ready\n";
    if (std::string why; !InitCurl(why))
        fail("transfers", why);
    else
        out << "transfers: ready\n";

    const fs::path skins = fs::path(PackagesFolder()) / "skins";
    std::vector<fs::path> found;
    // With an error code, a skins folder that cannot be opened gives an empty loop instead of an
    // exception, and ends up reported as having no skin packages.
    std::error_code error;
    for (const auto& item : fs::directory_iterator(skins, error))
        if (item.path().extension() == ".dat")
            found.push_back(item.path());
    // Directory order is unspecified, so sorting keeps the report in the same order between runs.
    std::sort(found.begin(), found.end());
    if (found.empty())
        fail("skins", "no skin packages in " + skins.string());
    for (const fs::path& file : found) {
        // The try sits inside the loop so that one unreadable skin does not keep the later ones
        // from being tested.
        try {
            TZPackage package;
            package.SetPackageKey(SkinPackageKey);
            package.Load(file.string(), true);
            std::vector<uint8_t> logo;
            // A skin needs its logo entry and a colour file of the same base name: blue.dat goes
            // with blue.ini. The path is copied because replace_extension changes it in place.
            if (!package.Extract("logo.bmp", logo))
                fail("skins", file.string() + " has no entry \"logo.bmp\"");
            else if (!fs::exists(fs::path(file).replace_extension(".ini"), error))
                fail("skins", file.string() + " has no colour file beside it");
            else
                out << "skin: " << file.string() << " (" << package.EntryCount() << " entries)\n";
        } catch (const std::exception& e) {
            fail("skins", e.what());
        }
    }
    out << (ok ? "installation complete\n" : "installation incomplete\n");
    return ok ? 0 : 1;
}

} // namespace oru
