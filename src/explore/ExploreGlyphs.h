// The explore screen's small pictures, drawn in code.
#pragma once

#include <QColor>
#include <QPixmap>

namespace tourview::glyphs {

QPixmap Play(int size);                        // local slideshow stopped
QPixmap Stop(int size);                        // local slideshow running
QPixmap CurledArrow(int size, QColor colour);  // panorama tab
QPixmap SpinArrow(int size, QColor colour);    // auto-spin on (red) or off (grey)
QPixmap HintBubble(int size, bool on);         // panorama help hints on or off
QPixmap MapGlyph(int size);                    // the map button
QPixmap NextArrow(int size);                   // Next view
QPixmap CoastArrow(int size, bool clockwise);  // coast steps
QPixmap FullScreen(int size);
QPixmap Zoom(int size, bool in);
// A solid triangle pointing along (dx, dy), one of the four directions.
QPixmap Arrow(int size, int dx, int dy);

}  // namespace tourview::glyphs
