/*
 * Converts profile colours for the views; only the two-argument ToQColor replaces an invalid
 * result, so a colour set can carry invalid entries.
 */
#include "ui/views/SkinColours.h"

#include "ui/base/Text.h"

namespace oru {

QColor ToQColor(TColor color, const QColor& fallback)
{
    const QColor shown = ToQColor(color);
    return shown.isValid() ? shown : fallback;
}

QColor WinnerHighlight(const TUserProfile& profile)
{
    return profile.Skin.empty() ? QColor(0xFF, 0xFF, 0xDD) : ToQColor(profile.WinnerColor);
}

TSkinColours TSkinColours::Designed()
{
    // The designed look is the default skin's colours, which a fresh profile holds.
    static const TSkinColours designed = FromProfile(TUserProfile());
    // Built once, on the first call; callers get a copy.
    return designed;
}

TSkinColours TSkinColours::FromProfile(const TUserProfile& profile)
{
    // Values are matched by position, so keep the field order of TSkinColours: two swapped colours
    // would still compile.
    return { ToQColor(profile.PanelColor), ToQColor(profile.DkPanelColor), ToQColor(profile.ContentColor),
        ToQColor(profile.TextColor), ToQColor(profile.Text2Color), ToQColor(profile.WinnerColor) };
}

} // namespace oru
