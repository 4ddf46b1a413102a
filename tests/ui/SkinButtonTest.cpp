/*
 * Walks one button through hover, press and disable to see its glyph follow, then checks that a
 * click runs the action and that the mask bounds the clickable area. The steps build on each
 * other: the hover from the enter event is still in force when the button is pressed.
 */
#include "tests/ui/UiFixture.h"

#include "ui/main/SkinButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QWidget>

namespace oru::test {
namespace {

class SkinButton : public TUiTest { };

TEST_F(SkinButton, GlyphFollowsTheStateAndTheMaskShapesTheButton)
{
    QWidget parent;
    TSkinButton button(&parent, QSize(70, 28));
    button.SetBuiltInGlyphs(QStringLiteral("send"), true);
    QAction action(QStringLiteral("Send"));
    action.setToolTip(QStringLiteral("Send the line"));
    button.SetAction(&action);
    parent.show();

    EXPECT_EQ(button.CurrentGlyph(), TSkinButton::gInactive);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Send the line"));
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.CurrentGlyph(), TSkinButton::gActive);
    button.setDown(true);
    EXPECT_EQ(button.CurrentGlyph(), TSkinButton::gPushed);
    button.setDown(false);
    action.setEnabled(false);
    // Disabled wins over the hover that is still set.
    EXPECT_EQ(button.CurrentGlyph(), TSkinButton::gDisabled);
    action.setEnabled(true);

    int runs = 0;
    QObject::connect(&action, &QAction::triggered, [&runs] { ++runs; });
    button.click();
    EXPECT_EQ(runs, 1);
    // The mask's rounded corner lies outside the button; its middle inside.
    EXPECT_FALSE(button.hitButton(QPoint(0, 0)));
    // Half of 70 by 28, the button's exact centre.
    EXPECT_TRUE(button.hitButton(QPoint(35, 14)));
}

} // namespace
} // namespace oru::test
