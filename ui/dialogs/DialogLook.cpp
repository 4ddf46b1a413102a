/*
 * Turns Qt colours and fonts into profile values, picks the colours the dialogs are painted in and
 * finds package files. DialogColours asks SkinActive first and falls back to DesignedColours, so
 * it works before a profile is loaded.
 */
#include "ui/dialogs/DialogLook.h"

#include "base/ApplicationFolder.h"
#include "profile/IniFile.h"

#include <QDir>

namespace oru {

// Red lands in the lowest byte: red 0xD4, green 0xD2 and blue 0xD1 give 0x00D1D2D4.
TColor FromQColor(const QColor& color)
{
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

TProfileFont FromQFont(const QFont& font, const TProfileFont& like)
{
    TProfileFont result = like;
    result.Name = font.family().toStdString();
    // A font sized in pixels reports -1 points, so the size of like stays.
    result.Size = font.pointSize() > 0 ? font.pointSize() : like.Size;
    result.Style = {};
    if (font.bold())
        result.Style.Include(TFontStyle::Bold);
    if (font.italic())
        result.Style.Include(TFontStyle::Italic);
    if (font.underline())
        result.Style.Include(TFontStyle::Underline);
    if (font.strikeOut())
        result.Style.Include(TFontStyle::StrikeOut);
    return result;
}

TDialogColours DesignedColours()
{
    return { DesignPanelColor, QColor(0xB7, 0xB9, 0xBC), DesignContentColor, QColor(0, 0, 0),
        QColor(0x6E, 0x6E, 0x6E) };
}

bool SkinActive()
{
    return UserProfile && !Trim(UserProfile->Skin).empty();
}

TDialogColours DialogColours()
{
    if (!SkinActive())
        return DesignedColours();
    const TUserProfile& p = *UserProfile;
    return { ToQColor(p.PanelColor), ToQColor(p.DkPanelColor), ToQColor(p.ContentColor),
        ToQColor(p.TextColor), ToQColor(p.Text2Color) };
}

std::vector<QString> FindPackageFiles(const QString& folder)
{
    std::vector<QString> files;
    const QDir dir(folder);
    const QStringList names = dir.entryList({ "*.dat" }, QDir::Files, QDir::Name);
    for (const QString& name : names)
        files.push_back(dir.filePath(name));
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& sub : subs) {
        // The recursion returns paths already joined to their folder, so they are appended as they
        // are.
        std::vector<QString> inner = FindPackageFiles(dir.filePath(sub));
        files.insert(files.end(), inner.begin(), inner.end());
    }
    return files;
}

std::string PackagesFolder()
{
    // Only the parent of the "skins" path is kept: /data/skins gives /data/.
    return ApplicationFile("skins").parent_path().string() + "/";
}

} // namespace oru
