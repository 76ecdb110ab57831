// The product's logo as the programs draw it: a panorama band over the product's name and
// the maker's, on light grey.
#pragma once

#include <QPainter>
#include <QRectF>

namespace tourview {

void DrawLogo(QPainter& painter, const QRectF& area);

}  // namespace tourview
