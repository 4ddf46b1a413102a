#include "ui/main/FramelessWindow.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace oru {

namespace {

// How near the window's border a press resizes the window.
constexpr int ResizeMargin = 5;
// How far the pointer moves with the button down on the title area before the window follows it; a
// double click stays within it.
constexpr int MoveThreshold = 4;

bool Holds(const std::vector<QWidget*>& parts, const QWidget* widget)
{
    return std::find(parts.begin(), parts.end(), widget) != parts.end();
}

Qt::CursorShape ShapeFor(Qt::Edges edges)
{
    if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
        return Qt::SizeFDiagCursor;
    if ((edges & Qt::RightEdge && edges & Qt::TopEdge) || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    if (edges & (Qt::TopEdge | Qt::BottomEdge))
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

} // namespace

TFramelessWindow::TFramelessWindow(
    QWidget& window, std::function<bool()> maximized, std::function<void()> toggle)
    : QObject(&window)
    , FWindow(window)
    , FMaximized(std::move(maximized))
    , FToggle(std::move(toggle))
{
}

void TFramelessWindow::SetTitleParts(std::vector<QWidget*> parts, std::vector<QWidget*> noDoubleClick)
{
    FTitleParts = std::move(parts);
    FNoDoubleClick = std::move(noDoubleClick);
    for (QWidget* part : FTitleParts) {
        part->installEventFilter(this);
        part->setMouseTracking(true);
    }
}

void TFramelessWindow::AddFrameParts(std::initializer_list<QWidget*> parts)
{
    for (QWidget* part : parts) {
        part->setMouseTracking(true);
        part->installEventFilter(this);
    }
}

void TFramelessWindow::StartSystemMove()
{
    ++FSystemMoves;
    if (QWindow* window = FWindow.windowHandle())
        window->startSystemMove();
}

Qt::Edges TFramelessWindow::EdgesAt(const QPoint& p) const
{
    Qt::Edges edges;
    if (FMaximized())
        return edges;
    if (p.x() < ResizeMargin)
        edges |= Qt::LeftEdge;
    if (p.x() >= FWindow.width() - ResizeMargin)
        edges |= Qt::RightEdge;
    if (p.y() < ResizeMargin)
        edges |= Qt::TopEdge;
    if (p.y() >= FWindow.height() - ResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool TFramelessWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QObject::eventFilter(watched, event);
    const bool title = Holds(FTitleParts, widget);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (FMovePending && mouse->buttons() & Qt::LeftButton) {
            const QPoint moved = mouse->globalPosition().toPoint() - FMovePressedAt;
            if (moved.manhattanLength() >= MoveThreshold) {
                FMovePending = false;
                StartSystemMove();
            }
            return true;
        }
        widget->setCursor(ShapeFor(EdgesAt(FWindow.mapFromGlobal(mouse->globalPosition().toPoint()))));
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        QWindow* window = FWindow.windowHandle();
        if (!window)
            break;
        const Qt::Edges edges = EdgesAt(FWindow.mapFromGlobal(mouse->globalPosition().toPoint()));
        // The window manager may refuse either request; then the press does nothing. A press on the
        // title only prepares the move: the window follows once the pointer has moved, so that a
        // double click reaches the window instead of the window manager's move.
        if (edges) {
            window->startSystemResize(edges);
        } else if (title && !FMaximized()) {
            FMovePending = true;
            FMovePressedAt = mouse->globalPosition().toPoint();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton)
            FMovePending = false;
        break;
    case QEvent::MouseButtonDblClick:
        FMovePending = false;
        if (!title)
            break;
        // The photo and the clock keep their double click, so that it does not reach the title behind.
        if (!Holds(FNoDoubleClick, widget))
            FToggle();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace oru
