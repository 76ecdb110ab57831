/*
 * Builds a fixed-size guide window from a text file, picks out the headings by searching for them,
 * and prints the text on request. The constructor loads the plain text before it formats it,
 * because the formatting acts on text already in place. No child widget accepts the focus, so key
 * events reach the window itself, which keeps F1 and hands other presses to a callback when one is
 * set. The start-up tick box is filled from the shared settings at construction and saved when the
 * window is hidden, not when it is clicked.
 */
#include "TwHelp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "Datatables.h"
#include "InfoBoxes.h"
#include "Printing.h"
#include "RichTextPrint.h"
#include "Stage.h"
#include "Startup.h"
#include "State.h"

namespace tourview {

namespace {

constexpr int kClientWidth = 592;
constexpr int kClientHeight = 400;
constexpr int kToolBarHeight = 32;
constexpr int kTextPixels = 13;
// The guide's text size in points, for the size steps of its headings.
constexpr double kTextPoints = kTextPixels * 72.0 / 96.0;

// FormatGuide looks these up in the loaded text, so a heading reworded in the guide must be
// reworded here too; one that is not found simply keeps the plain style.
const char* const kHeadings[] = {"Introduction",    "Help Hints", "Adjusting Your Computer",
                                 "Getting Started", "Printing",   "Adjusting Panorama Display"};

QPixmap PrinterGlyph(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.28, s * 0.1, s * 0.44, s * 0.3));  // paper going in
    p.setBrush(QColor(150, 150, 160));
    // The order of drawing makes the overlaps: the body covers the foot of the upper sheet (0.38
    // to 0.40 of the height), and the lower sheet, drawn last, covers the body from 0.62 down.
    p.drawRoundedRect(QRectF(s * 0.1, s * 0.38, s * 0.8, s * 0.34), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.28, s * 0.62, s * 0.44, s * 0.28));  // the printed page
    return pixmap;
}

// Gives the selected text the look of a guide heading.
void Emphasise(QTextCursor& cursor, double pointsLarger, bool italic, bool centred) {
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setFontItalic(italic);
    // The base size works out at 13 * 72 / 96 = 9.75 points, so a step of 8 gives a 17.75-point
    // title and a step of 4 a 13.75-point heading.
    format.setFontPointSize(kTextPoints + pointsLarger);
    // Merging changes only the properties set above; the font family and the colour of the text
    // stay as they were.
    cursor.mergeCharFormat(format);
    if (centred) {
        QTextBlockFormat block;
        block.setAlignment(Qt::AlignHCenter);
        cursor.mergeBlockFormat(block);
    }
}

}  // namespace

TTwHelpWin::TTwHelpWin(QPoint origin, QWidget* stage) : Form<QWidget>(stage) {
    setObjectName("TwHelpWin");
    setWindowTitle("Help: Using Rondavue Panoramas");
    // A tool window of the stage: window managers keep it above the stage and give it no
    // minimise or maximise button (some ignore a dialog's wish to go without them).
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // The window has to accept the focus itself, since its children refuse it; otherwise the key
    // handlers below would get nothing.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    setPalette(pal);
    setFixedSize(kClientWidth, kClientHeight);
    move(origin + QPoint(50, 50));

    ToolBar = new QWidget(this);
    ToolBar->setGeometry(0, 0, kClientWidth, kToolBarHeight);
    ToolBar->setAutoFillBackground(true);
    QPalette bar = ToolBar->palette();
    bar.setColor(QPalette::Window, QColor(192, 192, 192));
    bar.setColor(QPalette::WindowText, Qt::black);
    ToolBar->setPalette(bar);
    PrintBtn = new QToolButton(ToolBar);
    PrintBtn->setText("Print Help Text");
    PrintBtn->setIcon(QIcon(PrinterGlyph(20)));
    PrintBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PrintBtn->setToolTip("Print help text");
    PrintBtn->setFocusPolicy(Qt::NoFocus);
    PrintBtn->setGeometry(4, 3, 140, kToolBarHeight - 6);
    // The press is caught in eventFilter, which swallows it, so the button's own clicked signal is
    // not the route to printing.
    PrintBtn->installEventFilter(this);
    NoHelpBox = new QCheckBox("Don't show this at startup", ToolBar);
    NoHelpBox->setToolTip("Don't show this window at program startup");
    NoHelpBox->setFocusPolicy(Qt::NoFocus);  // keys keep reaching the window
    NoHelpBox->setGeometry(160, 0, 260, kToolBarHeight);
    // clicked is sent for a user's action but not for setChecked, so loading the saved state at
    // the end of the constructor does not run the handler.
    connect(NoHelpBox, &QCheckBox::clicked, this, [this] { NoHelpBoxClick(); });

    HelpText = new QTextEdit(this);
    HelpText->setGeometry(0, kToolBarHeight, kClientWidth, kClientHeight - kToolBarHeight);
    HelpText->setReadOnly(true);
    HelpText->setFrameStyle(QFrame::NoFrame);
    HelpText->setFocusPolicy(Qt::NoFocus);  // the focus never rests in the text
    HelpText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With the bar permanently shown, the width left for wrapping does not change with the length
    // of the guide.
    HelpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    HelpText->setWordWrapMode(QTextOption::WordWrap);
    QFont font("Arial");
    font.setPixelSize(kTextPixels);
    HelpText->setFont(font);
    QPalette text = HelpText->palette();
    text.setColor(QPalette::Text, Qt::white);
    text.setColor(QPalette::Base, kDarkBlue);
    HelpText->setPalette(text);
    // The guide says what the data folder holds: one place, or how many.
    HelpText->setPlainText(TextForPlaceCount(InfoText("help.txt"), ThePlaceTable().PlaceCount));
    // This must come after setPlainText, which replaces the whole content and drops any formatting
    // done before.
    FormatGuide();

    NoHelpBox->setChecked(Shell().Settings.ReadStateBit(kNoHelpAtStartup));
}

