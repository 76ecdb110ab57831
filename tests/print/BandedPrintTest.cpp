// Pictures printed in bands to a PDF and read back: they fill the part of the page of
// their shape, the first band's pad is white, and the job's failures reach the error box.
#include <QPrinter>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "PdfPages.h"
#include "Printing.h"
#include "TestSupport.h"

namespace tourview {
namespace {

struct BandedPrint : ::testing::Test {
    test::TempDir dir;
    test::MessageBoxRecorder boxes;
    QPrinter printer{QPrinter::HighResolution};

    void PrintTo(const std::string& pdf, QPageLayout::Orientation orientation) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageOrientation(orientation);
    }
};

TEST_F(BandedPrint, ThePictureFillsItsShapeOnThePageAfterAWhitePad) {
    const struct {
        QSize source;
        QPageLayout::Orientation orientation;
        int pad;  // white source pixels before the picture, across the bands
    } cases[] = {
        {{770, 300}, QPageLayout::Landscape, 12},  // vertical bands: white columns on the left
        {{300, 770}, QPageLayout::Portrait, 12},   // horizontal bands: white rows at the top
        {{768, 300}, QPageLayout::Landscape, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.width());
        const std::string pdf = dir.File("bands.pdf");
        PrintTo(pdf, c.orientation);
        QImage source(c.source, QImage::Format_RGB888);
        source.fill(QColor(0, 0, 160));
        ASSERT_TRUE(PrintsBitmaps(printer));
        EXPECT_EQ(PrintPicturePage(printer, "Bands", source), 0);
        EXPECT_TRUE(boxes.boxes.empty());

        const std::vector<QImage> pages = test::PdfPages(pdf, 40);
        ASSERT_EQ(pages.size(), 1u);
        const QRect area = test::PaintArea(printer.pageLayout(), 40);
        const QImage page = pages[0].copy(area);
        const QRect blue = test::ColourBox(page, QColor(0, 0, 160), 40);
        ASSERT_FALSE(blue.isEmpty());
        const bool vertical = c.orientation == QPageLayout::Landscape;
        // Across the bands the picture starts after the pad and reaches the paint area's
        // edge; along them it keeps the source's shape and is centred.
        const double across = vertical ? page.width() : page.height();
        const double length = vertical ? c.source.width() : c.source.height();
        EXPECT_NEAR(vertical ? blue.left() : blue.top(), across * c.pad / length, 2.0);
        EXPECT_NEAR(vertical ? blue.right() : blue.bottom(), across - 1, 2.0);
        const double along = vertical ? blue.height() : blue.width();
        EXPECT_NEAR(along, across * (vertical ? c.source.height() : c.source.width()) / length,
                    3.0);
        const int before = vertical ? blue.top() : blue.left();
        const int after =
            vertical ? page.height() - 1 - blue.bottom() : page.width() - 1 - blue.right();
        EXPECT_NEAR(before, after, 2.0);
    }
}

TEST_F(BandedPrint, AJobThatCannotStartShowsItsErrorCode) {
    PrintTo(dir.File("no/such/folder/out.pdf"), QPageLayout::Portrait);
    QImage source(400, 300, QImage::Format_RGB888);
    source.fill(Qt::black);
    const int error = PrintPicturePage(printer, "Nowhere", source);
    EXPECT_NE(error, 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Printing stopped with error code " + std::to_string(error));
    EXPECT_EQ(boxes.boxes[0].caption, "Rondavue Demo Error");
}

TEST_F(BandedPrint, APdfThatCannotBeWrittenIsReportedAndLeavesNothingBehind) {
    const std::string tmp = dir.File("tmp");
    std::filesystem::create_directory(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    QImage source(400, 300, QImage::Format_RGB888);
    source.fill(Qt::black);
    // The device takes no byte: every write fails with "no space left".
    PrintTo("/dev/full", QPageLayout::Portrait);
    const int error = PrintPicturePage(printer, "Full", source);
    EXPECT_EQ(error, ENOSPC);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Printing stopped with error code " + std::to_string(ENOSPC));
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    // The printer still names the file the user chose.
    EXPECT_EQ(printer.outputFileName(), "/dev/full");
    ::unsetenv("TMPDIR");
}

TEST_F(BandedPrint, APdfReplacesTheChosenFileWholeAndKeepsItsMode) {
    const std::string pdf = dir.File("prints/out.pdf");
    std::filesystem::create_directory(dir.File("prints"));
    dir.Write("prints/out.pdf", "an older print");
    ::chmod(pdf.c_str(), 0640);
    QImage source(400, 300, QImage::Format_RGB888);
    source.fill(Qt::blue);
    PrintTo(pdf, QPageLayout::Portrait);
    ASSERT_EQ(PrintPicturePage(printer, "Whole", source), 0);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(test::PdfPages(pdf, 20).size(), 1u);
    // Only the print itself is left in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("prints"))) {
        EXPECT_EQ(entry.path().filename(), "out.pdf");
        ++files;
    }
    EXPECT_EQ(files, 1);
    struct stat st {};
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A link chosen as the destination still points at its file, which gets the print.
    std::filesystem::create_directory(dir.File("elsewhere"));
    dir.Write("elsewhere/real.pdf", "an older print");
    std::filesystem::create_symlink(dir.File("elsewhere/real.pdf"), dir.File("prints/link.pdf"));
    PrintTo(dir.File("prints/link.pdf"), QPageLayout::Portrait);
    ASSERT_EQ(PrintPicturePage(printer, "Linked", source), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("prints/link.pdf")));
    EXPECT_EQ(test::PdfPages(dir.File("elsewhere/real.pdf"), 20).size(), 1u);
}

}  // namespace
}  // namespace tourview
