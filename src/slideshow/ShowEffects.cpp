/*
 * Computes the explode frames as plain arithmetic and draws them by inverting pixels, so drawing
 * an outline twice restores what was under it. DrawExplodeFrame has to be called for frames 1, 2,
 * 3 and so on without gaps, because each call erases the rectangle left by the one before; the
 * lines between corners stay on the canvas. TitleScroll is independent of this: Start sets the
 * distance, and NextPosition returns a position that the caller must store itself.
 */
#include "ShowEffects.h"

#include <algorithm>
#include <cstdlib>

namespace tourview {

ExplodeFrames PlanExplode(QPoint dot, QRect area) {
    ExplodeFrames f;
    const int aw = area.width();
    const int ah = area.height();
    const int px = dot.x();
    const int py = dot.y();
    const int dx = area.left() + aw / 2 - px;
    const int dy = area.top() + ah / 2 - py;
    for (int i = 0; i < ExplodeFrames::kFrameCount; ++i) {
        ExplodeFrame& fr = f.frame[static_cast<std::size_t>(i)];
        // For an area 768 wide, frame 7 is 384 wide and the last, frame 13, is 713, so the zoom
        // stops just short of the full area.
        fr.width = aw * i / ExplodeFrames::kFrameCount;
        fr.height = ah * i / ExplodeFrames::kFrameCount;
        fr.centreX = aw > 0 ? dx * fr.width / aw + px : px;
        fr.centreY = ah > 0 ? dy * fr.height / ah + py : py;
    }
    return f;
}

namespace {

inline void Invert(QImage& canvas, int x, int y) {
    if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height()) return;
    auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
    row[x] ^= 0x00FFFFFFu;
}

// Corners in the order the lines are drawn: top-left, top-right, bottom-right, bottom-left.
std::array<QPoint, 4> Corners(const ExplodeFrame& f) {
    const QRect r = f.Rect();
    // One pixel beyond QRect::right(), which is left + width - 1.
    const int right = r.left() + f.width;
    const int bottom = r.top() + f.height;
    return {QPoint(r.left(), r.top()), QPoint(right, r.top()), QPoint(right, bottom),
            QPoint(r.left(), bottom)};
}

}  // namespace

void XorLine(QImage& canvas, QPoint a, QPoint b) {
    if (canvas.depth() != 32) return;
    int x = a.x();
    int y = a.y();
    const int dx = std::abs(b.x() - x);
    const int dy = -std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1;
    const int sy = y < b.y() ? 1 : -1;
    // Both tests below may pass in one round, giving a diagonal step. From (0,0) to (4,2) the
    // pixels are (0,0), (1,1), (2,1) and (3,2).
    int err = dx + dy;
    while (x != b.x() || y != b.y()) {
        Invert(canvas, x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void XorFocusRect(QImage& canvas, QRect r) {
    if (canvas.depth() != 32 || r.width() <= 0 || r.height() <= 0) return;
    const int left = r.left();
    const int top = r.top();
    const int right = left + r.width() - 1;
    const int bottom = top + r.height() - 1;
    // Walk the outline once, inverting every other pixel, so no pixel is touched twice.
    int n = 0;
    auto dot = [&](int x, int y) {
        if ((n++ & 1) == 0) Invert(canvas, x, y);
    };
    for (int x = left; x <= right; ++x)
        dot(x, top);
    for (int y = top + 1; y <= bottom; ++y)
        dot(right, y);
    // A rectangle one pixel high or wide has no opposite side; walking back over the same pixels
    // would undo some of them.
    if (bottom > top)
        for (int x = right - 1; x >= left; --x)
            dot(x, bottom);
    if (right > left)
        for (int y = bottom - 1; y > top; --y)
            dot(left, y);
}

void DrawExplodeFrame(QImage& canvas, const ExplodeFrames& frames, int i) {
    if (i < 1 || i >= frames.count) return;
    const ExplodeFrame& previous = frames.frame[static_cast<std::size_t>(i - 1)];
    const ExplodeFrame& current = frames.frame[static_cast<std::size_t>(i)];
    if (i - 1 > 0) XorFocusRect(canvas, previous.Rect());
    const auto from = Corners(previous);
    const auto to = Corners(current);
    for (std::size_t c = 0; c < 4; ++c)
        XorLine(canvas, from[c], to[c]);
    XorFocusRect(canvas, current.Rect());
}

void TitleScroll::Start(int textWidthPx, int boxWidth, int screenWidth, int durationMs,
                        std::uint32_t nowMs) {
    textWidth = textWidthPx;
    duration = durationMs;
    margin = durationMs == -1 ? boxWidth : boxWidth / 16;
    // A short title gets a wider margin so that it still drifts. With box and screen 800 wide and
    // text 300, the margin is 10 + 250 = 260 and the range 300 + 520 - 800 = 20.
    if (textWidth + 2 * margin < boxWidth)
        margin = screenWidth * 10 / 800 + (boxWidth - textWidth) / 2;
    range = textWidth + 2 * margin - boxWidth;
    position = 0;
    startMs = nowMs;
    ticks = 0;
}

int TitleScroll::NextPosition(std::uint32_t nowMs, int titleTicks, int scrollStep) {
    ++ticks;
    long long q;
    if (duration == -1) {
        q = position + scrollStep;
    } else if (titleTicks == -1) {
        // Unsigned subtraction gives the right elapsed time even when the millisecond clock has
        // wrapped past zero.
        const long long elapsed = static_cast<std::uint32_t>(nowMs - startMs);
        q = duration > 0 ? elapsed * range / duration : range;
    } else {
        q = titleTicks > 0 ? static_cast<long long>(range) * ticks / titleTicks : range;
    }
    return static_cast<int>(std::min<long long>(q, range));
}

}  // namespace tourview
