#pragma once

#include "profile/UserProfile.h"
#include "ui/base/Look.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string>
#include <vector>

// What the dialogs share beyond ui/base/Look.h: colours and fonts from Qt's values to the profile's, the
// skin colours the dialogs are painted in, and the folder search for packages.

namespace oru {

// A colour of Qt as a profile colour (0x00BBGGRR); ToQColor of ui/base/Look.h goes the other way.
TColor FromQColor(const QColor& color);

// An empty face name and size 0 give the application's default font.
QFont ToQFont(const TProfileFont& font);
// Face, size and style from font; the colour, which the font dialog does not choose, from like.
TProfileFont FromQFont(const QFont& font, const TProfileFont& like);

// The colours of the built-in look, which are also the colours of the default skin.
struct TDialogColours {
    QColor Panel;
    QColor DkPanel;
    QColor Content;
    QColor Text;
    QColor Text2;
};
TDialogColours DesignedColours();
// True when the profile names a skin (its name is not blank).
bool SkinActive();
// The profile's skin colours when a skin is active, the designed colours otherwise.
TDialogColours DialogColours();

// Every file under folder and its subfolders whose name ends in ".dat" (any letter case): the files of
// a folder in name order, then its subfolders in name order. A folder that cannot be read adds nothing.
std::vector<QString> FindPackageFiles(const QString& folder);

// The folder, with a trailing separator, that holds the program's "skins" and "music" folders: beside
// the executable in a build tree, the program's data folder when installed.
std::string PackagesFolder();

} // namespace oru
