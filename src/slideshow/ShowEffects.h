// The slideshow's two animations as plain arithmetic and pixels: the zoom out of a map dot
// into the picture area, drawn with exclusive-or so that no frame needs the map redrawn,
// and the title scroll's position from the clock or the tick count.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QImage>
#include <QPoint>
#include <QRect>

namespace tourview {

struct ExplodeFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    QRect Rect() const {
        const int left = centreX - width / 2;
        const int top = centreY - height / 2;
        return {left, top, width, height};
    }
};

struct ExplodeFrames {
    static constexpr int kFrameCount = 14;
    std::array<ExplodeFrame, kFrameCount> frame{};
    int count = kFrameCount;
    int next = 0;  // the next frame to draw
};

// Frame i grows i/14 of the way from the dot (frame 0, size 0) to the whole area, its
// centre moving as far from the dot to the area's centre. `dot` and `area` are in the map
// window's coordinates.
ExplodeFrames PlanExplode(QPoint dot, QRect area);

// Frame i over frame i - 1: the old focus rectangle is drawn again (which erases it), white
// exclusive-or lines join their corners, and frame i's focus rectangle is drawn. Frame 1
// has no predecessor to erase; its lines start at the dot.
void DrawExplodeFrame(QImage& canvas, const ExplodeFrames& frames, int i);

// Pixels of a 32-bit canvas inverted (exclusive-or with white) along a line from a up to,
// but not including, b; and along a dotted focus rectangle's outline (every other pixel).
void XorLine(QImage& canvas, QPoint a, QPoint b);
void XorFocusRect(QImage& canvas, QRect r);

// The scrolling line: a title that crosses the box in a set time, or a text moving at
// constant speed. All values in pixels and milliseconds; divisions truncate.
struct TitleScroll {
    int textWidth = 0;
    int duration = -1;  // D; -1 = constant speed
    int range = 0;      // R: total distance
    int position = 0;   // P: reached so far
    int margin = 0;     // the paint box's left edge in the box at P = 0
    std::uint32_t startMs = 0;
    int ticks = 0;

    // screenWidth W scales the short-title drift.
    void Start(int textWidthPx, int boxWidth, int screenWidth, int durationMs, std::uint32_t nowMs);
    // One tick: the new position, never beyond the range. titleTicks -1 paces a timed
    // scroll by the clock. Counts the tick.
    int NextPosition(std::uint32_t nowMs, int titleTicks, int scrollStep);
    bool Done() const { return position >= range; }
};

}  // namespace tourview
