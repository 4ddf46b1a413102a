/*
 * Ties a push button to a replaceable action: a click triggers it, and its changes set whether the
 * button is enabled.
 */
#include "ui/ActionButton.h"

#include <QAction>

namespace oru {

TActionButton::TActionButton(QWidget* parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (FAction)
            FAction->trigger();
    });
}

void TActionButton::SetAction(QAction* action)
{
    // Disconnecting first stops the old action from driving the button and keeps the changed
    // handler from meeting a null FAction.
    if (FAction)
        disconnect(FAction, nullptr, this, nullptr);
    FAction = action;
    if (!action)
        return;
    setText(action->text());
    setEnabled(action->isEnabled());
    connect(action, &QAction::changed, this, [this] { setEnabled(FAction->isEnabled()); });
}

} // namespace oru
