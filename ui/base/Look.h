#pragma once

#include "profile/UserProfile.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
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

// The contrast of two colours as the accessibility guidelines measure it: (L1 + 0.05) / (L2 + 0.05) of
// their relative luminances, from 1 (equal) to 21 (black on white).
double RelativeLuminance(const QColor& color);
double ContrastRatio(const QColor& a, const QColor& b);
// The contrast every text keeps against what it is drawn on.
inline constexpr double ReadableContrast = 4.5;

// The text colour to draw on background: color itself when it keeps ReadableContrast there, otherwise
// the nearest shade of it (towards black or white, same hue) that does.
QColor ReadableOn(const QColor& color, const QColor& background, double contrast = ReadableContrast);
// Black or white, whichever reads better on background.
QColor BlackOrWhiteOn(const QColor& background);
// Text of a disabled control: color moved towards the background, so it looks unavailable, but kept
// legible (at least 2.5:1).
QColor DisabledText(const QColor& color, const QColor& background);

// Colours a widget's background (window, base and button roles) and fills it; text colours set by
// SetTextColour are kept readable on it.
void SetBackground(QWidget* widget, const QColor& color);
// Colours a widget's text (window text, text and button text roles), each readable on its background
// role; disabled controls show it dimmed.
void SetTextColour(QWidget* widget, const QColor& color);
// Text drawn over a picture (the title area): the skin's pictures are made to carry the colour, so it is
// taken as it is; a disabled label shows it dimmed.
void SetTextOnPicture(QWidget* widget, const QColor& color);
// A list or edit area: base background and text, the text readable on it and dimmed when disabled, the
// selection readable.
void SetContentColours(QWidget* widget, const QColor& background, const QColor& text);
// One text role on one background role of palette, in all groups: readable when enabled, dimmed when
// disabled.
void SetTextRole(
    QPalette& palette, QPalette::ColorRole textRole, QPalette::ColorRole backgroundRole, const QColor& color);

// A picture of the built-in look (":/ui/<name>.png"); a null image when the build has none.
QImage BuiltInPicture(const QString& name);

} // namespace oru
