#pragma once

#include <QColor>

class QLabel;
class QWidget;

namespace oru {

// The wizard's "Create an account" link (lCreateAccount): opens the registration page of the server the
// address list comes from in the default browser.
QLabel* MakeAccountLink(QWidget* parent);
// Colours the link readably for text on background (the skin's colours).
void ColourAccountLink(QLabel* link, const QColor& text, const QColor& background);

} // namespace oru
