#pragma once

#include <QPushButton>

class QAction;

namespace oru {

// A push button that runs an action: it takes the action's caption when bound, follows its enabled
// state and hint, and runs it when clicked. It can be bound to another action later. The action's
// shortcut works while the button is shown and enabled; the caption's "&" letter is only drawn.
class TActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit TActionButton(QWidget* parent);
    void SetAction(QAction* action);
    // A caption other than the action's, with its "&" letter drawn but not taken as a key.
    void SetCaption(const QString& caption);
    QAction* Action() const { return FAction; }

private:
    QAction* FAction = nullptr;
};

} // namespace oru
