/*
 * Turns a printed PDF into images, text and rectangles that a test can compare. Questions about
 * the file go through Run to a poppler tool, and a failed run comes back as an empty result, so
 * callers check for that first. The colour and box functions then work on the rendered pages, and
 * PaintArea scales the printer's layout to the same dpi so that both use one pixel grid.
 */
#include "PdfPages.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace tourview::test {

namespace {

// False when the program does not start, takes over 60 seconds, crashes or exits with a code other
// than 0. In the last two cases `out` has already been filled.
bool Run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return false;
    if (out != nullptr) *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

std::vector<QImage> PdfPages(const std::string& pdf, int dpi) {
    std::vector<QImage> pages;
    QTemporaryDir dir;
    if (!Run("pdftoppm", {"-r", QString::number(dpi), "-png", QString::fromStdString(pdf),
                          dir.filePath("page")}))
        return pages;
    // Name order is page order, because pdftoppm pads the page numbers to equal width.
    const QStringList files = QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
    // BoxOf reads scan lines as QRgb, which needs the 32-bit format made here.
    for (const QString& file : files)
        pages.push_back(QImage(dir.filePath(file)).convertToFormat(QImage::Format_RGB32));
    return pages;
}

std::string PdfText(const std::string& pdf) {
    QByteArray out;
    if (!Run("pdftotext", {"-layout", QString::fromStdString(pdf), "-"}, &out)) return {};
    return out.toStdString();
}

// Half an inch at 40 dpi becomes 20 pixels; toRect rounds to the nearest whole pixel.
QRect PaintArea(const QPageLayout& layout, int dpi) {
    const QRectF inches = layout.paintRect(QPageLayout::Inch);
    return QRectF(inches.x() * dpi, inches.y() * dpi, inches.width() * dpi, inches.height() * dpi)
        .toRect();
}

std::string PdfTitle(const std::string& pdf) {
    QByteArray out;
    if (!Run("pdfinfo", {QString::fromStdString(pdf)}, &out)) return {};
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("Title:")) return line.mid(6).trimmed().toStdString();
    }
    return {};
}

// Gives an invalid colour when the area lies outside the image, which also keeps the division
// below from meeting zero pixels.
QColor MeanColour(const QImage& image, const QRect& area) {
    const QRect part = area.intersected(image.rect());
    if (part.isEmpty()) return {};
    long long r = 0, g = 0, b = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
        }
    }
    const long long n = static_cast<long long>(part.width()) * part.height();
    return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

namespace {

template <class Pred>
QRect BoxOf(const QImage& page, Pred pred) {
    // The box starts inside out, so the first match sets all four sides; `right` still at -1 means
    // nothing matched.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (!pred(row[x])) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Both corners belong to the rectangle: a single match gives a box of 1 by 1.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

QRect InkBox(const QImage& page) {
    // One channel below 235 is enough, so pure yellow counts as ink although its red and green are
    // full.
    return BoxOf(page, [](QRgb c) { return qRed(c) < 235 || qGreen(c) < 235 || qBlue(c) < 235; });
}

QRect ColourBox(const QImage& page, QColor colour, int tolerance) {
    return BoxOf(page, [&](QRgb c) {
        return std::abs(qRed(c) - colour.red()) <= tolerance &&
               std::abs(qGreen(c) - colour.green()) <= tolerance &&
               std::abs(qBlue(c) - colour.blue()) <= tolerance;
    });
}

}  // namespace tourview::test
