// The view state and its limits, the lazy table chain per render size, and rendering
// through the quality ladder. Loading lives in PanoLoad.cpp.
#include "Panorama.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tourview {

namespace {

// Borrowed pointer: nothing here deletes it, so an installed engine must outlive its use through
// Pano(). Null means that the built-in instance serves.
PanoEngine* installedEngine = nullptr;

}  // namespace

PanoEngine& Pano() {
    if (installedEngine != nullptr) return *installedEngine;
    // Made on the first call that finds no installed engine, and never deleted, so its destructor
    // does not run at exit and references to it stay usable until the process ends.
    static PanoEngine* program = new PanoEngine();
    return *program;
}

void InstallPanoEngine(PanoEngine* engine) {
    installedEngine = engine;
}

PanoEngine::PanoEngine() {
    // The index is bytes per pixel less 2, which ChooseQualityLadder and Ladder() both rely on.
    ladders_[0] = MakeQualityLadder(2);
    ladders_[1] = MakeQualityLadder(3);
    ladders_[2] = MakeQualityLadder(4);
}

PanoEngine::~PanoEngine() {
    // Members are destroyed only after this body, so the preload is cancelled, with waiting asked
    // for, while the buffers and flags that the load steps use still exist.
    PanoCancelPreload(true);
}

// ---- view state ----

void PanoEngine::InvalidateViews(bool radius) {
    // Row and column tables depend on the tilt, radius tables only on the render size and field of
    // view, so a tilt change passes radius false and keeps them. The heading is in none of them:
    // it goes to the renderer with each frame, which is why PanoTurn invalidates nothing.
    for (PanoSizeState& s : sizes) {
        s.table.rowsValid = false;
        s.table.columnsValid = false;
        if (radius) s.radius.valid = false;
    }
    // A sphere's tables rebuild themselves when the view changes; this is for a forced
    // rebuild (the tilt timing) at an unchanged view.
    if (sphere_)
        for (SphereTable& t : sphere_->tables)
            t.level = -1;
}

void PanoEngine::RecomputeTiltLimitState() {
    // Bit 2 is set at the top limit and bit 1 at the bottom one; both are set, giving 3, when the
    // field of view leaves no room to tilt. The reported state starts at -1, so the first call
    // always reports.
    TiltLimitState = (Tilt <= TiltMin ? 2 : 0) | (Tilt >= TiltMax ? 1 : 0);
    if (TiltLimitState != reportedTiltLimitState) {
        reportedTiltLimitState = TiltLimitState;
        if (onTiltLimitState) onTiltLimitState(TiltLimitState);
    }
}

// Turns by whole half columns (8 sixteenths) and returns the hundredths of a degree not used, for
// the caller to carry into its next turn. With W 3600 a half column is 5 hundredths: angle 7 gives
// 11 sixteenths, one half column and remainder 2. To the nearest, angle 8 gives 12 + 4, so two
// half columns and remainder -2.
int PanoEngine::PanoTurn(int angle, bool toNearest) {
    if (angle == 0) return 0;
    const int W = panoWidth;
    if (W <= 0) return angle;
    const int halfColumns = (HundredthsToSixteenths(angle, W) + (toNearest ? 4 : 0)) >> 3;
    const int remainder =
        angle - static_cast<int>(static_cast<std::int64_t>(halfColumns) * 18000 / W);
    const int turn = 16 * W;
    int heading = Heading + 8 * halfColumns;
    // The remainder of a negative number is negative in C++, so the heading is lifted to zero or
    // above before it is wrapped into one turn.
    while (heading < 0)
        heading += turn;
    Heading = (heading % turn) & ~7;
    return remainder;
}

bool PanoEngine::PanoTilt(int angle, bool force) {
    // The upper bound is raised to TiltMin if need be, because std::clamp requires ordered bounds.
    const int t = std::clamp(Tilt + HundredthsToSixteenths(angle, panoWidth), TiltMin,
                             std::max(TiltMin, TiltMax));
    // With force, the tables are dropped even at an unchanged tilt, so the next frame has to
    // rebuild them.
    if (!force && t == Tilt) return false;
    InvalidateViews(false);
    Tilt = t;
    RecomputeTiltLimitState();
    return true;
}

void PanoEngine::PanoCentreHeading() {
    // The middle, 8 W sixteenths, rounded to a whole column: an even W gives column W / 2, while W
    // 3601 gives 28816, which is column 1801.
    Heading = (8 * panoWidth + 8) & ~15;
}

