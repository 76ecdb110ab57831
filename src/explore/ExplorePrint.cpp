// Printing and copying the current view: a still with its caption, or the panorama view as
// the viewer shows it, drawn from a picture of the screen laid out for paper (white, without
// its buttons) and printed in bands, with the caption's text printed over it at the page's
// own resolution.
#include <QApplication>
#include <QClipboard>
#include <QPrinter>

#include <algorithm>

#include "Datatables.h"
#include "Panoviewer.h"
#include "PrintLayout.h"
#include "Printing.h"
#include "Startup.h"
#include "TwExplor.h"

namespace tourview {

namespace {

constexpr int kIconFontHeight = 17;  // the icon's font, the printed text's starting size

QFont PrintFont(int pixelHeight, bool bold) {
    QFont font("Arial");
    // A pixel size must be above zero, and scaling down to a small page could round it to 0.
    font.setPixelSize(std::max(1, pixelHeight));
    font.setBold(bold);
    return font;
}

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Puts the view on top and, below it, the strip cut from the screen, enlarged by view height /
// pictureHeight so that both keep the proportion they have on screen. A view 1024 high with
// pictureHeight 512 doubles a strip of 104 x 88 to 208 x 176, making 1200 rows. A null view, or a
// pictureHeight of zero or less, gives a null image.
QImage PanoramaPrintSource(const QImage& view, const QImage& screen, const QRect& strip,
                           int pictureHeight) {
    if (view.isNull() || pictureHeight <= 0) return {};
    const int h = view.height();
    const int hs = h + h * strip.height() / pictureHeight;
    QImage source(view.width(), hs, QImage::Format_RGB888);
    source.fill(Qt::white);
    QPainter p(&source);
    p.drawImage(0, 0, view);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, h, h * strip.width() / pictureHeight, hs - h), screen, strip);
    return source;
}

// What the paper layout moves and hides, to put back afterwards.
struct TTwExplore::PrintLayoutSaved {
    QRect portPicture, portCap, lanPicture;
    std::vector<std::pair<QWidget*, bool>> shown;
};

