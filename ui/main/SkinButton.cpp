/*
 * Turns a set of glyph images into a button whose shape follows a mask. The setters store the raw
 * images in FGlyphs and call Rebuild, which cuts the masked part out and keeps pixmaps ready in
 * FMasked; paintEvent draws the one CurrentGlyph picks from the enabled, down and hover state.
 * hitButton reads the raw mask with the same threshold of 128 that Rebuild uses.
 */
#include "ui/main/SkinButton.h"

#include "ui/base/Accessible.h"
#include "ui/base/Look.h"

#include <QAction>
#include <QPainter>

namespace oru {

TSkinButton::TSkinButton(QWidget* parent, const QSize& size)
    : QAbstractButton(parent)
    , FSize(size)
{
    resize(size);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TSkinButton::SetGlyph(TGlyph glyph, const QImage& picture)
{
    FGlyphs[glyph] = picture;
    Rebuild();
    update();
}

void TSkinButton::SetBuiltInGlyphs(const QString& name, bool withDisabled)
{
    // The order must match TGlyph, since g indexes both. Without withDisabled the loop ends before
    // gDisabled and leaves that glyph as it was.
    static const char* const States[] = { "active", "inactive", "pushed", "mask", "disabled" };
    for (int g = 0; g < (withDisabled ? GlyphCount : gDisabled); ++g)
        FGlyphs[g] = BuiltInPicture(QStringLiteral("bt_%1_%2").arg(name, QLatin1String(States[g])));
    Rebuild();
    update();
}

void TSkinButton::SetAction(QAction* action)
{
    if (FAction)
        disconnect(FAction, nullptr, this, nullptr);
    // This drops every receiver of clicked, not just the old action, so other connections to it
    // must be made after SetAction.
    disconnect(this, &QAbstractButton::clicked, nullptr, nullptr);
    FAction = action;
    if (!action)
        return;
    auto sync = [this] {
        setEnabled(FAction->isEnabled());
        setToolTip(FAction->toolTip());
        // The pictures show the caption; a screen reader says it, without its "&".
        setAccessibleName(WithoutMnemonic(FAction->text()));
    };
    sync();
    connect(action, &QAction::changed, this, sync);
    connect(this, &QAbstractButton::clicked, action, &QAction::trigger);
}

TSkinButton::TGlyph TSkinButton::CurrentGlyph() const
{
    if (!isEnabled())
        return FGlyphs[gDisabled].isNull() ? gInactive : gDisabled;
    if (isDown())
        return gPushed;
    if (FHover)
        return gActive;
    return gInactive;
}

void TSkinButton::Rebuild()
{
    const QImage& mask = FGlyphs[gMask];
    for (int g = 0; g < GlyphCount; ++g) {
        if (g == gMask || FGlyphs[g].isNull()) {
            FMasked[g] = QPixmap();
            continue;
        }
        // The 32-bit format gives each pixel an alpha channel and lets a scan line be written as
        // QRgb values. A mask of another size than the glyph is not applied.
        QImage picture = FGlyphs[g].convertToFormat(QImage::Format_ARGB32);
        if (!mask.isNull() && mask.size() == picture.size()) {
            for (int y = 0; y < picture.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    if (qGray(mask.pixel(x, y)) >= 128)
                        line[x] = 0;
            }
        }
        FMasked[g] = QPixmap::fromImage(picture);
    }
}

void TSkinButton::paintEvent(QPaintEvent*)
{
    const QPixmap& pixmap = FMasked[CurrentGlyph()];
    if (pixmap.isNull())
        return;
    QPainter painter(this);
    // Without a disabled glyph a disabled button shows its normal glyph faded.
    if (!isEnabled() && FMasked[gDisabled].isNull())
        painter.setOpacity(0.45);
    painter.drawPixmap(0, 0, pixmap);
}

bool TSkinButton::hitButton(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return false;
    const QImage& mask = FGlyphs[gMask];
    // Without a mask, or beyond the mask's own area, a position inside the button counts as a hit.
    if (mask.isNull() || !mask.rect().contains(pos))
        return true;
    return qGray(mask.pixel(pos)) < 128;
}

void TSkinButton::enterEvent(QEnterEvent* event)
{
    FHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TSkinButton::leaveEvent(QEvent* event)
{
    FHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace oru
