/*
 * Converts profile settings into Qt colours and fonts. The designed colour set takes the same
 * FromProfile path as a user's own, starting from a default TUserProfile.
 */
#include "ui/main/SkinColours.h"

#include "ui/Text.h"

namespace oru {

QColor ToQColor(TColor color, const QColor& fallback)
{
    const QColor shown = ToQColor(color);
    return shown.isValid() ? shown : fallback;
}

QFont ToQFont(const TProfileFont& font)
{
    // An empty name, or a size of zero or less, keeps QFont's default for that part.
    QFont out;
    if (!font.Name.empty())
        out.setFamily(ToQ(font.Name));
    if (font.Size > 0)
        out.setPointSize(font.Size);
    out.setBold(font.Style.Has(TFontStyle::Bold));
    out.setItalic(font.Style.Has(TFontStyle::Italic));
    out.setUnderline(font.Style.Has(TFontStyle::Underline));
    out.setStrikeOut(font.Style.Has(TFontStyle::StrikeOut));
    return out;
}

QColor WinnerHighlight(const TUserProfile& profile)
{
    return profile.Skin.empty() ? QColor(0xFF, 0xFF, 0xDD) : ToQColor(profile.WinnerColor);
}

TSkinColours TSkinColours::Designed()
{
    // The designed look is the default skin's colours, which a fresh profile holds.
    static const TSkinColours designed = FromProfile(TUserProfile());
    return designed;
}

TSkinColours TSkinColours::FromProfile(const TUserProfile& profile)
{
    // The values fill the struct by position, so their order must follow its fields.
    return { ToQColor(profile.PanelColor), ToQColor(profile.DkPanelColor), ToQColor(profile.ContentColor),
        ToQColor(profile.TextColor), ToQColor(profile.Text2Color), ToQColor(profile.WinnerColor) };
}

} // namespace oru
