#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace oru {

// Screen readers say a control's name. A caption's "&" marks a key and is not spoken.
QString WithoutMnemonic(const QString& caption);
// The label before a box names it, for the keyboard (its buddy) and for screen readers (without the
// closing colon).
void NameBy(QLabel* label, QWidget* control);

} // namespace oru
