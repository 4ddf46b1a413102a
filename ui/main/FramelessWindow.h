#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <vector>

class QWidget;

namespace oru {

// What a window without the window system's frame does itself: a press on its title area moves the
// window once the pointer has moved a few pixels with the button down (so that a double click there
// stays the window's: it maximises or restores), and a press on its edges resizes it, with the matching
// pointer shape over them. The window names its title parts and its frame parts; both get this filter.
class TFramelessWindow : public QObject {
public:
    // maximized tells whether the window covers the screen (no moving or resizing then); toggle
    // maximises or restores it.
    TFramelessWindow(QWidget& window, std::function<bool()> maximized, std::function<void()> toggle);

    // Parts that move the window and maximise it on a double click; those in noDoubleClick move it but
    // keep their double click to themselves.
    void SetTitleParts(std::vector<QWidget*> parts, std::vector<QWidget*> noDoubleClick);
    // Parts of the frame: their edges resize the window.
    void AddFrameParts(std::initializer_list<QWidget*> parts);

    // How many times the window asked the window system to move it with the pointer.
    int SystemMoves() const { return FSystemMoves; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Edges EdgesAt(const QPoint& windowPos) const;
    void StartSystemMove();

    QWidget& FWindow;
    std::function<bool()> FMaximized;
    std::function<void()> FToggle;
    std::vector<QWidget*> FTitleParts;
    std::vector<QWidget*> FNoDoubleClick;
    // A press on the title area waits for the pointer to move before the window follows.
    bool FMovePending = false;
    QPoint FMovePressedAt;
    int FSystemMoves = 0;
};

} // namespace oru
