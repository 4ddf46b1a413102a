#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <string>

namespace oru::test {

// What a screen reader says a control is called: its name, or for a combo box, whose name is its value
// on this platform, the name of the label it is labelled by.
inline QString SpokenName(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    if (!face)
        return {};
    if (qobject_cast<QComboBox*>(control)) {
        for (const auto& [label, relation] : face->relations(QAccessible::Label))
            if (label && !label->text(QAccessible::Name).trimmed().isEmpty())
                return label->text(QAccessible::Name);
        return {};
    }
    return face->text(QAccessible::Name);
}

// The controls of a window that a screen reader cannot tell the user about: without a name, or
// without a role beyond "a piece of the window". Each as "objectName (class): what is missing". The
// parts of a composite control (a combo box's edit line, a list's scroll bars) speak through it.
inline QStringList UnnamedControls(QWidget* window)
{
    auto isControl = [](QWidget* w) {
        if (qobject_cast<QScrollBar*>(w))
            return false;
        return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)
            || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSlider*>(w)
            || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w)
            || qobject_cast<QTextEdit*>(w) || w->inherits("oru::TDigitDisplay");
    };
    auto isPart = [window](QWidget* w) {
        for (QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
            if (qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractSpinBox*>(up)
                || qobject_cast<QAbstractScrollArea*>(up) || qobject_cast<QTabBar*>(up))
                return true;
        return false;
    };
    QStringList missing;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A control hidden on purpose is not presented (a page not shown yet still counts).
        const bool putAway = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden();
        if (!isControl(w) || isPart(w) || putAway || w->window() != window)
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        QString who
            = QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
        if (w->objectName().isEmpty() && w->parentWidget())
            who += QStringLiteral(" in ") + w->parentWidget()->objectName();
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->toolTip().isEmpty())
            who += QStringLiteral(" hint ") + button->toolTip();
        if (!face) {
            missing << who + QStringLiteral(": no interface");
            continue;
        }
        if (SpokenName(w).trimmed().isEmpty())
            missing << who + QStringLiteral(": no name");
        const QAccessible::Role role = face->role();
        if (role == QAccessible::NoRole || role == QAccessible::Client)
            missing << who + QStringLiteral(": no role");
    }
    return missing;
}

// The same, as one line of text for a test's message: empty when every control is named.
inline std::string UnnamedControlsText(QWidget* window)
{
    return UnnamedControls(window).join(QStringLiteral("; ")).toStdString();
}

} // namespace oru::test