bool PanoEngine::PanoCentreTilt() {
    // For strips and spheres alike the limits lie evenly about 8 (H - 1), so their mean is the
    // horizon.
    const int t = (TiltMin + TiltMax) / 2;
    if (t == Tilt) return false;
    InvalidateViews(false);
    Tilt = t;
    RecomputeTiltLimitState();
    return true;
}

// A sphere's Tilt runs in sixteenth rows from the top pole (-8, half a row above row 0's
// centre) to the bottom one (16 H - 8); 8 (H - 1), the middle, is the horizon. The field of
// view keeps within SphereFovLimits of the window: wide enough for 120 degrees across,
// close enough for two screen pixels to a picture pixel.
bool PanoEngine::ResetSphereLimits(bool newPanorama) {
    const int W = panoWidth;
    const int H = panoHeight;
    if (W == 0 || H == 0 || clientWidth == 0 || clientHeight == 0) return false;
    const SphereFovRange range = SphereFovLimits(clientWidth, clientHeight, W);
    // Rounding the minimum up and the maximum down keeps both whole hundredths inside the exact
    // range. If no whole hundredth fits between them, the maximum is raised to the minimum.
    FovMin = static_cast<int>(std::ceil(range.min * 100));
    FovMax = std::max(FovMin, static_cast<int>(std::floor(range.max * 100)));
    FieldOfView = std::clamp(FieldOfView, FovMin, FovMax);
    TiltMin = -8;
    TiltMax = 16 * H - 8;
    return ApplyLimits(newPanorama);
}

// After new limits: a new panorama starts facing its middle column at the horizon, else the
// tilt is brought within them.
bool PanoEngine::ApplyLimits(bool newPanorama) {
    if (newPanorama) {
        Heading = (8 * panoWidth + 8) & ~15;
        Tilt = 8 * (panoHeight - 1);
    } else {
        Tilt = std::clamp(Tilt, TiltMin, TiltMax);
    }
    RecomputeTiltLimitState();
    InvalidateViews(false);
    return true;
}

void PanoEngine::SyncSphereView() {
    const int W = panoWidth;
    const int H = panoHeight;
    if (!sphere_ || W == 0 || H == 0) return;
    // The middle column becomes 0 degrees and the heading runs from -180 up to 180. Tilt is turned
    // over, as picture rows count downwards: -8 becomes +90 degrees, 8 (H - 1) becomes 0 and 16 H
    // - 8 becomes -90.
    sphere_->heading = static_cast<double>(Heading - 8 * W) * 360.0 / (16.0 * W);
    sphere_->tilt =
        std::clamp(static_cast<double>(8 * (H - 1) - Tilt) * 180.0 / (16.0 * H), -90.0, 90.0);
    sphere_->fov = FieldOfView / 100.0;
}

// Derives a strip's zoom and tilt limits from the picture and window heights. It must run again
// after each zoom, since the tilt range depends on the field of view. On false the previous limits
// stay in force.
bool PanoEngine::PanoResetLimits(bool newPanorama) {
    if (sphereShown_) return ResetSphereLimits(newPanorama);
    const int W = panoWidth;
    const int H = panoHeight;
    if (W == 0 || H == 0 || clientHeight == 0) return false;
    // The widest view shows the strip's full height; the closest enlarges a picture row to six
    // screen pixels. W 3600, H 900 and a window 600 high give 9000 and 1000 hundredths of a
    // degree. A window more than six times the strip's height leaves no valid range.
    const int fovMax = static_cast<int>(static_cast<std::int64_t>(H) * 36000 / W);
    const int fovMin = static_cast<int>(static_cast<std::int64_t>(fovMax) * clientHeight / (6 * H));
    if (fovMax < fovMin) return false;
    FovMax = fovMax;
    FovMin = fovMin;
    FieldOfView = std::clamp(FieldOfView, FovMin, FovMax);
    // The tilt room each way is half the rows outside the view, in sixteenths. With H 900, FovMax
    // 9000 and a field of view of 6000, 600 rows show and 300 do not, so 150 rows, or 2400
    // sixteenths, are left on either side of the horizon.
    const int spare = static_cast<int>(static_cast<std::int64_t>(H) * (FovMax - FieldOfView) * 8 /
                                       std::max(FovMax, 1));
    TiltMin = 8 * (H - 1) - spare;
    TiltMax = 8 * (H - 1) + spare;
    return ApplyLimits(newPanorama);
}

bool PanoEngine::PanoZoomBy(int numerator, int denominator) {
    if (denominator == 0 || FovMax == 0) return false;
    return PanoSetZoom(
        static_cast<int>(static_cast<std::int64_t>(FieldOfView) * numerator / denominator));
}

