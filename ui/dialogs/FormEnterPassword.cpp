/*
 * Asks for one password line and reports the outcome through the dialog result. The button and the
 * Return and Enter keys accept through aOK, Escape rejects through aCancel. showEvent empties the
 * line, so the caller has to read Password after the dialog is accepted and before it is shown
 * again.
 */
#include "ui/dialogs/FormEnterPassword.h"

#include "ui/base/Accessible.h"
#include "ui/base/ActionButton.h"
#include "ui/dialogs/DialogLook.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace oru {

TFormEnterPassword::TFormEnterPassword(QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle("FormEnterPassword");
    setFixedSize(384, 90);
    // The designed colours are used whether or not a skin is active.
    const TDialogColours colours = DesignedColours();
    SetBackground(this, colours.Panel);

    aOK = new QAction("OK", this);
    aOK->setShortcuts({ QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    aCancel = new QAction("Cancel", this);
    aCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(aOK);
    addAction(aCancel);
    connect(aOK, &QAction::triggered, this, &TFormEnterPassword::aOKExecute);
    connect(aCancel, &QAction::triggered, this, &TFormEnterPassword::aCancelExecute);

    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    lPassword = new QLabel("Enter current password:", bevel);
    lPassword->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ePassword = new QLineEdit(bevel);
    ePassword->setEchoMode(QLineEdit::Password);
    NameBy(lPassword, ePassword);
    SetBackground(ePassword, colours.Content);
    btOK = new TActionButton(bevel);
    btOK->SetAction(aOK);
    // Set after SetAction so that the button reads "Submit" although its action is named "OK".
    btOK->setText("Submit");

    auto* row = new QHBoxLayout(bevel);
    row->addWidget(lPassword);
    row->addWidget(ePassword, 1);
    row->addWidget(btOK);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(bevel);
    ePassword->setFocus();
}

QString TFormEnterPassword::Password() const
{
    return ePassword->text();
}

void TFormEnterPassword::showEvent(QShowEvent* event)
{
    // Clearing here rather than on closing keeps the typed text available to Password once the
    // dialog has been accepted.
    ePassword->clear();
    ePassword->setFocus();
    QDialog::showEvent(event);
}

void TFormEnterPassword::aOKExecute()
{
    accept();
}

void TFormEnterPassword::aCancelExecute()
{
    reject();
}

} // namespace oru
