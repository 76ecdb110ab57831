/*
 * Allocates the offscreen images the engine draws into and copies one of them, stretched, over the
 * viewer window. CreateSurfaces makes the images and a child widget on top of the window; pixels
 * are then written through the row addresses from LockSurface, and Present picks surface and
 * strips and calls repaint, whose paintEvent comes straight back into PaintStrips. Both sides
 * share presentSize_, presentFirst_ and presentLast_, so these must be set before a repaint.
 * UpdateScreenRects must follow a change of window position or size, as drawing and beam waits use
 * its stored rectangles.
 */
#include "Ddrawdisplay.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <thread>

namespace tourview {

// The primary surface: a child covering the viewer's client area that paints the strips
// of the surface being presented. Mouse events pass through to the viewer.
class PrimarySurface : public QWidget {
  public:
    // A child added to a window that is already visible stays hidden until show(). The attributes
    // stop Qt from clearing the area, so paintEvent has to cover it.
    PrimarySurface(QWidget* window, DDrawDisplay* display) : QWidget(window), display_(display) {
        setObjectName("PrimarySurface");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        show();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (display_->presentSize_ < 0) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        display_->PaintStrips(painter, display_->presentFirst_, display_->presentLast_);
    }

  private:
    DDrawDisplay* display_;
};

namespace {

QImage::Format FormatFor(int bytes) {
    switch (bytes) {
        case 2:
            return QImage::Format_RGB16;
        case 3:
            return QImage::Format_BGR888;
        default:
            return QImage::Format_RGB32;
    }
}

// Rounded to whole milliseconds: 60 Hz gives 17 and 144 Hz gives 7. A rate outside 20 to 500 gives
// 16, so the result is never zero.
int RefreshPeriodMs() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen != nullptr ? screen->refreshRate() : 60.0;
    return rate >= 20.0 && rate <= 500.0 ? static_cast<int>(1000.0 / rate + 0.5) : 16;
}

}  // namespace

DDrawDisplay::DDrawDisplay(int bitsPerPixel, int screenHeight)
    : bytes_(bitsPerPixel <= 16   ? 2
             : bitsPerPixel == 24 ? 3
                                  : 4),
      format_(FormatFor(bytes_)),
      screenHeight_(screenHeight),
      sixthOfScreen_(screenHeight / 6) {
    beam.scanLine = [](int& line) {
        line = 0;
        return static_cast<int>(kDisplayNotImplemented);
    };
    beam.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    beam.refreshMs = RefreshPeriodMs();
    beam.clock = [] {
        using namespace std::chrono;
        return static_cast<std::int64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    beam.verticalBlank = [this] {
        // No vertical-blank interrupt on the raster path: wait for the next refresh
        // boundary of the screen's clock.
        const std::int64_t period = std::max(beam.refreshMs, 1);
        // With a period of 16 and the clock at 1000 the remainder is 8, so it sleeps 8 ms, to
        // 1008. Exactly on a boundary it sleeps a whole period.
        std::this_thread::sleep_for(std::chrono::milliseconds(period - beam.clock() % period));
        return static_cast<int>(kDisplayOk);
    };
}

DDrawDisplay::~DDrawDisplay() {
    ReleaseAll();
}

QSize DDrawDisplay::DeviceSize(const QWidget* widget) {
    if (widget == nullptr) return {};
    const qreal scale = widget->devicePixelRatioF();
    return {static_cast<int>(std::lround(widget->width() * scale)),
            static_cast<int>(std::lround(widget->height() * scale))};
}

void DDrawDisplay::ClientSize(PanoWindow window, int& width, int& height) {
    const QSize size = DeviceSize(static_cast<QWidget*>(window));
    width = size.width();
    height = size.height();
}

// Old surfaces go first, so a failure leaves none rather than a mixture. A test run gets one
// surface of w1 by h1 at index 0; otherwise index 0 has the client size in device pixels, and 1
// and 2 the sizes passed in.
bool DDrawDisplay::CreateSurfaces(PanoWindow window, bool test, int w1, int h1, int w2, int h2) {
    ReleaseAll();
    auto* widget = static_cast<QWidget*>(window);
    if (widget == nullptr) return false;

    const QSize client = DeviceSize(widget);
    int widths[3] = {client.width(), w1, w2};
    int heights[3] = {client.height(), h1, h2};
    if (test) {
        for (int s = 0; s < 3; ++s) {
            widths[s] = w1;
            heights[s] = h1;
        }
    }
    const int count = test ? 1 : 3;
    for (int s = 0; s < count; ++s) {
        if (widths[s] <= 0 || heights[s] <= 0) continue;  // a surface of no size stays absent
        QImage image(widths[s], heights[s], format_);
        if (image.isNull()) {
            ReleaseAll();
            return false;
        }
        image.fill(Qt::black);  // opaque where a format has alpha
        surfaces_[s].image = std::move(image);
        surfaces_[s].locked = false;
    }
    window_ = widget;
    primary_ = new PrimarySurface(widget, this);
    windowed_ = true;
    count_ = count;
    UpdateScreenRects();
    return true;
}

// Keeps three sets of quarter-height strips in step: source image rows, screen positions and
// device pixels. An image 1024 rows high gives strips starting at 0, 256, 512 and 768.
void DDrawDisplay::UpdateScreenRects() {
    if (window_ == nullptr) return;
    if (primary_ != nullptr) primary_->setGeometry(window_->rect());
    // Strips are in screen coordinates, where the beam is.
    client_ = QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size());
    for (int s = 0; s < 3; ++s) {
        const int w = surfaces_[s].image.width(), h = surfaces_[s].image.height();
        if (w == 0 || h == 0) continue;
        for (int k = 0; k < 4; ++k)
            sourceStrips_[s][k] = QRect(0, (h / 4) * k, w, h / 4);
    }
    const int a = client_.height() / 4;
    for (int k = 0; k < 4; ++k) {
        screenStrips_[k] = QRect(client_.left(), client_.top() + a * k, client_.width(), a);
    }
    // The same quarters in the window's device pixels, where they are drawn: on a scaled
    // screen they meet without a gap or an overlap whatever the scale.
    const QSize device = DeviceSize(window_);
    const int d = device.height() / 4;
    for (int k = 0; k < 4; ++k)
        deviceStrips_[k] = QRect(0, d * k, device.width(), d);
}

