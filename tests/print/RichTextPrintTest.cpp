// Printing a rich text: paragraphs gathered back from a control's wrapped display lines,
// word wrap, and the help window's guide printed through the session's printer to a PDF
// that poppler reads back (lines with their places on the page).
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "InfoBoxes.h"
#include "Printing.h"
#include "Registry.h"
#include "RichTextPrint.h"
#include "Startup.h"
#include "TestShell.h"
#include "TestSupport.h"
#include "TwHelp.h"

namespace tourview {
namespace {

// ---- Phase 1: paragraphs from display lines ----

// Gives `text`'s first occurrence a pixel size and look, centred when asked.
void Format(QTextDocument& doc, const QString& text, int pixels, bool bold, bool italic,
            bool centred) {
    // find returns a cursor with the match selected, and the merges below act on that selection,
    // leaving properties they do not name as they were.
    QTextCursor cursor = doc.find(text);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(cursor.isNull()) << text.toStdString();
    QTextCharFormat format;
    format.setProperty(QTextFormat::FontPixelSize, pixels);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    cursor.mergeCharFormat(format);
    // Alignment belongs to the block, so the whole paragraph is centred and not just the selected
    // words.
    if (centred) {
        QTextBlockFormat block;
        block.setAlignment(Qt::AlignHCenter);
        cursor.mergeBlockFormat(block);
    }
}

TEST(RichTextParagraphs, AreJoinedFromWrappedDisplayLinesWithTheLookOfTheirMiddle) {
    const QString wrapped =
        "This paragraph is long enough to wrap over several display lines of a narrow control "
        "and must come back as one paragraph with single spaces.";
    QTextEdit edit;
    QFont font("Arial");
    font.setPixelSize(13);
    edit.setFont(font);
    edit.setLineWrapMode(QTextEdit::WidgetWidth);
    edit.resize(220, 400);
    // Each empty line here becomes a block of its own. The two list items have no blank line
    // between them and must still come out apart, while "still the second" has to join the item
    // above it.
    edit.setPlainText("Guide Title Here\nfrom The Makers\n\n" + wrapped +
                      "\n\n* first item\n* second item\nstill the second\n\n\n   Heading\n\nBody.");
    QTextDocument& doc = *edit.document();
    Format(doc, "Guide Title Here", 30, true, false, true);
    Format(doc, "from The Makers", 20, true, true, true);
    Format(doc, "   Heading", 18, true, false, false);
    // Showing the control settles the width of its viewport, and with it the places where the text
    // wraps.
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // The long paragraph really is several display lines.
    ASSERT_GT(DisplayLines(edit).size(), static_cast<std::size_t>(doc.blockCount() + 1));

    // blankLines counts the empty lines ahead of a paragraph: two before the heading, none between
    // the list items. The point sizes are seven tenths of the pixel sizes, cut to whole points:
    // the heading's 18 pixels give 12.6 and so 12.
    struct Expected {
        QString text;
        int blankLines, pointSize;
        bool centred, bold, italic;
    } expected[] = {
        // 30 and 20 pixels print at 21 and 14 points, the 13-pixel body at 9.
        {"Guide Title Here", 0, 21, true, true, false},
        {"from The Makers", 0, 14, true, true, true},
        {wrapped, 1, 9, false, false, false},
        {"* first item", 1, 9, false, false, false},
        {"* second item still the second", 0, 9, false, false, false},
        {"   Heading", 2, 12, false, true, false},
        {"Body.", 1, 9, false, false, false},
    };
    const std::vector<RichParagraph> paragraphs = ParagraphsOfControl(edit, 25);
    // Has to stop the test on a mismatch, since the loop uses the same index for `expected`.
    ASSERT_EQ(paragraphs.size(), std::size(expected));
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        SCOPED_TRACE(i);
        const RichParagraph& p = paragraphs[i];
        const Expected& e = expected[i];
        EXPECT_EQ(p.text.toStdString(), e.text.toStdString());
        EXPECT_EQ(p.blankLines, e.blankLines);
        EXPECT_EQ(p.pointSize, e.pointSize);
        EXPECT_EQ(p.centred, e.centred);
        EXPECT_EQ(p.bold, e.bold);
        EXPECT_EQ(p.italic, e.italic);
    }