bool PanoEngine::PanoSetZoom(int fieldOfView) {
    if (FovMax == 0) return false;  // no panorama has set limits yet
    const int f = std::clamp(fieldOfView, FovMin, FovMax);
    if (f == FieldOfView) return false;
    FieldOfView = f;
    // Needs the new field of view already stored, as it works out the tilt range from it. It
    // leaves the radius tables valid, so they are dropped separately on the next line.
    PanoResetLimits(false);
    InvalidateViews(true);
    return true;
}

void PanoEngine::PanoSetFieldOfView(int fieldOfView) {
    if (fieldOfView == FieldOfView) return;
    FieldOfView = fieldOfView;
    InvalidateViews(true);
}

int PanoEngine::ZoomLimitState() const {
    // 1 is the closest zoom and 2 the widest; when the two limits coincide the answer is 1.
    if (FieldOfView <= FovMin) return 1;
    if (FieldOfView >= FovMax) return 2;
    return 0;
}

// Creates the surfaces and sizes the three render sizes to match them. The client size is stored
// even when a zero width then makes the call fail.
bool PanoEngine::PanoSetupDisplay(PanoWindow win, int a, int b, bool test) {
    if (!display) return false;
    window = win;
    display->ClientSize(win, clientWidth, clientHeight);

    // Half and quarter size serve until a ladder is chosen. After that each level gives its size
    // in 64ths, so a field of 48 turns a width of 800 into 600.
    int w1 = a / 2, h1 = b / 2, w2 = a / 4, h2 = b / 4;
    if (LadderChosen()) {
        const QualityLadder& ladder = Ladder();
        const int q1 = ladder[static_cast<std::size_t>(std::clamp(SpinQuality, 0, 7))].SizeField();
        const int q2 = ladder[static_cast<std::size_t>(std::clamp(TiltQuality, 0, 7))].SizeField();
        w1 = a * q1 / 64;
        h1 = b * q1 / 64;
        w2 = a * q2 / 64;
        h2 = b * q2 / 64;
    }
    // Rounds the tilt height up to a multiple of four, so 150 becomes 152.
    h2 = (h2 + 3) & ~3;
    if (a == 0) return false;

    if (test) {
        // For the timing test both surfaces get the full size, and the spin and tilt sizes are
        // left at zero, which makes PanoRender refuse them.
        display->CreateSurfaces(win, true, a, b, a, b);
        w1 = h1 = w2 = h2 = 0;
    } else {
        display->CreateSurfaces(win, false, w1, h1, w2, h2);
    }
    const int dims[kRenderSizes][2] = {{a, b}, {w1, h1}, {w2, h2}};
    display->UpdateScreenRects();
    for (int s = 0; s < kRenderSizes; ++s) {
        PanoSizeState& size = sizes[s];
        size.width = std::max(dims[s][0], 0);
        size.height = std::max(dims[s][1], 0);
        size.table.width = size.width;
        size.table.height = size.height;
        size.table.rowsValid = size.table.columnsValid = false;
        size.radius.valid = false;
        // One table entry for two pixels, rounded up: 5 x 3 needs 8. The storage only grows, so
        // going back to a smaller window allocates nothing.
        const std::size_t need = (static_cast<std::size_t>(size.width) * size.height + 1) / 2;
        if (size.table.entries.size() < need) size.table.entries.resize(need);
    }
    return true;
}

// ---- tables ----

ViewGeometry PanoEngine::Geometry() const {
    ViewGeometry g;
    g.panoWidth = panoWidth;
    g.panoHeight = panoHeight;
    g.tilt = Tilt;
    g.clientHeight = clientHeight;
    g.focal = focal;
    return g;
}

void PanoEngine::BuildRows(int s) {
    if (s < 0 || s >= kRenderSizes || panoWidth <= 0 || panoHeight <= 0 || clientHeight <= 0)
        return;
    PanoSizeState& size = sizes[s];
    if (size.width < 2 || size.height < 1) return;
    // The angle table depends on the panorama's width alone and is shared by all sizes.
    if (!angles.Valid() || angles.Width() != panoWidth) angles.Build(panoWidth);
    if (!size.radius.valid) {
        // The focal length is in window units and is scaled to each size's height: a size 300 high
        // in a window 600 high uses half of it. It must be set before Geometry() copies it below.
        focal = FocalLength(clientHeight, FieldOfView);
        size.radius.Build(size.width, size.height, size.height * focal / clientHeight);
    }
    tourview::BuildRows(size.table, size.radius, angles, Geometry());
}

