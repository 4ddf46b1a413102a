#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace oru::test {

// Answers the first modal dialog of type T that opens while action runs (the action usually opens it
// and is blocked by it); true when one was answered. A dialog still open timeoutMs after its answer
// would block the action for ever: it fails the test and is closed.
template <class T>
bool WhileModal(
    const std::function<void()>& action, const std::function<void(T&)>& answer, int timeoutMs = 15000)
{
    bool answered = false;
    QPointer<T> open;
    QElapsedTimer since;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!answered) {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                answered = true;
                open = dialog;
                answer(*dialog);
                since.start();
            }
            return;
        }
        if (!open || !open->isVisible()) {
            watcher.stop();
        } else if (since.isValid() && since.elapsed() > timeoutMs) {
            watcher.stop();
            ADD_FAILURE() << T::staticMetaObject.className() << " stayed open after its answer";
            open->close();
        }
    });
    watcher.start(10);
    action();
    QElapsedTimer waited;
    waited.start();
    while (!answered && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return answered;
}

} // namespace oru::test
