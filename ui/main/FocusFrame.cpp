/*
 * Overlays a control with a sibling widget that paints a two-pixel border, and keeps that widget
 * in a property of the control so that later calls move and recolour the same frame.
 */
#include "ui/main/FocusFrame.h"

#include "ui/base/Look.h"

#include <QPainter>
#include <QVariant>
#include <QWidget>

namespace oru {

namespace {

const QColor FocusedFrame { 0x00, 0x38, 0x73 };

// The two 1-pixel rectangles around a control that mark which of the input controls has the focus.
class TFocusFrame : public QWidget {
public:
    explicit TFocusFrame(QWidget* control)
        : QWidget(control->parentWidget())
        , FControl(control)
    {
        setObjectName(QStringLiteral("FocusFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void Draw(bool focused)
    {
        FColour = focused ? FocusedFrame : DesignContentColor;
        setGeometry(FControl->geometry());
        // Cuts out all but the outer two pixels: a 100x20 frame loses its inner 96x16, so the
        // control underneath stays visible.
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(2, 2, -2, -2))));
        setVisible(FControl->isVisible());
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(FColour);
        // A one-pixel pen makes drawRect reach one pixel beyond the rectangle's width and height,
        // hence the extra -1 on the right and bottom.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }

private:
    QWidget* FControl;
    QColor FColour = DesignContentColor;
};

} // namespace

void DrawFocusFrameAround(QWidget* control)
{
    auto* frame = control->property("oruFocusFrame").value<QWidget*>();
    if (!frame) {
        frame = new TFocusFrame(control);
        control->setProperty("oruFocusFrame", QVariant::fromValue(frame));
    }
    static_cast<TFocusFrame*>(frame)->Draw(control->hasFocus());
}

} // namespace oru