    // The limit is what keeps the title and the line under it apart.
    EXPECT_EQ(ParagraphsOfControl(edit, 100).front().text.toStdString(),
              "Guide Title Here from The Makers");
}

// ---- Word wrap and measuring ----

// Ten units a character.
int FixedWidth(const QString& s) {
    return 10 * static_cast<int>(s.size());
}

// At ten units a character, width 100 holds ten characters. "one two three" needs 130, so the line
// ends after "one two"; "three four" needs exactly 100 and fits. Spaces at a cut are dropped,
// while those that open the paragraph stay and count towards the width. An overlong word first
// moves to a line of its own and is cut there: "ab cdefgh" at 50 gives "ab", "cdefg", "h", not "ab
// cd".
TEST(RichTextWrap, CutsAtSpacesAndCutsOverlongWords) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits", 100, {"fits"}},
        {"one two three four five", 100, {"one two", "three four", "five"}},
        {"   Heading with spaces", 100, {"   Heading", "with", "spaces"}},
        {"abcdefghijklmnopqrstuvwxy z", 100, {"abcdefghij", "klmnopqrst", "uvwxy z"}},
        {"ab cdefgh", 50, {"ab", "cdefg", "h"}},
        // Narrower than a character: one character a line, and it ends.
        {"ab c", 0, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines;
        for (const QString& line : WrapParagraph(c.text, c.width, FixedWidth))
            lines.push_back(line.toStdString());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(RichTextWrap, MeasuresALongTextInPiecesWhereTheWidthComesBackNegative) {
    // A platform whose widths overflow beyond 50 characters.
    const auto advance = [](const QString& s) { return s.size() > 50 ? -1 : 7 * int(s.size()); };
    // Asked for all 130 characters at once, `advance` answers -1, so the sum has to come from
    // pieces of at most 50. With 7 units for each character the total is 910 wherever the cuts
    // fall.
    EXPECT_EQ(MeasureText(advance, QString(130, u'x')), 7 * 130);
    // The longest text that this `advance` still measures in one call.
    EXPECT_EQ(MeasureText(advance, QString(50, u'x')), 7 * 50);
    // A platform that never gives a width still ends.
    EXPECT_EQ(MeasureText([](const QString&) { return -1; }, QString(120, u'x')), 0);
}

// ---- The help window's guide on paper ----

struct PdfLine {
    // Counted from 0 in the order of the file.
    int page = 0;
    // In points from the top left corner of the page, with y growing downwards, as pdftotext
    // reports them.
    double top = 0, bottom = 0, left = 0, right = 0;
    QString text;  // its words with single spaces
};

struct PdfText {
    std::vector<PdfLine> lines;
    // Overwritten at each page, so the last page's size remains; the pages of one guide share one
    // paper.
    double pageWidth = 0, pageHeight = 0;
};

// The PDF's lines as poppler finds them, in reading order.
PdfText ReadPdf(const QString& pdf) {
    QProcess run;
    run.start("pdftotext", {"-bbox-layout", pdf, "-"});
    // These are EXPECTs because ASSERT can only be used in a function returning void.
    EXPECT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    PdfText result;
    QXmlStreamReader xml(run.readAllStandardOutput());
    // The first page element raises this to 0.
    int page = -1;
    // Relies on the nesting of the output: a page holds lines and a line holds its words, so a
    // word belongs to the line added last.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto attrs = xml.attributes();
        if (xml.name() == u"page") {
            ++page;
            result.pageWidth = attrs.value("width").toDouble();
            result.pageHeight = attrs.value("height").toDouble();
        } else if (xml.name() == u"line") {
            result.lines.push_back({page,
                                    attrs.value("yMin").toDouble(),
                                    attrs.value("yMax").toDouble(),
                                    attrs.value("xMin").toDouble(),
                                    attrs.value("xMax").toDouble(),
                                    {}});
        } else if (xml.name() == u"word" && !result.lines.empty()) {
            QString& text = result.lines.back().text;
            // Joining with single spaces makes the text independent of how wide the gaps were
            // printed.
            if (!text.isEmpty()) text += u' ';
            text += xml.readElementText();
        }
    }
    // atEnd is also true after a parse error, so without this check broken output would pass for a
    // short document.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return result;
}

// Splits at any run of white space, so line breaks and indents do not affect a comparison of two
// texts.
QStringList Words(const QString& text) {
    return text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

// Compared with whole printed lines, so each heading has to fit on one line of the narrowest paper
// tried, and no body line may consist of the same words.
const char* const kHeadings[] = {"Introduction",    "Help Hints", "Adjusting Your Computer",
                                 "Getting Started", "Printing",   "Adjusting Panorama Display"};

// Prints through the help window's own button, with the print dialog replaced by a function that
// points the session's printer at a PDF. Member order matters: the registry takes its paths from
// `dir`, so `dir` comes first.
struct HelpPrint : ::testing::Test {
    test::TempDir dir;
    test::FakeSystemFacts facts;
    test::MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<TTwHelpWin> help;

    // What the stand-in print dialog does.
    QString pdf;
    // These settings are read when the dialog runs, not when it is installed, so a test can change
    // them between two clicks.
    QPageSize pageSize{QPageSize::A5};
    int dialogCopies = 1;
    bool confirm = true;
    int dialogRuns = 0;

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::setenv("HOME", dir.Path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("TOURVIEW_MESSAGE_BOXES");
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"), dir.File("data"));
        shell->RunStartupChecks();
        // A fatal failure here skips the test body, but TearDown still runs and must cope with a
        // help window that was never made.
        ASSERT_FALSE(shell->Quitting);

        pdf = QString::fromStdString(dir.File("guide.pdf"));
        // Sets up the printer before it answers, so even a cancelled dialog leaves the PDF path
        // and page settings on it.
        SharedPrintBoxes().runPrintDialog = [this](QPrinter& printer) {
            ++dialogRuns;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(pageSize);
            printer.setPageOrientation(QPageLayout::Portrait);
            printer.setCopyCount(dialogCopies);
            return confirm;
        };
        help = std::make_unique<TTwHelpWin>(QPoint(0, 0));
        help->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help.get()));
    }
    // Undoes SetUp backwards. The dialog function goes first because it captures this fixture; the
    // shell is uninstalled before it is destroyed, so that no destroyed shell stays installed.
    void TearDown() override {
        SharedPrintBoxes().runPrintDialog = nullptr;
        help.reset();
        InstallShell(nullptr);
        shell.reset();
    }

