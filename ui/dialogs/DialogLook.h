#pragma once

#include "profile/UserProfile.h"
#include "ui/Look.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QWidget;

// What the dialogs share: colours and fonts between the profile's values and Qt's, the skin colours
// the dialogs are painted in, buttons that run actions, and the folder searches for packages.

namespace oru {

// Profile colours are 0x00BBGGRR; ToQColor and ToQFont come with the shared look.
TColor FromQColor(const QColor& color);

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

// Background of a panel-like widget (its Window role, filled).
void PaintPanel(QWidget* widget, const QColor& colour);
// Background of an edit or list area (its Base role).
void PaintContent(QWidget* widget, const QColor& colour);
// Text colour of a widget and of the children that take their palette from it.
void PaintText(QWidget* widget, const QColor& colour);

// The button runs the action from now on: it shows the action's text and hint, follows its enabled
// state and triggers it when clicked; a caption, when given, replaces the action's text on the button.
// Binding another action replaces the previous one.
void BindButton(QAbstractButton* button, QAction* action, const QString& caption = {});

// Every file under folder and its subfolders whose name ends in ".dat" (any letter case): the files of
// a folder in name order, then its subfolders in name order. A folder that cannot be read adds nothing.
std::vector<QString> FindPackageFiles(const QString& folder);

} // namespace oru
