/*
 * Prints a text control's content as re-flowed paragraphs. PrintRichText first has
 * ParagraphsOfControl rebuild paragraphs from the displayed lines, then has TextFrameOf turn
 * millimetre margins into printer pixels, and after that starts the PrintJob. WrapParagraph wraps
 * each paragraph anew with the printer's own font metrics, through a MeasureText that copes with
 * texts too long for one measurement. A paragraph has one look, taken from a single character, so
 * mixed formatting within it is not carried over.
 */
#include "RichTextPrint.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Printing.h"

namespace tourview {

namespace {

// Without trailing spaces, line ends and other control characters.
QString TrimmedEnd(const QString& line) {
    qsizetype n = line.size();
    while (n > 0 && line[n - 1].unicode() < u'!')
        --n;
    return line.left(n);
}

// The look of the character at `position`, as the print takes it.
void TakeLook(const QTextEdit& control, int position, RichParagraph& paragraph) {
    const QTextDocument* doc = control.document();
    // characterCount includes the closing paragraph separator, so the last real character is at
    // count - 2; the max covers an empty document.
    const int last = std::max(0, doc->characterCount() - 2);
    position = std::clamp(position, 0, last);
    QTextCursor cursor(const_cast<QTextDocument*>(doc));
    cursor.setPosition(position);
    // charFormat describes the character before the cursor, so the cursor has to move one past the
    // wanted position.
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    const QFont font = cursor.charFormat().font().resolve(doc->defaultFont());
    const int pixels = font.pixelSize() > 0
                           ? font.pixelSize()
                           : qRound(font.pointSizeF() * control.logicalDpiY() / 72.0);
    paragraph.centred =
        (doc->findBlock(position).blockFormat().alignment() & Qt::AlignHCenter) != 0;
    // The size is cut to whole points: 16 pixels give 11.
    paragraph.pointSize = std::max(1, std::abs(pixels) * 72 / 100);
    paragraph.bold = font.bold();
    paragraph.italic = font.italic();
}

}  // namespace

std::vector<RichParagraph> ParagraphsOfControl(const QTextEdit& control, int firstJoinLimit) {
    const std::vector<DisplayLine> lines = DisplayLines(control);
    // Raw text: its indexes are document positions, as the lines' slices are.
    const QString all = control.document()->toRawText();
    std::vector<RichParagraph> paragraphs;
    qsizetype searchFrom = 0;
    std::size_t i = 0;
    for (;;) {
        int blanks = 0;
        while (i < lines.size() && TrimmedEnd(lines[i].text).isEmpty()) {
            ++blanks;
            ++i;
        }
        if (i == lines.size()) break;

        RichParagraph paragraph;
        paragraph.blankLines = blanks;
        paragraph.text = TrimmedEnd(lines[i].text);
        // The line's text is searched for in the document, with its recorded position as the
        // fallback. The look comes from the middle of this first line, as later lines are not
        // joined yet.
        qsizetype at = all.indexOf(paragraph.text, searchFrom);
        if (at < 0) at = lines[i].position;
        TakeLook(control, static_cast<int>(at + paragraph.text.size() / 2), paragraph);
        ++i;

        // Display lines are joined with one space until a blank line or a "* " item, which undoes
        // the control's wrapping. For the first paragraph a limit of 40 keeps lines of 25 and 20
        // characters apart, since together they make 46.
        for (; i < lines.size(); ++i) {
            const QString next = TrimmedEnd(lines[i].text);
            if (next.isEmpty() || lines[i].text.startsWith(QLatin1String("* "))) break;
            // The title and the line under it stay two paragraphs.
            if (paragraphs.empty() && paragraph.text.size() + 1 + next.size() > firstJoinLimit)
                break;
            paragraph.text += u' ';
            paragraph.text += next;
        }
        searchFrom = at + paragraph.text.size();
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

int MeasureText(const std::function<int(const QString&)>& advance, const QString& text) {
    std::int64_t total = 0;
    QString rest = text;
    while (!rest.isEmpty()) {
        const int width = advance(rest);
        // A negative width cannot be used, so the first 50 characters are measured alone and the
        // rest is tried again: 120 characters become 50 and 70.
        if (width >= 0) {
            total += width;
            break;
        }
        total += std::max(0, advance(rest.left(50)));
        rest = rest.mid(50);
    }
    return static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
}

int MeasureText(const QFontMetrics& metrics, const QString& text) {
    return MeasureText([&metrics](const QString& s) { return metrics.horizontalAdvance(s); }, text);
}

std::vector<QString> WrapParagraph(const QString& text, int width,
                                   const std::function<int(const QString&)>& measure) {
    std::vector<QString> lines;
    // A width of at least 1 keeps restWidth above zero in the division below.
    width = std::max(width, 1);
    const qsizetype n = text.size();
    auto widthOf = [&](qsizetype from, qsizetype to) { return measure(text.mid(from, to - from)); };
    // Cut points are spaces after the line's first character, so every line holds something.
    auto spaceAfter = [&](qsizetype from) {
        const qsizetype at = text.indexOf(u' ', from);
        return at < 0 ? n : at;
    };
    auto spaceBefore = [&](qsizetype start, qsizetype from) {
        qsizetype at = from;
        while (at > start && text[at] != u' ')
            --at;
        return at;  // `start` when there is none
    };

    qsizetype start = 0;
    while (start < n) {
        const int restWidth = widthOf(start, n);
        if (restWidth <= width) {
            lines.push_back(text.mid(start));
            break;
        }
        // Estimate where the line ends, then back to a space.
        const std::int64_t estimate =
            start + static_cast<std::int64_t>(n - start) * width / restWidth;
        // The estimate assumes even character widths: 200 characters measuring 2000 against a
        // width of 500 put the cut 50 characters in. The clamp keeps the index inside the text.
        const qsizetype from = std::min<qsizetype>(std::max<qsizetype>(estimate, start + 1), n - 1);
        qsizetype cut = spaceBefore(start, from);
        // No space up to the estimate, so the line starts with a long word and is cut at that
        // word's end for now.
        if (cut == start) cut = spaceAfter(start + 1);
        // Whole words on while the line is narrower, off while it is wider.
        while (cut < n && widthOf(start, cut) < width) {
            const qsizetype next = spaceAfter(cut + 1);
            if (widthOf(start, next) > width) break;
            cut = next;
        }
        while (widthOf(start, cut) > width) {
            const qsizetype back = spaceBefore(start, cut - 1);
            if (back == start) break;
            cut = back;
        }
        // A single word wider than the line: as many of its characters as fit, at least one.
        if (widthOf(start, cut) > width) {
            // Starting at one character guarantees progress, even when that character is wider
            // than the line.
            qsizetype fit = start + 1;
            while (fit < cut && widthOf(start, fit + 1) <= width)
                ++fit;
            cut = fit;
        }
        lines.push_back(text.mid(start, cut - start));
        // The space at the cut is dropped, but in a split word the next line starts on the cut
        // character itself.
        start = cut < n && text[cut] == u' ' ? cut + 1 : cut;
    }
    return lines;
}

TextFrame TextFrameOf(QPrinter& printer, int sideMarginMm, int topMarginMm, int bottomMarginMm) {
    const int pw = printer.width();
    const int ph = printer.height();
    // The printable area in millimetres and in pixels gives the printer's scale.
    const QRectF printableMm = printer.pageRect(QPrinter::Millimeter);
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const int offsetX = qRound(printable.left());
    const int offsetY = qRound(printable.top());
    const int unprintableRight = std::max(0, qRound(paper.width()) - offsetX - pw);
    const int unprintableBottom = std::max(0, qRound(paper.height()) - offsetY - ph);
    auto across = [&](int mm) {
        // A page rectangle without extent gives margin 0 instead of a division by zero.
        return printableMm.width() > 0 ? qRound(mm * pw / printableMm.width()) : 0;
    };
    auto down = [&](int mm) {
        return printableMm.height() > 0 ? qRound(mm * ph / printableMm.height()) : 0;
    };

    TextFrame frame;
    // Pixel coordinates start at the printable area, so the strip the printer cannot reach counts
    // towards the margin: a 200-pixel margin over a 50-pixel strip leaves 150 to add.
    frame.leftMargin = std::max(0, across(sideMarginMm) - offsetX);
    const int rightMargin = std::max(0, across(sideMarginMm) - unprintableRight);
    frame.textWidth = pw - frame.leftMargin - rightMargin;
    frame.topMargin = std::max(0, down(topMarginMm) - offsetY);
    const int bottomMargin = std::max(0, down(bottomMarginMm) - unprintableBottom);
    frame.limit = ph - frame.topMargin - bottomMargin;
    return frame;
}

int PrintRichText(const QTextEdit& control, const QString& title, int firstJoinLimit, int copies,
                  int sideMarginMm, int topMarginMm, int bottomMarginMm, QPrinter& printer) {
    const std::vector<RichParagraph> paragraphs = ParagraphsOfControl(control, firstJoinLimit);
    const TextFrame frame = TextFrameOf(printer, sideMarginMm, topMarginMm, bottomMarginMm);

    PrintJob job(printer, title, copies);
    QPainter& painter = job.Painter();
    int y = frame.topMargin;
    // Nothing printed on this page yet: a page is never left empty to make room.
    bool pageEmpty = true;
    auto newPage = [&] {
        // This also covers a line taller than the frame: it is printed on the empty page anyway.
        if (pageEmpty) return;
        // A failure is not handled here; it sets the job's error, and the Running checks below
        // stop the printing.
        job.NewPage();
        y = frame.topMargin;
        pageEmpty = true;
    };

    for (const RichParagraph& paragraph : paragraphs) {
        if (!job.Running()) break;
        QFont font(control.font().family());
        font.setPointSize(paragraph.pointSize);
        font.setBold(paragraph.bold);
        font.setItalic(paragraph.italic);
        // Set on the painter before the metrics are read, so heights and widths are those of the
        // printing device.
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetrics metrics = painter.fontMetrics();
        const int lineHeight = metrics.height();

        // A heading is never printed within four lines of the page's foot; blank lines go
        // at a page's top.
        const int keep = paragraph.bold ? 4 * lineHeight : 0;
        // With a line height of 100, a heading after two blank lines at y 1000 needs 1200 + 400 to
        // stay below the limit; otherwise it opens a new page.
        const int below = y + paragraph.blankLines * lineHeight;
        if (below + keep >= frame.limit)
            newPage();
        else
            y = below;

        const auto measure = [&metrics](const QString& s) { return MeasureText(metrics, s); };
        for (const QString& line : WrapParagraph(paragraph.text, frame.textWidth, measure)) {
            if (y + lineHeight >= frame.limit) newPage();
            if (!job.Running()) break;
            const int x =
                frame.leftMargin +
                (paragraph.centred ? std::max(0, frame.textWidth - measure(line)) / 2 : 0);
            // drawText takes the baseline, while y is the line's top, hence the ascent.
            painter.drawText(x, y + metrics.ascent(), line);
            pageEmpty = false;
            y += lineHeight;
        }
    }

    const int error = job.End();
    if (error != 0) ShowPrintErrorBox(error);
    return error;
}

}  // namespace tourview
