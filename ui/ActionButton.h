#pragma once

#include <QPushButton>

class QAction;

namespace oru {

// A push button that runs an action: it takes the action's caption when bound, follows its enabled
// state and hint, and runs it when clicked. It can be bound to another action later.
class TActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit TActionButton(QWidget* parent);
    void SetAction(QAction* action);
    QAction* Action() const { return FAction; }

private:
    QAction* FAction = nullptr;
};

} // namespace oru