// Rounds outward so that the repaint covers the whole strip: at a scale of 1.5, device rows 250 to
// 500 become 166.67 to 333.33, then 166 to 334.
QRect DDrawDisplay::LogicalRect(const QRect& device) const {
    const qreal scale = window_ != nullptr ? window_->devicePixelRatioF() : 1.0;
    return QRectF(device.x() / scale, device.y() / scale, device.width() / scale,
                  device.height() / scale)
        .toAlignedRect();
}

int DDrawDisplay::SurfaceReady(int size) {
    if (size < 0 || size >= count_ || surfaces_[size].image.isNull()) return 0;
    return 1;  // raster blits finish before Present returns
}

// rows needs room for one pointer per image row, and a second lock before the unlock returns null.
// The pitch is taken from the image because QImage pads its rows to four bytes: 101 pixels of 3
// bytes take 304, not 303.
std::uint8_t* DDrawDisplay::LockSurface(int size, std::uint8_t** rows) {
    if (size < 0 || size >= count_ || rows == nullptr) return nullptr;
    Surface& surface = surfaces_[size];
    if (surface.image.isNull() || surface.locked) return nullptr;
    surface.locked = true;
    std::uint8_t* first = surface.image.bits();
    const qsizetype pitch = surface.image.bytesPerLine();
    for (int i = 0; i < surface.image.height(); ++i)
        rows[i] = first + pitch * i;
    return first;
}

bool DDrawDisplay::UnlockSurface(int size) {
    if (size < 0 || size >= count_ || surfaces_[size].image.isNull() || !surfaces_[size].locked) {
        return false;
    }
    surfaces_[size].locked = false;
    return true;
}

int DDrawDisplay::SurfaceWidth(int size) const {
    return size < 0 || size > 2 ? 0 : surfaces_[size].image.width();
}

int DDrawDisplay::SurfaceHeight(int size) const {
    return size < 0 || size > 2 ? 0 : surfaces_[size].image.height();
}

int DDrawDisplay::ScanLine(int& line) {
    const int result = beam.scanLine(line);
    if (result == kDisplayVerticalBlank) line = 10000;
    return result;
}

