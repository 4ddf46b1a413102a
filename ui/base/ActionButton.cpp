#include "ui/base/ActionButton.h"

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
    if (FAction) {
        disconnect(FAction, nullptr, this, nullptr);
        removeAction(FAction);
    }
    FAction = action;
    if (!action)
        return;
    SetCaption(action->text());
    setEnabled(action->isEnabled());
    // The action's shortcut is the button's key: it counts while the button is shown and enabled.
    addAction(action);
    connect(action, &QAction::changed, this, [this] { setEnabled(FAction->isEnabled()); });
}

void TActionButton::SetCaption(const QString& caption)
{
    setText(caption);
    // The "&" still underlines its letter, but the key belongs to the action alone: a second owner of the
    // same key would make both of them ambiguous, and neither would run.
    setShortcut(QKeySequence());
}

} // namespace oru
