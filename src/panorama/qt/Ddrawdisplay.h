// The on-screen display of the panorama engine: one offscreen surface per render size in
// the screen's pixel format, locked by handing out row addresses, and presented stretched
// onto the viewer window in four horizontal strips (the upper three, then the lowest). The
// client surface has the window's size in device pixels, so a scaled screen shows full detail.
//
// Linux reports no beam position, so presenting does not race the beam by default; the
// racing logic stays, behind a replaceable scan-line source, for displays that report one.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "PanoDisplay.h"

namespace tourview {

// Results of display operations: 0 success, negative failure.
enum DisplayResult : int {
    kDisplayOk = 0,
    kDisplayNotImplemented = -1,
    kDisplayWasStillDrawing = -2,
    kDisplayVerticalBlank = -3,  // the beam is in the vertical blank
    kDisplaySurfaceLost = -4,
    kDisplayFailed = -5,
};

class DDrawDisplay : public PanoDisplay {
  public:
    // bitsPerPixel: 15 or 16 give 5-6-5 surfaces, 24 gives blue-green-red, 32 gives
    // blue-green-red-0.
    DDrawDisplay(int bitsPerPixel, int screenHeight);
    ~DDrawDisplay() override;

    // The widget's size in device pixels, which the engine renders at.
    static QSize DeviceSize(const QWidget* widget);

    // PanoWindow is the viewer's QWidget; sizes are in device pixels.
    void ClientSize(PanoWindow window, int& width, int& height) override;
    bool CreateSurfaces(PanoWindow window, bool test, int w1, int h1, int w2, int h2) override;
    void UpdateScreenRects() override;
    int SurfaceReady(int size) override;
    std::uint8_t* LockSurface(int size, std::uint8_t** rows) override;
    bool UnlockSurface(int size) override;
    bool Present(int size) override;
    int SurfaceWidth(int size) const override;
    int SurfaceHeight(int size) const override;
    int SurfaceBytes() const override { return bytes_; }

    void ReleaseAll();
    int WaitVerticalBlank() override;
    bool RestoreSurfaces();

    // The beam: a scan-line reader (kDisplayNotImplemented when the hardware has none, as
    // here), the sleep used while waiting, and the vertical-blank wait. Tests replace them.
    struct Beam {
        std::function<int(int& line)> scanLine;
        std::function<void(int ms)> sleep;
        std::function<int()> verticalBlank;
        // Milliseconds of the clock the vertical blanks are counted on.
        std::function<std::int64_t()> clock;
        int refreshMs = 16;
    };
    Beam beam;

    // Geometry, for the viewer and tests.
    const std::array<QRect, 4>& ScreenStrips() const { return screenStrips_; }
    const std::array<QRect, 4>& DeviceStrips() const { return deviceStrips_; }
    const std::array<QRect, 4>& SourceStrips(int size) const { return sourceStrips_[size]; }
    int SurfaceCount() const { return count_; }
    const QImage& SurfaceImage(int size) const { return surfaces_[size].image; }
    QWidget* Primary() const { return primary_; }

    void WaitBeamInStrip(const QRect& strip);
    void WaitBeamLeaveStrip(const QRect& strip);

  private:
    friend class PrimarySurface;
    struct Surface {
        QImage image;
        bool locked = false;
    };

    void PaintStrips(QPainter& painter, int first, int last);
    QRect LogicalRect(const QRect& device) const;
    int ScanLine(int& line);

    int bytes_;
    QImage::Format format_;
    int screenHeight_;
    int sixthOfScreen_;
    QPointer<QWidget> window_;
    QPointer<QWidget> primary_;
    bool windowed_ = true;
    int count_ = 0;
    std::array<Surface, 3> surfaces_;
    QRect client_;
    std::array<QRect, 4> screenStrips_;
    std::array<QRect, 4> deviceStrips_;
    std::array<std::array<QRect, 4>, 3> sourceStrips_;
    // What the primary paints: surface, and the strips [first, last].
    int presentSize_ = -1;
    int presentFirst_ = 0;
    int presentLast_ = 3;
    std::int64_t lastPresentRefresh_ = -1;
};

}  // namespace tourview