// Must be paired with RestoreScreenAfterPrint, which needs the returned record. Positions and
// visibility are noted before they are changed.
TTwExplore::PrintLayoutSaved TTwExplore::PrepareScreenForPrint() {
    PrintLayoutSaved saved;
    saved.portPicture = PortPicture->geometry();
    saved.portCap = PortCap->geometry();
    saved.lanPicture = LanPicture->geometry();
    if (Shell().env.wideScreen) {
        // Taken before the picture moves, as the caption must shift by the same distance.
        const int shift = TitlePanel->width() - PortPicture->x();
        PortPicture->move(TitlePanel->width(), PortPicture->y());
        PortCap->move(PortCap->x() + shift, PortCap->y());
        LanPicture->move(0, LanPicture->y());
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The captions are printed as text of their own, at the printer's resolution.
    for (QWidget* w : std::initializer_list<QWidget*>{StepPanel, PanoControlPanel, NextPButton,
                                                      SShowButton, PicTabPanel, MapButton, CloseBtn,
                                                      TitlePanel, LanCap, PortCap}) {
        saved.shown.emplace_back(w, w->isVisible());
        w->hide();
    }
    saved.shown.emplace_back(IconImage, IconImage->isVisible());
    IconImage->show();
    return saved;
}

void TTwExplore::RestoreScreenAfterPrint(const PrintLayoutSaved& saved) {
    PortPicture->setGeometry(saved.portPicture);
    PortCap->setGeometry(saved.portCap);
    LanPicture->setGeometry(saved.lanPicture);
    for (const auto& [w, visible] : saved.shown)
        w->setVisible(visible);
    QPalette pal = palette();
    // The colour is not part of the saved record: the background is set by name, so a change of
    // the screen's normal colour has to be made here too.
    pal.setColor(QPalette::Window, kDarkBlue);
    setPalette(pal);
    Shell().RaiseFloatingWindows();
    if (isVisible()) TakeFocus();
}

// Works in three steps: lay the screen out for paper, take the picture from it, print that with
// the caption text on top. ws and hs are the size of the picture in its own pixels, and the
// caption methods use them to scale positions to the page.
void TTwExplore::EPrintClick(bool fromViewer) {
    if (st.currentView < 0) return;
    // Asked for first: without a printer the method leaves before the screen is changed, so there
    // is no layout to put back.
    QPrinter* printer = SharedPrintBoxes().StartPicturePrint(this);
    if (printer == nullptr) {
        Shell().RaiseFloatingWindows();
        return;
    }

    const ViewRecord& view = ThePlaceTable().View(st.currentView);
    const bool panorama = fromViewer && viewer_ != nullptr;
    const bool portrait = !panorama && view.IsPortrait();
    const bool wide = Shell().env.wideScreen;
    // QRect::bottom() is top + height - 1, so one is added to get the first row below the icon.
    const int iconBottom = IconImage->geometry().bottom() + 1;
    const int lanHeight = LanPicture->height();

    int ws = LanPicture->width();
    int hs = iconBottom;
    std::array<std::string, 3> body;
    QString title;
    if (portrait) {
        hs = PortPicture->height();
        if (wide) ws = hs * 3 / 2;
    } else {
        title = Latin1(view.Title());
        // Only landscape and panorama pages use title and body; a portrait page takes its lines
        // from PortCap.
        body = SplitIntoThreeLines(view.Caption());
    }

    const PrintLayoutSaved saved = PrepareScreenForPrint();
    QImage source;
    int pictureHeight = lanHeight;
    if (panorama) {
        const QImage view = viewer_->ViewImage();
        // Now in the view's own pixels, to match ws and hs; lanHeight stays the screen height that
        // sets the strip's scale.
        pictureHeight = view.height();
        source = PanoramaPrintSource(
            view, grab().toImage(),
            QRect(0, TitlePanel->y(), TitlePanel->width(), iconBottom - TitlePanel->y()),
            lanHeight);
        ws = source.width();
        hs = source.height();
    } else {
        source = grab(QRect(0, 0, ws, hs)).toImage();
    }

    const QString job = panorama ? "Tarnwick: Panorama View" : "Tarnwick: Photo";
    PrintPicturePage(*printer, job, source, [&](QPainter& painter, const PageRect& page) {
        if (portrait) {
            PrintPortraitCaption(painter, page, ws, hs);
        } else {
            PrintCaptionLines(painter, page, ws, hs, pictureHeight, title, body);
        }
    });
    // Comes after printing because PrintPortraitCaption reads the position PortCap was moved to.
    RestoreScreenAfterPrint(saved);
}

void TTwExplore::PrintPortraitCaption(QPainter& painter, const PageRect& page, int ws, int hs) {
    const int pageW = page.right - page.left;
    const int pageH = page.bottom - page.top;
    const std::vector<DisplayLine> lines = DisplayLines(*PortCap);
    // Turns a screen position into a share of the page: x 450 of ws 900 is half the page width.
    int x = page.left + pageW * PortCap->x() / ws;
    int y = page.top + pageH * PortCap->y() / hs;
    QFont font = PrintFont(kIconFontHeight, true);
    const int firstHeight = std::max(1, QFontMetrics(font, painter.device()).height());
    // The height measured at the starting size is scaled so that a line takes about 19/600 of the
    // page: pageH 6000 and firstHeight 20 give 161, with lines near 190.
    int size = kIconFontHeight * pageH * 19 / (firstHeight * 600);
    font = PrintFont(size, true);
    painter.setPen(Qt::black);
    painter.setFont(font);
    int lineHeight = QFontMetrics(font, painter.device()).height();
    bool inTitle = true;
    for (const DisplayLine& line : lines) {
        const QString text = line.text.trimmed();
        // y is the top of the line, but drawText wants the baseline, hence the ascent.
        painter.drawText(x, y + QFontMetrics(font, painter.device()).ascent(), text);
        y += lineHeight;
        // The first empty line ends the title. It still advances by the title's line height; the
        // lines after it are regular and a tenth smaller.
        if (inTitle && text.isEmpty()) {
            inTitle = false;
            size = size * 9 / 10;
            font = PrintFont(size, false);
            painter.setFont(font);
            lineHeight = QFontMetrics(font, painter.device()).height();
        }
    }
}

void TTwExplore::PrintCaptionLines(QPainter& painter, const PageRect& page, int ws, int hs,
                                   int pictureHeight, const QString& title,
                                   const std::array<std::string, 3>& body) {
    const int pageW = page.right - page.left;
    const int pageH = page.bottom - page.top;
    // The middle of the part right of the title panel.
    const int centre = page.left + (ws + TitlePanel->width()) * pageW / (2 * ws);
    // The picture's bottom edge, scaled to the page; the text starts there and y moves down with
    // it.
    int y = page.top + pictureHeight * pageH / hs;
    QFont font = PrintFont(kIconFontHeight, true);
    // At least 1, as the size below is divided by it. A space of 800 and a height of 20 give size
    // 170, about 200 per line.
    const int titleHeight = std::max(1, QFontMetrics(font, painter.device()).height());
    // Four lines fill the space below the picture.
    int size = (page.bottom - y) * kIconFontHeight / (4 * titleHeight);
    painter.setPen(Qt::black);
    // Holds font and y by reference: a call uses the font set last and moves y down one line, so
    // the calls must run in page order.
    auto centred = [&](const QString& text) {
        const QFontMetrics metrics(font, painter.device());
        painter.setFont(font);
        painter.drawText(centre - metrics.horizontalAdvance(text) / 2, y + metrics.ascent(), text);
        y += metrics.height();
    };
    font = PrintFont(size, true);
    centred(title);
    font = PrintFont(size * 9 / 10, false);
    for (const std::string& line : body)
        centred(Latin1(line));
}

void TTwExplore::ECopyImageClick() {
    if (st.currentView < 0) return;
    const bool portrait = ThePlaceTable().View(st.currentView).IsPortrait();
    PictureBox* box = portrait ? PortPicture : LanPicture;
    // The copy is the picture box as it appears on screen, so it has the box's size.
    QApplication::clipboard()->setImage(box->grab().toImage());
}

void TTwExplore::ECopyCaptionClick() {
    if (st.currentView < 0) return;
    const ViewRecord& view = ThePlaceTable().View(st.currentView);
    // Taken from the record and not from the caption on screen; a line break parts title and body.
    QApplication::clipboard()->setText(Latin1(view.Title()) + "\n" + Latin1(view.Caption()));
}

void TTwExplore::EPrinterSetupClick() {
    SharedPrintBoxes().PrinterSetupBox(this);
    Shell().RaiseFloatingWindows();
}

}  // namespace tourview
