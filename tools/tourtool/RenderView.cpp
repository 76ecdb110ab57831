// render-view: draws one view of a panorama through the engine, exactly as the viewer would
// at a given size, heading, tilt, field of view, quality and screen depth, and writes it as
// a PNG. Headings are degrees right of the panorama's middle column (where the viewer
// opens); tilts are degrees down from the horizon.
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KeyStream.h"
#include "MessageBoxes.h"
#include "PanoProgram.h"
#include "Panorama.h"
#include "PlainPanoSource.h"
#include "Subcommands.h"

namespace tourview::tool {
namespace {

// Loads run on the calling thread; a Cancel in a load box ends the command.
class ToolServices : public InlinePanoServices {
  public:
    // A 2:1 picture is drawn as the sphere the viewer shows, plain or from a data folder.
    explicit ToolServices(bool plain) : plain_(plain) { plainSource_.SetKeepSpheres(true); }
    // Raised by EndProgram and read by RenderView after the load, so the engine's request to quit
    // becomes exit code 1 instead of leaving from inside a callback.
    bool ended = false;

    PanoRowSource& Source() override {
        if (plain_) return plainSource_;
        return scrambledSource_;
    }
    void EndProgram() override { ended = true; }

  private:
    bool plain_;
    PlainPanoSource plainSource_;
    JpegPanoSource scrambledSource_;
};

struct Options {
    const char* pano = nullptr;
    const char* out = nullptr;
    int width = 1024, height = 768;
    double heading = 0, tilt = 0, fov = 60;
    int quality = 7;
    int depth = 32;
    bool plain = false;
};

int Fail(const char* text) {
    // Returns the bad-usage exit code so that callers can print and leave in one statement.
    std::fprintf(stderr, "tourtool render-view: %s\n", text);
    return 2;
}

bool ParseNumber(const char* s, double& v) {
    char* end = nullptr;
    v = std::strtod(s, &end);
    // The whole argument must be one finite number: an empty string, "60deg", "nan" and "inf" are
    // all refused.
    return end != s && *end == '\0' && std::isfinite(v);
}

int ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, without its value, matches none of the value branches and is
        // reported as unknown.
        const bool hasValue = i + 1 < argc;
        double v = 0;
        if (a == "--plain") {
            o.plain = true;
        } else if (a == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2)
                return Fail("bad --size");
        } else if ((a == "--heading" || a == "--tilt" || a == "--fov" || a == "--quality" ||
                    a == "--depth") &&
                   hasValue) {
            if (!ParseNumber(argv[++i], v)) return Fail(("bad " + a).c_str());
            if (a == "--heading") o.heading = v;
            if (a == "--tilt") o.tilt = v;
            if (a == "--fov") o.fov = v;
            // The fraction is dropped before the range check below, so 6.9 becomes quality 6.
            if (a == "--quality") o.quality = static_cast<int>(v);
            if (a == "--depth") o.depth = static_cast<int>(v);
        } else if (a.rfind("--", 0) == 0) {
            return Fail(("unknown option " + a).c_str());
        } else if (o.pano == nullptr) {
            o.pano = argv[i];
        } else if (o.out == nullptr) {
            o.out = argv[i];
        } else {
            return Fail("too many arguments");
        }
    }
    if (o.pano == nullptr || o.out == nullptr) return Fail("PANO and OUT.png are required");
    if (o.width < 2 || o.height < 1 || o.width > 8192 || o.height > 8192) return Fail("bad --size");
    if (o.quality < 0 || o.quality > 7) return Fail("--quality is 0..7");
    if (o.depth != 16 && o.depth != 24 && o.depth != 32) return Fail("--depth is 16, 24 or 32");
    if (!(o.fov > 0 && o.fov < 180)) return Fail("--fov is between 0 and 180");
    return 0;
}