void PanoEngine::BuildColumns(int s) {
    if (s < 0 || s >= kRenderSizes) return;
    PanoSizeState& size = sizes[s];
    // Columns build on the rows. BuildRows returns silently when a size or the panorama is
    // unusable, so the flag is tested again before going on.
    if (!size.table.rowsValid) BuildRows(s);
    if (!size.table.rowsValid) return;
    tourview::BuildColumns(size.table, size.radius, angles, Geometry());
}

// ---- rendering ----

void PanoEngine::ChooseQualityLadder(int depth, bool vectorUnit) {
    ladderBytes_ = LadderBytesForDepth(depth);
    QualityLadder& ladder = ladders_[ladderBytes_ - 2];
    for (QualityLevel& level : ladder) {
        // The flag is cleared as well as set, so a later call with a vector unit brings the levels
        // back.
        if (level.NeedsMmx() && !vectorUnit) {
            level.word |= QualityLevel::kDisabled;
        } else {
            level.word &= ~QualityLevel::kDisabled;
        }
    }
}

const QualityLadder& PanoEngine::Ladder() const {
    // Before a ladder is chosen the screen depth picks one, so the index is valid from the start.
    const int bytes = ladderBytes_ != 0 ? ladderBytes_ : LadderBytesForDepth(screenDepth);
    return ladders_[bytes - 2];
}

// Small frames are drawn here: the pool's threads start with the first frame worth them.
template <class Renderer, class Job>
void PanoEngine::Draw(Renderer render, const Job& job) {
    // The product is taken in 64 bits so that a large frame cannot overflow it.
    if (static_cast<std::int64_t>(job.width) * job.height < RenderPool::kMinPixels) {
        render(job);
        return;
    }
    if (!pool_) pool_ = std::make_unique<RenderPool>(renderThreads_);
    pool_->Render(render, job);
}

bool PanoEngine::RunSphereRenderer(int bytes, int filter, std::uint8_t* const* rows, int width,
                                   int height, int s) {
    // The view is converted anew for each frame, so code that changes Heading, Tilt or FieldOfView
    // need not tell the sphere.
    SyncSphereView();
    SphereJob job;
    if (!PrepareSphereJob(*sphere_, s, width, height, rows, &job)) return false;
    const SphereRenderer render = FindSphereRenderer(bytes, static_cast<SpanFilter>(filter), isa);
    if (render == nullptr) return false;
    Draw(render, job);
    return true;
}

bool PanoEngine::RunRenderer(int bytes, int filter, std::uint8_t* const* rows, int width,
                             int height, int s) {
    if (sphereShown_) return RunSphereRenderer(bytes, filter, rows, width, height, s);
    // The tables must have been built for exactly this size, because the renderer walks their
    // entries by the job's width and height.
    const ViewTable& table = sizes[s].table;
    if (!table.columnsValid || !table.rowsValid || table.width != width || table.height != height)
        return false;
    const PanoBuffer& buffer = buffers[currentBuffer];
    if (!buffer.Allocated() || buffer.Rows() <= panoHeight || panoHeight > PanoBuffer::kMaxHeight)
        return false;
    const SpanRenderer render = FindSpanRenderer(bytes, static_cast<SpanFilter>(filter), isa);
    if (render == nullptr) return false;

    // The job points into this array on the stack, so drawing has to finish before the function
    // returns.
    const std::uint32_t* src[PanoBuffer::kMaxHeight + 2];
    for (int i = 0; i < panoHeight; ++i)
        src[i] = buffer.Row(i);
    // The last row is repeated below the picture, so a read one row past the bottom still finds
    // picture pixels.
    src[panoHeight] = src[panoHeight - 1];

    SpanJob job;
    job.width = width;
    job.height = height;
    job.heading = static_cast<std::uint32_t>(Heading);
    job.turn = static_cast<std::uint32_t>(16 * panoWidth);
    job.viewTable = table.entries.data();
    job.dstRows = rows;
    job.srcRows = src;
    job.srcHeight = panoHeight;
    job.srcPitch = PanoBuffer::kPitch;
    Draw(render, job);
    return true;
}

