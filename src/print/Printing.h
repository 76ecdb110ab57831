// Printing through Qt: the session's printer and its two dialogs, which every screen shares,
// print jobs with their error box, and screen pictures printed in bands.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "PrintLayout.h"

class QPrinter;
class QTextEdit;
class QWidget;

namespace tourview {

// The print dialog and the printer set-up. The printer and the choices made in them stay
// for the session.
class PrintBoxes {
  public:
    PrintBoxes();
    ~PrintBoxes();

    QPrinter& Printer();
    // True when the user confirmed the print dialog.
    bool PrintBox(QWidget* parent);
    void PrinterSetupBox(QWidget* parent);
    // The start every picture print shares: the print dialog, then the check that the
    // printer takes pictures (its box when not). The printer, or null when nothing is to
    // be printed.
    QPrinter* StartPicturePrint(QWidget* parent);

    // Set while a dialog is up (the map window leaves floating windows alone meanwhile).
    bool printDialogOpen = false;
    bool setupDialogOpen = false;

    // Stand-ins for the two dialogs (tests): answer true for OK. Empty: the real dialogs.
    std::function<bool(QPrinter&)> runPrintDialog;
    std::function<bool(QPrinter&)> runSetupDialog;

  private:
    std::unique_ptr<QPrinter> printer_;
};

// The one set for the program.
PrintBoxes& SharedPrintBoxes();

// Whether the printer can take a picture stretched onto its page: its paint engine
// transforms images and it has a page to print on.
bool PrintsBitmaps(QPrinter& printer);

// "Printer does not print bitmaps" and "Printing stopped with error code %d".
void ShowNoBitmapsBox();
void ShowPrintErrorBox(int code);

// One print job: begun by the constructor with the busy cursor up, ended by End (or the
// destructor). Errors are the system's code (errno) or -1 where it gives none. A job printed
// to a PDF file is written beside it first and moved into place only when the whole file
// was written and flushed, so that a failed write is reported and never leaves a broken
// file under the chosen name.
class PrintJob {
  public:
    // copies 0: as many as the print dialog set.
    PrintJob(QPrinter& printer, const QString& title, int copies = 0);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // 0, or the error that stopped the job.
    int error = 0;
    bool Running() const { return error == 0 && painter_.isActive(); }
    QPainter& Painter() { return painter_; }
    // A page after the first.
    bool NewPage();
    // Ends the job; the first error of the whole job.
    int End();

  private:
    QPrinter& printer_;
    QPainter painter_;
    bool ended_ = false;
    QString destination_;  // the PDF file chosen; empty when printing to a printer
    QString staging_;      // where the PDF is written meanwhile
};

// A job of one page: `source` in bands over the largest part of the page of its shape,
// then what `over` prints on it. Shows the error box on failure; returns the error.
int PrintPicturePage(QPrinter& printer, const QString& title, const QImage& source,
                     const std::function<void(QPainter&, const PageRect&)>& over = {});

// The lines of a text control as it shows them, word-wrapped at its width.
struct DisplayLine {
    QString text;
    int position = 0;  // of its first character in the document
};
std::vector<DisplayLine> DisplayLines(const QTextEdit& control);

// Prints `source` stretched over `page` in bands: vertical slices for a landscape page,
// horizontal ones otherwise, each drawn without smoothing. 0, or the error code.
int BandedPrint(QPainter& painter, const QImage& source, const PageRect& page, bool landscape);

}  // namespace tourview
