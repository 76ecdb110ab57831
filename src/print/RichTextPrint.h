// Printing a rich text control as it looks on screen: its display lines gathered back into
// paragraphs with their look (centred, size, bold, italic), then each paragraph
// word-wrapped to the printer's page in the control's font. Headings are kept off the
// foot of a page. Picking the printer and the number of copies is the caller's business.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QFontMetrics;
class QPrinter;
class QTextEdit;

namespace tourview {

// One paragraph to print, with the look of its middle character on screen.
struct RichParagraph {
    QString text;
    int blankLines = 0;  // empty display lines before it
    bool centred = false;
    int pointSize = 0;
    bool bold = false;
    bool italic = false;
};

// Phase 1: the control's display lines joined into paragraphs. A paragraph ends at an
// empty line, before a line that starts with "* ", or at the end; the first one also
// before a line that would make it longer than `firstJoinLimit` characters.
std::vector<RichParagraph> ParagraphsOfControl(const QTextEdit& control, int firstJoinLimit);

// Width of `text`. Where the platform reports a negative width for a long text, the text
// is measured in pieces of 50 characters.
int MeasureText(const std::function<int(const QString&)>& advance, const QString& text);
int MeasureText(const QFontMetrics& metrics, const QString& text);

// Cuts `text` into lines no wider than `width`, at spaces where it can (the space at a cut
// is dropped); a word wider than the line is cut between characters.
std::vector<QString> WrapParagraph(const QString& text, int width,
                                   const std::function<int(const QString&)>& measure);

// Where text goes on the printer's page, in device pixels from the printable area's corner.
struct TextFrame {
    int leftMargin = 0;
    int textWidth = 0;
    int topMargin = 0;
    int limit = 0;  // text stays above this
};

// The margins in millimetres, less what the printer cannot print anyway.
TextFrame TextFrameOf(QPrinter& printer, int sideMarginMm, int topMarginMm, int bottomMarginMm);

// Prints the control's text on `printer` as one job. 0, or the error code after its box.
int PrintRichText(const QTextEdit& control, const QString& title, int firstJoinLimit, int copies,
                  int sideMarginMm, int topMarginMm, int bottomMarginMm, QPrinter& printer);

}  // namespace tourview
