/*
 * Paints a logo scaled to the given rectangle: grey ground, a band with sky and hills, then two
 * lines of text. Positions are fractions of the rectangle, and the caller's painter state is saved
 * first and restored at the end.
 */
#include "Logo.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>

namespace tourview {

void DrawLogo(QPainter& p, const QRectF& r) {
    const QColor darkBlue(0, 40, 64);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(r, QColor(208, 208, 208));
    const QRectF band(r.left() + r.width() * 0.06, r.top() + r.height() * 0.12, r.width() * 0.88,
                      r.height() * 0.46);
    QLinearGradient sky(band.topLeft(), band.bottomLeft());
    sky.setColorAt(0.0, QColor(70, 120, 190));
    sky.setColorAt(0.7, QColor(170, 200, 230));
    sky.setColorAt(1.0, QColor(225, 215, 180));
    p.fillRect(band, sky);
    QPainterPath hills;
    hills.moveTo(band.left(), band.bottom());
    // Seventeen points make a jagged skyline without random numbers: (i * 7) % 5 cycles through 0,
    // 2, 4, 1, 3, so heights run from 0.18 to 0.32 of the band. For i = 1 the height is 0.25.
    for (int i = 0; i <= 16; ++i) {
        const double x = band.left() + band.width() * i / 16.0;
        const double y = band.bottom() - band.height() * (0.18 + 0.14 * ((i * 7) % 5) / 4.0);
        hills.lineTo(x, y);
    }
    hills.lineTo(band.right(), band.bottom());
    hills.closeSubpath();
    p.fillPath(hills, QColor(60, 110, 60));
    // Outlined last, so the fills cannot cover the frame.
    p.setPen(QPen(darkBlue, 2));
    p.drawRect(band);

    const int h = static_cast<int>(r.height());
    QFont font("Comic Sans MS");
    font.setPixelSize(std::max(12, h / 7));
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(r.left(), band.bottom(), r.width(), r.height() * 0.26), Qt::AlignCenter,
               "Rondavue");
    font.setBold(false);
    font.setPixelSize(std::max(9, h / 14));
    p.setFont(font);
    p.drawText(QRectF(r.left(), r.top() + r.height() * 0.82, r.width(), r.height() * 0.14),
               Qt::AlignCenter, "Tarnwick Software Ltd");
    p.restore();
}

}  // namespace tourview
