#pragma once

#include "profile/UserProfile.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

class QWidget;

namespace oru {

// The designed look, which equals the default skin colours.
inline const QColor DesignPanelColor { 0xD4, 0xD2, 0xD1 };
inline const QColor DesignContentColor { 0xEE, 0xED, 0xED };

// A profile colour (0x00BBGGRR) as a QColor; an invalid QColor for the platform's system colours.
QColor ToQColor(TColor color);
// A profile font: name, size in points and style; an empty name and size 0 give the application's
// default font. Its colour is ToQColor(font.Color).
QFont ToQFont(const TProfileFont& font);

// "Arial" at a pixel size; font matching picks the metric-compatible substitute where Arial is missing.
QFont ArialFont(int pixelSize, bool bold);
// The windows' default font, "MS Sans Serif" 8 pt.
QFont DesignFont();

// Colours a widget's background (window, base and button roles) and fills it.
void SetBackground(QWidget* widget, const QColor& color);
// Colours a widget's text (window text, text and button text roles).
void SetTextColour(QWidget* widget, const QColor& color);

// A picture of the built-in look (":/ui/<name>.png"); a null image when the build has none.
QImage BuiltInPicture(const QString& name);

} // namespace oru
