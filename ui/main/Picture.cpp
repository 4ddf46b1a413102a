/*
 * Draws one image in a widget, at the rectangle PictureRect works out. The setters only store
 * their value and schedule a repaint, so the next paint reads the state afresh.
 */
#include "ui/main/Picture.h"

#include <QPainter>

namespace oru {

TPicture::TPicture(QWidget* parent, bool stretch)
    : QWidget(parent)
    , FStretch(stretch)
{
}

void TPicture::SetPicture(const QImage& picture)
{
    FPicture = picture;
    update();
}

void TPicture::SetProportional(bool proportional)
{
    FProportional = proportional;
    update();
}

QRect TPicture::PictureRect() const
{
    if (FPicture.isNull())
        return {};
    if (FProportional) {
        // As large as the control allows without distortion, centred.
        const QSize fitted = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
        // Proportional goes before stretch: a 200x100 picture in a 100x100 control becomes 100x50
        // at (0, 25).
        return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }
    if (FStretch)
        return rect();
    return QRect(QPoint(0, 0), FPicture.size());
}

void TPicture::paintEvent(QPaintEvent*)
{
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    if (FProportional)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), FPicture);
}

} // namespace oru
