/*
 * Moves one label through a fixed list of points, one point per timer tick, in a loop. Start
 * resets the counters and takes the first step; Step then rearms the single-shot timer itself,
 * briefly between points and longer after each pass. The point index and the pass count carry the
 * state from tick to tick.
 */
#include "ui/logon/UpdateAnimation.h"

#include <QLabel>

namespace oru {

namespace {
constexpr int StepMs = 70;
constexpr int PauseMs = 800;
} // namespace

TUpdateAnimation::TUpdateAnimation(
    QWidget* panel, QWidget* page, QLabel* mover, QLabel* first, QLabel* second, QLabel* third)
    : QObject(panel)
    , FPanel(panel)
    , FPage(page)
    , FMover(mover)
    , FShown { first, second, third }
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TUpdateAnimation::Step);
}

const std::vector<QPoint>& TUpdateAnimation::PassPositions()
{
    // QPoint(x, y) is (left, top).
    static const std::vector<QPoint> positions = [] {
        std::vector<QPoint> p;
        for (int i = 0; i < 7; ++i)
            p.emplace_back(20 + 4 * i, 62 - 4 * i);
        for (int left = 48; left <= 240; left += 4)
            p.emplace_back(left, 38);
        // The point (240, 38) is listed twice, so the picture stands there for one extra step.
        p.emplace_back(240, 38);
        for (int left = 244; left <= 280; left += 4)
            p.emplace_back(left, 38);
        for (int i = 0; i < 5; ++i)
            p.emplace_back(284 + 4 * i, 42 + 4 * i);
        return p;
    }();
    return positions;
}

namespace {
// The resting place at the end of each pass; later passes repeat the last.
const QPoint Rest[3] = { QPoint(304, 62), QPoint(302, 60), QPoint(300, 224) };
} // namespace

void TUpdateAnimation::Start(bool instant)
{
    // A step still pending would otherwise move the picture again after an instant start.
    FTimer.stop();
    FIndex = 0;
    FPass = 0;
    if (instant) {
        FMover->move(Rest[2]);
        for (QLabel* picture : FShown)
            picture->show();
        FPass = 3;
        FPage->repaint();
        return;
    }
    for (QLabel* picture : FShown)
        picture->hide();
    Step();
}

void TUpdateAnimation::Step()
{
    const auto& positions = PassPositions();
    if (FIndex < positions.size()) {
        FMover->move(positions[FIndex++]);
        FPanel->repaint();
        FTimer.start(StepMs);
        return;
    }
    // The picture revealed at the end of each pass stays.
    const int pass = std::min(FPass, 2);
    // FPass keeps counting while the index stops at 2: passes 0, 1, 2 and 3 rest at 0, 1, 2 and 2.
    FMover->move(Rest[pass]);
    FShown[pass]->show();
    ++FPass;
    FIndex = 0;
    FPage->repaint();
    FTimer.start(PauseMs);
}

} // namespace oru
