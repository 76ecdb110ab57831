// Reading back what a test printed to PDF: its pages as pictures (pdftoppm) and its text
// (pdftotext), from poppler's tools.
#pragma once

#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QRect>

#include <string>
#include <vector>

namespace tourview::test {

// Every page at `dpi` dots per inch; empty when the file cannot be read.
std::vector<QImage> PdfPages(const std::string& pdf, int dpi);
// The text with its layout kept, pages separated by form feeds.
std::string PdfText(const std::string& pdf);
// Where a printer's paint area lies on a page read back at `dpi`.
QRect PaintArea(const QPageLayout& layout, int dpi);
// The document's title (the print job's name).
std::string PdfTitle(const std::string& pdf);
// The mean colour of a part of a picture.
QColor MeanColour(const QImage& image, const QRect& area);
// The smallest rectangle holding every pixel that is not near white.
QRect InkBox(const QImage& page);
// The smallest rectangle holding every pixel within `tolerance` of `colour` in each channel.
QRect ColourBox(const QImage& page, QColor colour, int tolerance = 24);

}  // namespace tourview::test
