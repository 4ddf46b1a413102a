#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

#include <array>

class QAction;

namespace oru {

// A button drawn entirely from pictures: inactive (normal), active (under the mouse), pushed, and a
// fifth for the disabled state where the skin has one. The mask is black where the button is and white
// around it: the white part is neither drawn nor clickable.
class TSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    enum TGlyph { gActive, gInactive, gPushed, gMask, gDisabled, GlyphCount };

    TSkinButton(QWidget* parent, const QSize& size);

    void SetGlyph(TGlyph glyph, const QImage& picture);
    const QImage& Glyph(TGlyph glyph) const { return FGlyphs[glyph]; }
    // Glyphs from the built-in look: ":/ui/bt_<name>_<state>.png".
    void SetBuiltInGlyphs(const QString& name, bool withDisabled);
    // The button runs the action, takes its hint and follows its enabled state.
    void SetAction(QAction* action);
    QAction* Action() const { return FAction; }
    // The glyph the button shows now.
    TGlyph CurrentGlyph() const;

    QSize sizeHint() const override { return FSize; }
    // Only the part the mask marks takes clicks.
    bool hitButton(const QPoint& pos) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Rebuild();

    QSize FSize;
    std::array<QImage, GlyphCount> FGlyphs;
    std::array<QPixmap, GlyphCount> FMasked;
    QImage FMask; // the mask as an alpha channel, white transparent
    QAction* FAction = nullptr;
    bool FHover = false;
};

} // namespace oru