// Returns once the beam has come into the strip from outside, so the caller gets nearly a whole
// pass. A beam found inside must leave first.
void DDrawDisplay::WaitBeamInStrip(const QRect& strip) {
    const int t = strip.top(), u = strip.top() + strip.height();
    int line = 0;
    if (ScanLine(line) == kDisplayNotImplemented) return;
    // The beam would hardly be seen in a strip this close to the screen's top or bottom edge, or
    // beyond it, so the vertical blank is the signal instead.
    if (t > screenHeight_ - 10 || u < 10) {
        WaitVerticalBlank();
        return;
    }
    while (t < line && line < u) {  // already inside: let it leave
        beam.sleep(5);
        ScanLine(line);
    }
    while (line < t || line >= u) {
        if (u <= line && line < 10000)
            beam.sleep(5);
        else if (line >= 10000 || u - line > sixthOfScreen_)
            beam.sleep(1);
        ScanLine(line);
    }
}

void DDrawDisplay::WaitBeamLeaveStrip(const QRect& strip) {
    const int t = strip.top(), u = strip.top() + strip.height();
    int line = 0;
    if (ScanLine(line) == kDisplayNotImplemented) return;
    while (t < line && line < u)
        ScanLine(line);
}

void DDrawDisplay::PaintStrips(QPainter& painter, int first, int last) {
    const QImage& image = surfaces_[presentSize_].image;
    if (image.isNull()) return;
    // Drawn in device pixels: a full-size frame lands pixel for pixel on a scaled screen.
    const qreal scale = painter.device()->devicePixelRatioF();
    painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
    for (int k = first; k <= last; ++k) {
        // Nearest-neighbour stretch, as a blitter does.
        painter.drawImage(deviceStrips_[k], image, sourceStrips_[presentSize_][k]);
    }
}

bool DDrawDisplay::Present(int size) {
    if (size < 0 || size >= count_ || primary_ == nullptr || surfaces_[size].image.isNull()) {
        return false;
    }
    presentSize_ = size;
    int line = 0;
    if (ScanLine(line) == kDisplayNotImplemented) {
        // No beam to race: at most one present per refresh, as racing the beam gives, so
        // that no frame is drawn that the screen never shows and frame times count in
        // refreshes (the quality test relies on that).
        const std::int64_t period = std::max(beam.refreshMs, 1);
        // With a period of 16, a call at 1000 ms falls in refresh 62; if the last present did too,
        // it waits until 1008, refresh 63. The clock is read again afterwards because the wait has
        // moved it.
        if (beam.clock() / period == lastPresentRefresh_) WaitVerticalBlank();
        lastPresentRefresh_ = beam.clock() / period;
    }
    // The upper strips are painted while the beam is in the lowest one, and the lowest after it
    // has left. repaint() paints before it returns, so the strip range can change straight after
    // each call.
    WaitBeamInStrip(screenStrips_[3]);
    presentFirst_ = 0;
    presentLast_ = 2;
    primary_->repaint(LogicalRect(deviceStrips_[0].united(deviceStrips_[2])));
    WaitBeamLeaveStrip(screenStrips_[3]);
    presentFirst_ = 3;
    presentLast_ = 3;
    primary_->repaint(LogicalRect(deviceStrips_[3]));
    presentFirst_ = 0;
    presentLast_ = 3;  // a later expose repaints the whole frame
    return true;
}

int DDrawDisplay::WaitVerticalBlank() {
    if (window_ == nullptr) return kDisplayWasStillDrawing;
    int result;
    do {
        result = beam.verticalBlank();
    } while (result == kDisplayWasStillDrawing);
    return result;
}

bool DDrawDisplay::RestoreSurfaces() {
    return true;
}  // raster surfaces are never lost

// May be called repeatedly. primary_ is a QPointer, already null if the parent window deleted the
// widget, and the delete then does nothing. With presentSize_ at -1 a new primary paints black
// until the first Present.
void DDrawDisplay::ReleaseAll() {
    for (int s = 2; s >= 0; --s)
        surfaces_[s] = Surface{};
    delete primary_.data();
    primary_ = nullptr;
    window_ = nullptr;
    count_ = 0;
    presentSize_ = -1;
}

}  // namespace tourview
