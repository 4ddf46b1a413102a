#pragma once

class QWidget;

namespace oru {

// Marks one of the window's input controls with the two 1-pixel rectangles around it: the focus frame
// when the control has the focus, else the unfocused frame. The frame is made on the first call and
// kept with the control (its property "oruFocusFrame").
void DrawFocusFrameAround(QWidget* control);

} // namespace oru
