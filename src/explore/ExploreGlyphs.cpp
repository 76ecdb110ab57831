/*
 * Paints each picture at the size asked for into a fresh transparent pixmap, so it can lie on any
 * background. Coordinates are mostly fractions of the size, while some pen widths and the font
 * have lower limits so that small glyphs keep their strokes. The curled arrows share one routine
 * and differ in box, stroke width and direction. Nothing is cached: a call paints anew.
 */
#include "ExploreGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace tourview::glyphs {

namespace {

QPixmap Blank(int w, int h) {
    QPixmap pixmap(w, h);
    // A new QPixmap holds undefined pixels, so it must be filled before anything is painted on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// An arc of most of a circle with an arrow head at its end.
void DrawCurl(QPainter& p, QRectF box, QColor colour, qreal width, bool clockwise) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Clockwise
    // runs from 120 to -160 degrees, the other way from 60 to 340: mirror images, each with a gap
    // of 80 degrees.
    const int start = clockwise ? 120 * 16 : 60 * 16;
    const int span = clockwise ? -280 * 16 : 280 * 16;
    p.drawArc(box, start, span);
    // Arrow head at the arc's end.
    const qreal endAngle = (start + span) / 16.0 * M_PI / 180.0;
    // The sine is subtracted because pixel rows count downwards: at -160 degrees the end lies left
    // of and below the centre.
    const QPointF c = box.center();
    const QPointF end(c.x() + box.width() / 2 * std::cos(endAngle),
                      c.y() - box.height() / 2 * std::sin(endAngle));
    // A quarter turn from the radius gives the direction of travel; at -160 degrees clockwise that
    // is -250, which points up and slightly left.
    const qreal tangent = endAngle + (clockwise ? -M_PI / 2 : M_PI / 2);
    const QPointF dir(std::cos(tangent), -std::sin(tangent));
    const QPointF normal(-dir.y(), dir.x());
    // For a stroke of 2 the tip lies 4.4 beyond the arc's end and the base reaches 3.52 to either
    // side.
    const qreal head = width * 2.2;
    QPolygonF tri;
    tri << end + dir * head << end + normal * head * 0.8 << end - normal * head * 0.8;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(tri);
}

}  // namespace

QPixmap Play(int size) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 128, 0));
    p.setPen(QPen(Qt::black, 1));
    QPolygonF tri;
    tri << QPointF(size * 0.25, size * 0.15) << QPointF(size * 0.85, size * 0.5)
        << QPointF(size * 0.25, size * 0.85);
    p.drawPolygon(tri);
    return pixmap;
}

QPixmap Stop(int size) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 0, 0));
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(QRectF(size * 0.22, size * 0.22, size * 0.56, size * 0.56));
    return pixmap;
}

QPixmap CurledArrow(int size, QColor colour) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = std::max<qreal>(1.5, size / 7.0);
    // The inset of 1.2 strokes leaves room for the half of the pen that falls outside the arc.
    DrawCurl(p, QRectF(w * 1.2, w * 1.2, size - 2.4 * w, size - 2.4 * w), colour, w, true);
    return pixmap;
}

QPixmap SpinArrow(int size, QColor colour) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = std::max<qreal>(2, size / 8.0);
    // A flat ellipse: the panorama turning round the viewer.
    DrawCurl(p, QRectF(w, size * 0.3, size - 2 * w, size * 0.45), colour, w, false);
    return pixmap;
}

QPixmap HintBubble(int size, bool on) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(on ? QColor(255, 255, 225) : QColor(200, 200, 200));
    p.setPen(QPen(Qt::black, 1));
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1, 1, size - 2, size * 0.7), 3, 3);
    QPolygonF tail;
    tail << QPointF(size * 0.25, size * 0.7) << QPointF(size * 0.2, size - 1)
         << QPointF(size * 0.45, size * 0.7);
    bubble.addPolygon(tail);
    // The tail's top edge lies one pixel inside the rounded box; simplified() merges the two
    // outlines so that no line is drawn across the joint.
    p.drawPath(bubble.simplified());
    QFont f("Arial");
    f.setPixelSize(std::max(6, size * 6 / 10));
    f.setBold(true);
    p.setFont(f);
    p.setPen(on ? QColor(0, 0, 160) : QColor(110, 110, 110));
    // The text box stops near the bubble's lower edge, so the mark is centred in the bubble and
    // not over the tail.
    p.drawText(QRectF(0, 0, size, size * 0.72), Qt::AlignCenter, "?");
    if (!on) {
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(QPointF(2, size - 2), QPointF(size - 2, 2));
    }
    return pixmap;
}