QImage SurfaceImage(const MemoryDisplay& display) {
    const int w = display.SurfaceWidth(FullSize), h = display.SurfaceHeight(FullSize);
    const int bytes = display.SurfaceBytes();
    const QImage::Format format = bytes == 2   ? QImage::Format_RGB16
                                  : bytes == 3 ? QImage::Format_BGR888
                                               : QImage::Format_RGB32;
    QImage image(w, h, format);
    // Copied row by row because QImage pads each scan line to a multiple of 4 bytes: at 24 bits a
    // row 1023 pixels wide holds 3069 bytes but takes 3072.
    for (int y = 0; y < h; ++y) {
        std::memcpy(image.scanLine(y), display.SurfaceRow(FullSize, y),
                    static_cast<std::size_t>(w) * bytes);
    }
    return image;
}

}  // namespace

// Sets up the engine over an in-memory display, loads the panorama, aims the view, renders once
// and saves the surface. The services are declared before the engine, so they outlive the pointer
// it holds to them.
int RenderView(int argc, char** argv) {
    Options o;
    if (const int bad = ParseOptions(argc, argv, o); bad != 0) return bad;
    if (std::getenv("TOURVIEW_MESSAGE_BOXES") == nullptr) SetMessageBoxHandler(PrintMessageBox);

    ToolServices services(o.plain);
    PanoEngine engine;
    engine.SetServices(&services);
    engine.screenDepth = o.depth;
    auto display = std::make_unique<MemoryDisplay>(o.depth, o.width, o.height);
    // The engine takes ownership of the display below; this plain pointer is kept to read the
    // pixels back and is valid only while the engine keeps that display.
    MemoryDisplay* surfaces = display.get();
    engine.display = std::move(display);
    engine.PanoInit(nullptr, o.width, o.height);
    engine.ChooseQualityLadder(o.depth, BestVectorIsa() != VectorIsa::Scalar);
    engine.StillQuality = o.quality;
    engine.PanoSetupDisplay(nullptr, o.width, o.height, false);

    if (!engine.PanoLoad(o.pano) || services.ended) {
        std::fprintf(stderr, "tourtool render-view: %s not loaded\n", o.pano);
        return 1;
    }
    // The engine takes angles in whole hundredths of a degree, so 60 becomes 6000. Rounding
    // matters because 0.29 * 100 comes out just under 29 and a plain cast would give 28.
    engine.PanoSetZoom(static_cast<int>(std::lround(o.fov * 100)));
    // Centring comes first because the turn is relative: --heading then counts from the middle
    // column.
    engine.PanoCentreHeading();
    engine.PanoTurn(static_cast<int>(std::lround(o.heading * 100)), true);
    engine.PanoTilt(static_cast<int>(std::lround(o.tilt * 100)), false);
    if (!engine.PanoRender(FullSize, true)) {
        std::fprintf(stderr, "tourtool render-view: nothing rendered\n");
        return 1;
    }
    if (!SurfaceImage(*surfaces).save(o.out, "PNG")) {
        std::fprintf(stderr, "tourtool render-view: cannot write %s\n", o.out);
        return 1;
    }
    // The level reported is the one left after stepping past disabled ladder entries, so it can
    // differ from --quality.
    const int level = StepDownPastDisabled(engine.Ladder(), engine.StillQuality);
    // Heading and tilt are read back from the engine in sixteenths of a panorama pixel and turned
    // into degrees, with 16 * panoWidth units to the full circle. The heading's zero is half the
    // width rounded to a whole column: a width of 1001 gives 8016 & ~15 = 8016, column 501. With a
    // width of 1000 the zero is 8000, so a Heading of 12000 prints as 90.00. Tilt is measured from
    // the middle row and also divides by the width, since a pixel spans the same angle both ways.
    std::printf(
        "%s: %dx%d, panorama %dx%d, heading %.2f, tilt %.2f, fov %.2f, level %d, %d-bit\n", o.out,
        o.width, o.height, engine.panoWidth, engine.panoHeight,
        (engine.Heading - ((8 * engine.panoWidth + 8) & ~15)) * 360.0 / (16.0 * engine.panoWidth),
        (engine.Tilt - 8.0 * (engine.panoHeight - 1)) * 360.0 / (16.0 * engine.panoWidth),
        engine.FieldOfView / 100.0, level, o.depth);
    return 0;
}

}  // namespace tourview::tool