    void ClickPrint(Qt::MouseButton button = Qt::LeftButton) {
        // Callers look at the PDF as soon as this returns, so the whole print has to happen within
        // these two events.
        QTest::mousePress(help->PrintBtn, button);
        QTest::mouseRelease(help->PrintBtn, button);
    }
};

TEST_F(HelpPrint, PrintsTheWholeGuideWithItsTitleLinesCentredAndHeadingsKeptOffThePageFoot) {
    // Declared outside the loop because one paper on which a heading moves is enough.
    bool headingMovedOn = false;
    // On B6 a heading has to move on to the next page.
    for (QPageSize::PageSizeId paper : {QPageSize::A4, QPageSize::A5, QPageSize::B6}) {
        SCOPED_TRACE(QPageSize::name(paper).toStdString());
        pageSize = QPageSize(paper);
        // Without this a print that failed would leave the previous paper's PDF to be checked
        // again.
        QFile::remove(pdf);
        ClickPrint();
        const PdfText printed = ReadPdf(pdf);
        // The checks below index the first three lines.
        ASSERT_GE(printed.lines.size(), 3u);

        // Every word of the guide, in order: nothing lost or doubled at the cuts.
        QStringList words;
        for (const PdfLine& line : printed.lines)
            words += Words(line.text);
        EXPECT_EQ(words, Words(TextForPlaceCount(InfoText("help.txt"), 1)));

        // The title and the line under it: two lines, centred on the page.
        const PdfLine& title = printed.lines[0];
        const PdfLine& byLine = printed.lines[1];
        EXPECT_EQ(title.text.toStdString(), "Using Rondavue™ Panoramas");
        EXPECT_EQ(byLine.text.toStdString(), "from Tarnwick Software");
        EXPECT_GT(byLine.top, title.bottom - 1);
        for (const PdfLine* line : {&title, &byLine})
            EXPECT_NEAR((line->left + line->right) / 2, printed.pageWidth / 2, 3)
                << line->text.toStdString();

        // Body lines start 12 mm from the paper's left edge.
        EXPECT_NEAR(printed.lines[2].left, 12 * 72 / 25.4, 1);

        // A heading starts at least four of its lines above the limit of the page's text.
        QPrinter& printer = SharedPrintBoxes().Printer();
        // The frame's limit is in printer dots below the top of the printable area. 72 /
        // resolution turns dots into points, and adding the area's top makes it a distance from
        // the paper's edge, as in the PDF's lines. At 1200 dots per inch, 600 dots are 36 points.
        const double limit = printer.pageRect(QPrinter::Point).top() +
                             TextFrameOf(printer, 12, 12, 10).limit * 72.0 / printer.resolution();
        const double bodyLine = printed.lines[2].bottom - printed.lines[2].top;
        int headingsFound = 0;
        // Starts at the second line because each heading is compared with the line before it.
        for (std::size_t i = 1; i < printed.lines.size(); ++i) {
            const PdfLine& line = printed.lines[i];
            EXPECT_LT(line.bottom, limit + 1) << line.text.toStdString();
            if (std::find(std::begin(kHeadings), std::end(kHeadings), line.text.toStdString()) ==
                std::end(kHeadings))
                continue;
            ++headingsFound;
            SCOPED_TRACE(line.text.toStdString());
            // With a limit of 400 and a heading 15 points high, the heading has to start above
            // 340.5.
            EXPECT_LT(line.top + 4 * (line.bottom - line.top), limit + 0.5);
            // A heading that opens a page after a page ended short: the rule at work.
            const PdfLine& before = printed.lines[i - 1];
            // Room for two more body lines shows that the page was not simply full. With body
            // lines of 10 points and a limit of 400, a page ending at 370 counts and one ending at
            // 385 does not.
            if (before.page != line.page && before.bottom + 2 * bodyLine < limit)
                headingMovedOn = true;
        }
        // Guards the loop itself: a heading that was wrapped or lost would otherwise just skip its
        // checks.
        EXPECT_EQ(headingsFound, static_cast<int>(std::size(kHeadings)));
    }
    // Without this the test could pass on papers where each heading happened to fit, and the rule
    // would go unproved.
    EXPECT_TRUE(headingMovedOn) << "no heading had to move to a new page on these papers";
    EXPECT_TRUE(boxes.boxes.empty()) << ::testing::PrintToString(boxes.Lines());
}

