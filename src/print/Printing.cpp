#include "Printing.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "MessageBoxes.h"
#include "Texts.h"

namespace tourview {

namespace {

// The system's code for what just failed, or -1 where it left none.
int LastError() {
    return errno != 0 ? errno : -1;
}

}  // namespace

PrintBoxes::PrintBoxes() = default;
PrintBoxes::~PrintBoxes() = default;

QPrinter& PrintBoxes::Printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

bool PrintBoxes::PrintBox(QWidget* parent) {
    QPrinter& printer = Printer();
    printDialogOpen = true;
    bool ok = false;
    if (runPrintDialog) {
        ok = runPrintDialog(printer);
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        ok = dialog.exec() == QDialog::Accepted;
    }
    printDialogOpen = false;
    return ok;
}

void PrintBoxes::PrinterSetupBox(QWidget* parent) {
    QPrinter& printer = Printer();
    setupDialogOpen = true;
    if (runSetupDialog) {
        runSetupDialog(printer);
    } else {
        QPageSetupDialog dialog(&printer, parent);
        dialog.exec();
    }
    setupDialogOpen = false;
}

QPrinter* PrintBoxes::StartPicturePrint(QWidget* parent) {
    if (!PrintBox(parent)) return nullptr;
    if (!PrintsBitmaps(Printer())) {
        ShowNoBitmapsBox();
        return nullptr;
    }
    return &Printer();
}

PrintBoxes& SharedPrintBoxes() {
    static PrintBoxes boxes;
    return boxes;
}

bool PrintsBitmaps(QPrinter& printer) {
    // Stretching a bitmap onto the page is an image transform in Qt's terms.
    const QPaintEngine* engine = printer.paintEngine();
    return printer.isValid() && engine != nullptr &&
           engine->hasFeature(QPaintEngine::PixmapTransform) && printer.width() > 0 &&
           printer.height() > 0;
}

void ShowNoBitmapsBox() {
    ShowMessageBox("Printer does not print bitmaps", texts::kErrorCaption, MsgButtons::Ok,
                   MsgIcon::Error);
}

void ShowPrintErrorBox(int code) {
    ShowMessageBox("Printing stopped with error code " + std::to_string(code), texts::kErrorCaption,
                   MsgButtons::Ok, MsgIcon::Error);
}

// ---- PrintJob ----

PrintJob::PrintJob(QPrinter& printer, const QString& title, int copies) : printer_(printer) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    printer_.setDocName(title);
    if (copies > 0) printer_.setCopyCount(copies);
    errno = 0;
    if (!painter_.begin(&printer_)) error = LastError();
}

PrintJob::~PrintJob() {
    End();
    QApplication::restoreOverrideCursor();
}

bool PrintJob::NewPage() {
    if (!Running()) return false;
    errno = 0;
    if (!printer_.newPage()) error = LastError();
    return error == 0;
}

int PrintJob::End() {
    if (ended_) return error;
    ended_ = true;
    if (painter_.isActive()) {
        errno = 0;
        if (!painter_.end() && error == 0) error = LastError();
    }
    if (error == 0 && printer_.printerState() == QPrinter::Error) error = LastError();
    return error;
}

int PrintPicturePage(QPrinter& printer, const QString& title, const QImage& source,
                     const std::function<void(QPainter&, const PageRect&)>& over) {
    const PageRect page =
        PagePlacement(source.width(), source.height(), printer.width(), printer.height());
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    int error = 0;
    {
        PrintJob job(printer, title);
        error = job.error;
        if (error == 0)
            error = source.isNull() ? -1 : BandedPrint(job.Painter(), source, page, landscape);
        if (error == 0 && over) over(job.Painter(), page);
        const int ended = job.End();
        if (error == 0) error = ended;
    }
    if (error != 0) ShowPrintErrorBox(error);
    return error;
}

std::vector<DisplayLine> DisplayLines(const QTextEdit& control) {
    const QTextDocument* doc = control.document();
    // The lines exist once the document is laid out; asking for its size finishes that.
    doc->documentLayout()->documentSize();
    std::vector<DisplayLine> lines;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        if (layout == nullptr || layout->lineCount() == 0) {
            lines.push_back({text, block.position()});
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.push_back({text.mid(line.textStart(), line.textLength()),
                             block.position() + line.textStart()});
        }
    }
    return lines;
}

// ---- BandedPrint ----

int BandedPrint(QPainter& painter, const QImage& source, const PageRect& page, bool landscape) {
    const QImage src = source.convertToFormat(QImage::Format_RGB888);
    if (src.isNull()) return -1;
    const int ws = src.width();
    const int hs = src.height();
    const BandPlan plan = PlanBands(landscape ? ws : hs);
    const int step = (landscape ? page.right - page.left : page.bottom - page.top) / plan.count;
    QImage band(landscape ? plan.size : ws, landscape ? hs : plan.size, QImage::Format_RGB888);
    if (band.isNull()) return -1;

    // The band's pixels reach the page as they are.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    QPrinter* printer = dynamic_cast<QPrinter*>(painter.device());
    int error = 0;
    for (int j = 0; j < plan.count && error == 0; ++j) {
        const BandPlan::Slice slice = plan.SliceOf(j);
        band.fill(Qt::white);
        errno = 0;
        if (landscape) {
            for (int y = 0; y < hs; ++y) {
                if (slice.length > 0)
                    std::memcpy(band.scanLine(y) + 3 * slice.into,
                                src.constScanLine(y) + 3 * slice.first,
                                3 * static_cast<std::size_t>(slice.length));
            }
            painter.drawImage(QRect(page.left + j * step, page.top, step, page.bottom - page.top),
                              band);
        } else {
            for (int r = 0; r < slice.length; ++r) {
                std::memcpy(band.scanLine(slice.into + r), src.constScanLine(slice.first + r),
                            3 * static_cast<std::size_t>(ws));
            }
            painter.drawImage(QRect(page.left, page.top + j * step, page.right - page.left, step),
                              band);
        }
        if (printer != nullptr && printer->printerState() == QPrinter::Error) error = LastError();
    }
    painter.restore();
    return error;
}

}  // namespace tourview