// Draws one size into its surface and, unless told not to, presents it. A false return leaves
// lastRenderedSize unchanged.
bool PanoEngine::PanoRender(int s, bool noPresent) {
    s = std::clamp(s, 0, kRenderSizes - 1);
    if (clientWidth == 0 || clientHeight == 0 || panoWidth == 0 || !display) return false;
    PanoSizeState& size = sizes[s];
    if (size.width < 2 || size.height < 1) return false;
    // A field of view set without limits is brought within this panorama's.
    if (FovMax != 0 && (FieldOfView < FovMin || FieldOfView > FovMax)) PanoResetLimits(false);
    if (!sphereShown_) {
        // BuildColumns makes missing rows itself; the next line covers columns that are valid
        // without rows.
        if (!size.table.columnsValid) BuildColumns(s);
        if (!size.table.rowsValid) BuildRows(s);
        if (!size.table.columnsValid) return false;
    }

    const int index = s == FullSize ? StillQuality : s == SpinSize ? SpinQuality : TiltQuality;
    const int level = StepDownPastDisabled(Ladder(), index);
    const QualityLevel q = Ladder()[static_cast<std::size_t>(level)];
    const int bytes = q.Bytes();
    // UI work run during this wait may remove the display, so it is tested on each pass and again
    // after the loop.
    while (display && display->SurfaceReady(s) == 2) {
        if (services_ == nullptr) break;
        services_->ProcessPendingUiWork();
    }
    if (!display) return false;
    // The surface must hold the whole size in the renderer's pixel format.
    if (bytes != display->SurfaceBytes() || display->SurfaceWidth(s) < size.width ||
        display->SurfaceHeight(s) < size.height)
        return false;

    frameRows_.resize(static_cast<std::size_t>(display->SurfaceHeight(s)));
    if (display->LockSurface(s, frameRows_.data()) == nullptr) return false;
    const bool drawn =
        RunRenderer(bytes, q.Filter(), frameRows_.data(), size.width, size.height, s);
    // Unlocked before the result is looked at, so a failed draw does not leave the surface locked.
    display->UnlockSurface(s);
    if (!drawn) return false;
    if (!noPresent) display->Present(s);
    lastRenderedSize = s;
    return true;
}

bool PanoEngine::PanoPresent(int s) {
    if (!display) return false;
    return display->Present(std::clamp(s, 0, kRenderSizes - 1));
}

// Draws the current view at the window's full render size, stamps the mark and stretches the
// result to a x b. The display's surfaces are not touched, but the full size must have been set
// up.
bool PanoEngine::PanoRenderToBitmap(PanoBitmap& bitmap, int a, int b) {
    if (panoWidth == 0 || !display || a <= 0 || b <= 0) return false;
    PanoSizeState& size0 = sizes[FullSize];
    if (size0.width < 2 || size0.height < 1) return false;
    if (!sphereShown_) {
        if (!size0.table.columnsValid) BuildColumns(FullSize);
        if (!size0.table.columnsValid) return false;
    }

    if (!bitmap.SetFormat(a, b, 3)) return false;
    // Only a 24-bit screen and an equal size let the renderer write straight into the caller's
    // bitmap; otherwise a temporary one in the screen's format takes the frame.
    const bool direct = screenDepth == 24 && a == size0.width && b == size0.height;
    std::unique_ptr<PanoBitmap> temporary;
    PanoBitmap* target = &bitmap;
    int bytes = 3;
    if (!direct) {
        bytes = LadderBytesForDepth(screenDepth);
        temporary = bitmap.NewBitmap();
        if (!temporary || !temporary->SetFormat(size0.width, size0.height, bytes)) return false;
        target = temporary.get();
    }
    const int height = size0.height;
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(height));
    for (int i = 0; i < height; ++i)
        rows[static_cast<std::size_t>(i)] = target->Row(i);

    // The still level's filter, in the target's pixel format.
    const int level = StepDownPastDisabled(Ladder(), StillQuality);
    // Only the filter is taken from the level, since the pixel format follows the target bitmap.
    const int filter = Ladder()[static_cast<std::size_t>(level)].Filter();
    if (!RunRenderer(bytes, filter, rows.data(), size0.width, height, FullSize)) return false;

    // The mark's size follows the height it is drawn at, 768 rows giving 10 points, and it is
    // drawn before the stretch so that it scales with the picture.
    const int points = target == &bitmap ? b * 7 / 512 : height * 7 / 512;
    const int bh = target == &bitmap ? b : height;
    const int bw = target == &bitmap ? a : size0.width;
    int tw = 0, th = 0, sw = 0, sh = 0;
    target->TextExtent(ViewMarkText, points, tw, th);
    target->TextExtent("  ", points, sw, sh);
    // Bottom right, two spaces in from the edge and a third of the text height up: text 15 high
    // starts 20 rows above the bottom.
    target->DrawText(bw - tw - sw, bh - th * 4 / 3, ViewMarkText, points);

    if (temporary) bitmap.StretchFrom(*temporary);
    return true;
}

}  // namespace tourview