void TTwHelpWin::FormatGuide() {
    QTextDocument* doc = HelpText->document();
    QTextCursor title(doc);
    // Keeping the anchor at the start of the document while moving to the end of the block selects
    // the first line, which is treated as the title.
    title.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    Emphasise(title, 8, false, true);
    QTextCursor byLine = doc->find("from Tarnwick Software");
    if (!byLine.isNull()) Emphasise(byLine, 2, true, true);
    for (const char* heading : kHeadings) {
        // The three leading spaces keep the search from stopping at the same words within a
        // sentence. It starts from the top, ignores case and formats the first match only.
        QTextCursor found = doc->find(QStringLiteral("   ") + QString::fromUtf8(heading));
        if (!found.isNull()) Emphasise(found, 4, false, false);
    }
    HelpText->moveCursor(QTextCursor::Start);
}

void TTwHelpWin::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    HelpVisible = true;
}

void TTwHelpWin::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // A spontaneous hide comes from the window system, for instance when the window is minimised.
    // The guide still counts as open then, so the setting is not written and HelpVisible stays
    // true.
    if (e->spontaneous()) return;
    Shell().Settings.WriteStateBit(kNoHelpAtStartup, NoHelpBox->isChecked(), true);
    HelpVisible = false;
}

bool TTwHelpWin::eventFilter(QObject* watched, QEvent* e) {
    // The print button acts on the press, and only for the left button.
    if (watched == PrintBtn && e->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) PrintBtnMouseDown();
        // Presses of the other buttons are swallowed as well, so they neither print nor push the
        // button down.
        return true;
    }
    return Form<QWidget>::eventFilter(watched, e);
}

void TTwHelpWin::NoHelpBoxClick() {
    setFocus(Qt::OtherFocusReason);
}

void TTwHelpWin::PrintBtnMouseDown() {
    PrintBoxes& boxes = SharedPrintBoxes();
    if (boxes.PrintBox(this)) {
        // A copy count below one is raised to one, so an accepted dialog asks for at least one
        // copy.
        const int copies = std::max(1, boxes.Printer().copyCount());
        PrintRichText(*HelpText, windowTitle(), 25, copies, 12, 12, 10, boxes.Printer());
    }
    // This runs after a cancelled dialog too, because the dialog took the focus in either case.
    setFocus(Qt::OtherFocusReason);
    // The dialog may have covered the floating windows.
    Shell().RaiseFloatingWindows();
}

void TTwHelpWin::FormKeyDown(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1) {
        // Hiding leads to hideEvent, which saves the tick box. F1 is not passed on, so the screen
        // beneath does not act on the same press.
        hide();
        return;
    }
    if (passKeyDown) passKeyDown(e);
}

void TTwHelpWin::FormKeyUp(QKeyEvent* e) {
    // Releases have no exception for F1, so the receiver may be handed a release whose press it
    // never saw.
    if (passKeyUp) passKeyUp(e);
}

void TTwHelpWin::keyPressEvent(QKeyEvent* e) {
    FormKeyDown(e);
}

void TTwHelpWin::keyReleaseEvent(QKeyEvent* e) {
    FormKeyUp(e);
}

}  // namespace tourview
