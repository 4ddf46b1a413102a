#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <vector>

class QLabel;
class QWidget;

namespace oru {

// The out-of-date page's animation: the picture rises, runs and falls over the panel, comes to rest and
// reveals one of three small pictures, then waits and starts again, until the client ends. A single-shot
// timer on the interface thread paces it, so every change happens on that thread.
class TUpdateAnimation : public QObject {
    Q_OBJECT
public:
    TUpdateAnimation(
        QWidget* panel, QWidget* page, QLabel* mover, QLabel* first, QLabel* second, QLabel* third);

    // Instant: the animation's last picture at once, without movement (reduced motion).
    void Start(bool instant = false);
    bool Running() const { return FTimer.isActive(); }
    // The (top, left) positions of one pass, in order.
    static const std::vector<QPoint>& PassPositions();
    int Pass() const { return FPass; }

private:
    void Step();

    QWidget* FPanel;
    QWidget* FPage;
    QLabel* FMover;
    QLabel* FShown[3];
    QTimer FTimer;
    size_t FIndex = 0;
    int FPass = 0;
};

} // namespace oru
