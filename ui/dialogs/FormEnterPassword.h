#pragma once

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace oru {

class TActionButton;

// The prompt for the current password before a profile update is sent. The box is empty on every show.
class TFormEnterPassword : public QDialog {
    Q_OBJECT
public:
    explicit TFormEnterPassword(QWidget* owner = nullptr);

    QString Password() const;

    QAction* aOK;
    QAction* aCancel;
    QLabel* lPassword;
    QLineEdit* ePassword;
    TActionButton* btOK;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void aOKExecute();
    void aCancelExecute();
};

} // namespace oru
