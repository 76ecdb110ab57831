// Printing and copying the explore screen's view, through a print dialog that answers with
// a PDF file, read back page by page.
#include <QApplication>
#include <QClipboard>
#include <QPrinter>

#include "ExploreFixture.h"
#include "PdfPages.h"
#include "Printing.h"

namespace tourview {
namespace {

struct ExplorePrint : test::ExploreFixture {
    std::string pdf;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool confirm = true;

    void SetUp() override {
        ExploreFixture::SetUp();
        pdf = dir.File("print.pdf");
        SharedPrintBoxes().runPrintDialog = [this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            printer.setPageOrientation(orientation);
            return confirm;
        };
    }
    void TearDown() override {
        SharedPrintBoxes().runPrintDialog = nullptr;
        ExploreFixture::TearDown();
    }
    // The screen at the place's first tab, its picture on screen.
    void ShowFirstView(int place) {
        ShowAt(place);
        explore->ShowView(1, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return st.currentView >= 0 && !st.busy; }, 5000));
    }
    // The printed page's paint area, at 40 dots per inch.
    QImage PrintedPage() {
        const std::vector<QImage> pages = test::PdfPages(pdf, 40);
        EXPECT_EQ(pages.size(), 1u);
        if (pages.empty()) return {};
        return pages[0].copy(test::PaintArea(SharedPrintBoxes().Printer().pageLayout(), 40));
    }
    // What the screen shows again after any print.
    void ExpectScreenRestored() {
        EXPECT_TRUE(explore->TitlePanel->isVisible());
        EXPECT_FALSE(explore->IconImage->isVisible());
        EXPECT_TRUE(explore->PicTabPanel->isVisible());
        EXPECT_TRUE(explore->CloseBtn->isVisible());
        EXPECT_EQ(explore->palette().color(QPalette::Window), kDarkBlue);
    }
};

const char kCaption[] =
    "The great Roman baths lie below the abbey church and the pump room, fed by hot springs "
    "that rise at the heart of the city.";

// The first picture's colour in the fixture's data.
const QColor kFirstPicture(37, 91, 128);

TEST_F(ExplorePrint, ALandscapeStillFillsThePageWidthWithItsCaptionBelow) {
    AddPlace("Bath", 1700, 3900, {Picture(kCaption), Picture("The abbey.")});
    for (const auto page : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        SCOPED_TRACE(page);
        orientation = page;
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(ShowFirstView(Place("Bath")));
        explore->PrintImage();
        EXPECT_TRUE(boxes.boxes.empty()) << ::testing::PrintToString(boxes.Lines());
        ExpectScreenRestored();

        const QImage printed = PrintedPage();
        ASSERT_FALSE(printed.isNull());
        // The source is the picture area and the caption under it, down to the icon's foot:
        // 768 x 588 at 800 x 600. It fills the page across or down, centred the other way.
        const double ws = 768, hs = 588;
        const double scale = std::min(printed.width() / ws, printed.height() / hs);
        double left = (printed.width() - ws * scale) / 2, top = (printed.height() - hs * scale) / 2;
        double across = scale, down = scale;
        // The bands (down the page on an upright one) span their pad too: 20 bands of 30 rows
        // for the 588 rows, the first 12 white. Across a landscape page 16 of 48 fit exactly.
        if (page == QPageLayout::Portrait) {
            const BandPlan plan = PlanBands(588);
            ASSERT_EQ(plan.pad, 12);
            down = hs * scale / (plan.size * plan.count);
            top += plan.pad * down;
        }
        const QRect picture = test::ColourBox(printed, kFirstPicture);
        ASSERT_FALSE(picture.isEmpty());
        EXPECT_NEAR(picture.left(), left, 2);
        EXPECT_NEAR(picture.top(), top, 2);
        EXPECT_NEAR(picture.width(), 768 * across, 3);
        EXPECT_NEAR(picture.height(), 512 * down, 3);
        // The caption's text lies below the picture, inside the source's part of the page.
        const QRect ink = test::InkBox(printed);
        EXPECT_GT(ink.bottom(), picture.bottom() + 5);
        EXPECT_LE(ink.bottom(), (printed.height() + hs * scale) / 2 + 2);

        const std::string text = test::PdfText(pdf);
        EXPECT_NE(text.find("Bath, Somerset, England"), std::string::npos) << text;
        EXPECT_NE(text.find("great Roman baths"), std::string::npos) << text;
        EXPECT_NE(text.find("heart of the city."), std::string::npos) << text;
        Close();
    }
}

