#pragma once

#include "profile/UserProfile.h"
#include "ui/base/Look.h"

#include <QColor>
#include <QFont>

namespace oru {

// A profile colour as Qt shows it; a system colour (which ToQColor leaves invalid) becomes fallback.
QColor ToQColor(TColor color, const QColor& fallback);
// The colour of a winner's highlight: the skin's WinnerColor when a skin is set, #FFFFDD otherwise.
QColor WinnerHighlight(const TUserProfile& profile);

// The colours the views take from the skin; the designed set (the default skin's) applies while no
// skin is loaded.
struct TSkinColours {
    QColor Panel;
    QColor DkPanel;
    QColor Content;
    QColor Text;
    QColor Text2;
    QColor Winner;

    static TSkinColours Designed();
    static TSkinColours FromProfile(const TUserProfile& profile);
};

} // namespace oru
