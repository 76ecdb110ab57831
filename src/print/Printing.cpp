/*
 * Carries a print from the shared dialogs to finished output. PrintBoxes keeps one QPrinter for
 * the session; PrintJob borrows it, paints through its own QPainter and, for PDF output, redirects
 * the printer to a staging file that End checks and commits under the chosen name.
 * PrintPicturePage runs a whole one-page job, with BandedPrint cutting the image by a BandPlan.
 * Failures travel as errno values through LastError, so errno is cleared before calls that may
 * fail without setting it, and PrintJob keeps the first error.
 */
#include "Printing.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

// Destinations that are not plain files (a device, a pipe) are written through; their
// staging file goes to the temporary folder rather than beside them.
bool IsPlainFileOrAbsent(const std::string& path) {
    struct stat st {};
    // A name that does not exist yet counts as a plain file to be created; other stat failures
    // send the caller down the write-through path.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// The file a chosen name stands for: a link chosen as the destination keeps pointing at the
// file it named, which is the one replaced.
std::string RealTarget(const std::string& destination) {
    char* real = ::realpath(destination.c_str(), nullptr);
    // realpath gives null for a file that does not exist yet, and the chosen name then stands. Its
    // buffer comes from malloc and is copied before it is freed.
    const std::string target = real != nullptr ? real : destination;
    std::free(real);
    return target;
}

// An empty file of our own for the PDF; its name, or empty with errno set.
std::string MakeStagingFile(const std::string& chosen) {
    const std::string destination = RealTarget(chosen);
    std::string pattern;
    if (IsPlainFileOrAbsent(destination)) {
        const std::size_t slash = destination.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash);
        const std::string name =
            slash == std::string::npos ? destination : destination.substr(slash + 1);
        // Staging beside the destination keeps both on one file system in the ordinary case, which
        // rename needs. "/home/a/map.pdf" gives "/home/a/.map.pdf.XXXXXX"; an empty folder means
        // the file sits in the root.
        pattern = (folder.empty() ? std::string("/") : folder + "/") + "." + name + ".XXXXXX";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tourview-print-XXXXXX";
    }
    // mkstemp writes the unique name into pattern itself. The descriptor is closed at once because
    // the printer is later given the file by name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

bool ReadAll(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing sets no errno, so EIO is put in for the caller to report.
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Qt's PDF writer ignores failed writes, so the file is checked instead: it must end with
// the trailer, whose cross-reference offset points at the table. A lost write anywhere
// before it shifts that offset or cuts the trailer.
bool PdfComplete(const std::string& pdf) {
    const std::size_t eof = pdf.rfind("%%EOF");
    if (eof == std::string::npos || pdf.find_first_not_of("\r\n", eof + 5) != std::string::npos)
        return false;
    const std::size_t start = pdf.rfind("startxref", eof);
    if (start == std::string::npos) return false;
    // atoll skips the line end after the nine letters of startxref. The offset must lie before
    // start, which also keeps the compare inside the string.
    const long long offset = std::atoll(pdf.c_str() + start + 9);
    return offset > 0 && static_cast<std::size_t>(offset) < start &&
           pdf.compare(static_cast<std::size_t>(offset), 4, "xref") == 0;
}

// Puts the finished staging file under the destination's name: checked, flushed and renamed
// for a plain file, copied into anything else. 0, or the error.
int CommitPdf(const std::string& staging, const std::string& chosen) {
    const std::string destination = RealTarget(chosen);
    const int fd = ::open(staging.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return LastError();
    std::string pdf;
    errno = 0;
    bool ok = ReadAll(fd, pdf);
    if (ok && !PdfComplete(pdf)) {
        errno = EIO;
        ok = false;
    }
    if (ok && IsPlainFileOrAbsent(destination)) {
        // The file is to look as if printed straight to its name.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat old {};
        // mkstemp created the file for its owner alone, so the mode is set here: an existing
        // file's bits are kept, and a new one under umask 022 gets 0644.
        const mode_t mode =
            ::stat(destination.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
        // The data is flushed before the rename, so that after a crash the name does not lead to
        // unwritten content.
        ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        const int error = ok ? 0 : LastError();
        if (::close(fd) != 0 && ok) return LastError();
        if (!ok) return error;
        if (::rename(staging.c_str(), destination.c_str()) != 0) return LastError();
        const std::size_t slash = destination.rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : destination.substr(0, slash + 1);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            // Flushing the folder makes the rename itself durable. EINVAL means the file system
            // cannot sync a directory and is accepted; by now the new file is already in place.
            const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
            const int error = synced ? 0 : LastError();
            ::close(dir);
            if (!synced) return error;
        }
        return 0;
    }
    // Reached with a failed read or check, whatever the destination, and with a complete PDF bound
    // for a device or pipe.
    const int failed = ok ? 0 : LastError();
    ::close(fd);
    if (failed != 0) return failed;
    const int out = ::open(destination.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) return LastError();
    errno = 0;
    // Devices and pipes may refuse fsync with EINVAL or EROFS, which does not count as a failed
    // write.
    ok = WriteAll(out, pdf) && (::fsync(out) == 0 || errno == EINVAL || errno == EROFS);
    const int error = ok ? 0 : LastError();
    if (::close(out) != 0 && ok) return LastError();
    return error;
}

}  // namespace

// Defined here because the header only declares QPrinter, and unique_ptr needs the complete type
// to destroy it.
PrintBoxes::PrintBoxes() = default;
PrintBoxes::~PrintBoxes() = default;

QPrinter& PrintBoxes::Printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

bool PrintBoxes::PrintBox(QWidget* parent) {
    QPrinter& printer = Printer();
    // The real dialog runs its own event loop, so other windows keep working and can read the flag
    // meanwhile.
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
    // Checked after the dialog, since the user may have switched to another printer in it.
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
    // Pushed before anything can fail, as the destructor pops it on every path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    printer_.setDocName(title);
    if (copies > 0) printer_.setCopyCount(copies);
    if (printer_.outputFormat() == QPrinter::PdfFormat && !printer_.outputFileName().isEmpty()) {
        destination_ = printer_.outputFileName();
        errno = 0;
        const std::string staging = MakeStagingFile(destination_.toStdString());
        // Without a staging file the painter is not begun; Running then stays false and End has
        // nothing to commit.
        if (staging.empty()) {
            error = LastError();
            destination_.clear();
            return;
        }
        staging_ = QString::fromStdString(staging);
        // The painter opens the output when it begins, so the redirection has to come first.
        printer_.setOutputFileName(staging_);
    }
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
    // Repeated calls, including the destructor's, get the stored result and do not commit twice.
    if (ended_) return error;
    ended_ = true;
    // The painter has to end first: that writes the PDF's trailer, without which CommitPdf rejects
    // the file.
    if (painter_.isActive()) {
        errno = 0;
        if (!painter_.end() && error == 0) error = LastError();
    }
    if (error == 0 && printer_.printerState() == QPrinter::Error) error = LastError();
    // Also runs after a failed begin, so the printer gets the user's file name back and the
    // staging file is removed.
    if (!staging_.isEmpty()) {
        printer_.setOutputFileName(destination_);  // the dialog offers the user's name again
        if (error == 0) error = CommitPdf(staging_.toStdString(), destination_.toStdString());
        // Ours from mkstemp; gone already once renamed into place.
        if (error != 0 || QFileInfo::exists(staging_)) ::unlink(staging_.toStdString().c_str());
    }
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
    // The job has gone out of scope here, so the busy cursor is down before the box opens.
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
            // textStart counts from the block's start, so adding the block's position gives a
            // document position.
            lines.push_back({text.mid(line.textStart(), line.textLength()),
                             block.position() + line.textStart()});
        }
    }
    return lines;
}

// ---- BandedPrint ----

int BandedPrint(QPainter& painter, const QImage& source, const PageRect& page, bool landscape) {
    // Three bytes a pixel with no alpha: the copies below count on 3 * x as a byte offset.
    const QImage src = source.convertToFormat(QImage::Format_RGB888);
    if (src.isNull()) return -1;
    const int ws = src.width();
    const int hs = src.height();
    const BandPlan plan = PlanBands(landscape ? ws : hs);
    // Each band gets the same whole number of page pixels, so neighbours meet without gap or
    // overlap: 1500 pixels over 16 bands give 93 each.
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
        // The one band image is reused, so white must wipe the previous slice as well as fill the
        // padding.
        band.fill(Qt::white);
        errno = 0;
        if (landscape) {
            // Vertical slices take a run of pixels from each row, the horizontal ones below whole
            // rows. Access goes through scanLine because QImage pads rows to four bytes.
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