TEST_F(ExplorePrint, APortraitStillPrintsItsPictureAndTheCaptionBesideIt) {
    AddPlace("Wells", 1700, 3900, {Picture(kCaption, true), Picture("The moat.")});
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ShowFirstView(Place("Wells")));
    ASSERT_TRUE(explore->PortPicture->isVisible());
    explore->PrintImage();
    ExpectScreenRestored();

    const QImage printed = PrintedPage();
    ASSERT_FALSE(printed.isNull());
    const QRect picture = test::ColourBox(printed, kFirstPicture);
    ASSERT_FALSE(picture.isEmpty());
    // The portrait area keeps its shape (400 x 600 on the 800 x 600 screen).
    EXPECT_NEAR(double(picture.width()) / picture.height(), 400.0 / 600.0, 0.03);
    const std::string text = test::PdfText(pdf);
    EXPECT_NE(text.find("Wells"), std::string::npos) << text;
    EXPECT_NE(text.find("great Roman"), std::string::npos) << text;
    // The caption stands right of the picture.
    const QRect ink = test::InkBox(printed);
    EXPECT_GT(ink.right(), picture.right() + 20);
}

TEST_F(ExplorePrint, APanoramaPrintedFromTheScreenHasABlankPictureAreaWithItsText) {
    AddPlace("Dunnet Head", 1700, 3900, {Panorama(kCaption), Picture("The lighthouse.")});
    orientation = QPageLayout::Landscape;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ShowFirstView(Place("Dunnet Head")));
    explore->PrintImage();
    const QImage printed = PrintedPage();
    ASSERT_FALSE(printed.isNull());
    const double ws = 768, hs = 588;
    const double scale = std::min(printed.width() / ws, printed.height() / hs);
    const double pictureBottom = (printed.height() - hs * scale) / 2 + 512 * scale;
    // Nothing drawn over the picture area; the title and text below it.
    const QRect ink = test::InkBox(printed);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.top(), pictureBottom - 2);
    const std::string text = test::PdfText(pdf);
    EXPECT_NE(text.find("Dunnet Head"), std::string::npos) << text;
    EXPECT_NE(text.find("heart of the city."), std::string::npos) << text;
}

TEST_F(ExplorePrint, ACancelledDialogPrintsNothingAndAFailedJobShowsItsCode) {
    AddPlace("Bath", 1700, 3900, {Picture(kCaption), Picture("The abbey.")});
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ShowFirstView(Place("Bath")));

    confirm = false;
    explore->PrintImage();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
    EXPECT_TRUE(boxes.boxes.empty());

    confirm = true;
    pdf = dir.File("missing/folder/print.pdf");
    explore->PrintImage();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Rondavue Demo Error");
    EXPECT_EQ(boxes.boxes[0].text.rfind("Printing stopped with error code ", 0), 0u);
    ExpectScreenRestored();
}

TEST_F(ExplorePrint, CopyCaptionGivesTheTitleALineFeedAndTheBody) {
    AddPlace("Bath", 1700, 3900, {Picture(kCaption), Picture("The abbey.")});
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ShowFirstView(Place("Bath")));
    explore->ECopyCaptionClick();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("Bath, Somerset, England\n") + kCaption);
}

TEST(PanoramaPrintSource, PutsTheScreenStripUnderTheViewScaledAsTheView) {
    QImage view(984, 656, QImage::Format_RGB32);
    view.fill(Qt::blue);
    QImage screen(1024, 768, QImage::Format_RGB32);
    screen.fill(Qt::white);
    const QRect strip(0, 512, 104, 76);  // title panel top to the icon's foot, at 800 x 600
    screen.fill(Qt::white);
    QPainter(&screen).fillRect(strip, Qt::red);
    // A view taller than the screen's picture: the strip grows with it.
    const QImage source = PanoramaPrintSource(view, screen, strip, 512);
    EXPECT_EQ(source.size(), QSize(984, 656 + 656 * 76 / 512));
    EXPECT_EQ(source.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(source.pixelColor(5, 660), QColor(Qt::red));
    EXPECT_EQ(source.pixelColor(656 * 104 / 512 - 3, source.height() - 3), QColor(Qt::red));
    EXPECT_EQ(source.pixelColor(656 * 104 / 512 + 3, 700), QColor(Qt::white));
    EXPECT_TRUE(PanoramaPrintSource(QImage(), screen, strip, 512).isNull());
}

}  // namespace
}  // namespace tourview