QPixmap MapGlyph(int size) {
    // Keeps the proportion 27 to 21, so the pixmap is lower than it is wide: size 54 gives h 42.
    const int h = size * 21 / 27;
    QPixmap pixmap = Blank(size, h);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0.5, 0.5, size - 1, h - 1), QColor(150, 200, 235));
    // A small island with a red place mark.
    QPolygonF land;
    land << QPointF(size * 0.35, h * 0.1) << QPointF(size * 0.6, h * 0.15)
         << QPointF(size * 0.55, h * 0.45) << QPointF(size * 0.75, h * 0.8)
         << QPointF(size * 0.3, h * 0.9) << QPointF(size * 0.4, h * 0.55)
         << QPointF(size * 0.25, h * 0.35);
    p.setBrush(QColor(120, 170, 90));
    p.setPen(QPen(QColor(60, 100, 40), 1));
    p.drawPolygon(land);
    p.setBrush(QColor(255, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size * 0.5, h * 0.62), size * 0.08, size * 0.08);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // Drawn last, over the edges of sea and land; the half-pixel offset centres the one-pixel pen
    // on whole pixels.
    p.drawRect(QRectF(0.5, 0.5, size - 1, h - 1));
    return pixmap;
}

QPixmap NextArrow(int size) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 0, 160));
    p.setPen(Qt::NoPen);
    QPolygonF arrow;
    arrow << QPointF(size * 0.1, size * 0.38) << QPointF(size * 0.5, size * 0.38)
          << QPointF(size * 0.5, size * 0.15) << QPointF(size * 0.92, size * 0.5)
          << QPointF(size * 0.5, size * 0.85) << QPointF(size * 0.5, size * 0.62)
          << QPointF(size * 0.1, size * 0.62);
    p.drawPolygon(arrow);
    return pixmap;
}

QPixmap CoastArrow(int size, bool clockwise) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = std::max<qreal>(2, size / 9.0);
    DrawCurl(p, QRectF(w * 1.5, w * 1.5, size - 3 * w, size - 3 * w), QColor(0, 0, 160), w,
             clockwise);
    return pixmap;
}

QPixmap FullScreen(int size) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 2));
    const int m = size / 6;
    const int l = size / 3;
    // Each entry is a corner and the directions leading inwards from it. At size 24 the second
    // starts at (20, 4) and runs left to 12 and down to 12.
    for (auto [x, y, dx, dy] :
         {std::array{m, m, 1, 1}, std::array{size - m, m, -1, 1}, std::array{m, size - m, 1, -1},
          std::array{size - m, size - m, -1, -1}}) {
        p.drawLine(x, y, x + dx * l, y);
        p.drawLine(x, y, x, y + dy * l);
    }
    return pixmap;
}

QPixmap Zoom(int size, bool in) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    const qreal r = size * 0.3;
    const QPointF c(size * 0.42, size * 0.42);
    p.drawEllipse(c, r, r);
    // 0.7 of the radius on both axes is about 0.99 of it along the diagonal, so the handle starts
    // on the rim.
    p.drawLine(QPointF(c.x() + r * 0.7, c.y() + r * 0.7), QPointF(size - 2, size - 2));
    p.drawLine(QPointF(c.x() - r * 0.55, c.y()), QPointF(c.x() + r * 0.55, c.y()));
    if (in) p.drawLine(QPointF(c.x(), c.y() - r * 0.55), QPointF(c.x(), c.y() + r * 0.55));
    return pixmap;
}

QPixmap Arrow(int size, int dx, int dy) {
    QPixmap pixmap = Blank(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QPointF c(size / 2.0, size / 2.0);
    const qreal r = size * 0.38;
    // With size 100 and (1, 0) the tip is (88, 50) and the base corners are (27.2, 88) and (27.2,
    // 12). (0, -1) points up, as y grows downwards.
    const QPointF tip = c + QPointF(dx, dy) * r;
    const QPointF side(-dy * r, dx * r);
    const QPointF base = c - QPointF(dx, dy) * r * 0.6;
    QPolygonF tri;
    tri << tip << base + side << base - side;
    p.drawPolygon(tri);
    return pixmap;
}

}  // namespace tourview::glyphs