TEST_F(HelpPrint, PrintsAtLeastOneCopy) {
    struct Case {
        // The 0 must be raised to 1, and the 3 shows that the count is not simply forced to 1.
        int dialogCopies, copies;
    } cases[] = {{0, 1}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialogCopies);
        QFile::remove(pdf);
        dialogCopies = c.dialogCopies;
        ClickPrint();
        EXPECT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(SharedPrintBoxes().Printer().copyCount(), c.copies);
        // The job's name has no trademark sign, unlike the title line printed on the page.
        EXPECT_EQ(SharedPrintBoxes().Printer().docName().toStdString(),
                  "Help: Using Rondavue Panoramas");
    }
    EXPECT_TRUE(boxes.boxes.empty()) << ::testing::PrintToString(boxes.Lines());
}

TEST_F(HelpPrint, ACancelledDialogOrTheRightButtonPrintsNothing) {
    confirm = false;
    ClickPrint();
    EXPECT_EQ(dialogRuns, 1);
    ClickPrint(Qt::RightButton);
    // The count staying at 1 shows that the right button does not even open the dialog. The
    // missing PDF could not tell, since the dialog would have been cancelled anyway.
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(HelpPrint, APrinterThatCannotStartTheJobGivesTheErrorBox) {
    pdf = QString::fromStdString(dir.File("no-such-folder/guide.pdf"));
    ClickPrint();
    ASSERT_EQ(boxes.Lines().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the beginning of the line
    // and leaves the error code open.
    EXPECT_EQ(boxes.Lines()[0].rfind("Rondavue Demo Error: Printing stopped with error code ", 0),
              0u)
        << boxes.Lines()[0];
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(HelpPrint, AGuideThatCannotBeWrittenGivesTheErrorBox) {
    // Opening this device succeeds and writing to it fails with ENOSPC, so here the exact code can
    // be expected.
    pdf = "/dev/full";  // takes no byte
    ClickPrint();
    ASSERT_EQ(boxes.Lines().size(), 1u);
    EXPECT_EQ(boxes.Lines()[0],
              "Rondavue Demo Error: Printing stopped with error code " + std::to_string(ENOSPC));
}

}  // namespace
}  // namespace tourview
