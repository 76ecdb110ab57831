/*
 * Draws one sheet showing every scene kind twice, as a still and as a cut from a panorama, for
 * judging the illustrator at a glance. SheetOfEveryKind picks the requests, preferring views found
 * in the sources, and WriteContactSheet has Illustrate draw them on several threads. Shrink and
 * Caption then place the results in a shared Sheet, which is encoded once all threads have
 * finished. The command reads the sources and joins the two steps.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "BuildData.h"
#include "Files.h"
#include "JpegWriter.h"
#include "Lettering.h"

namespace tourview::datagen {

namespace {

// Rows are packed, three bytes a pixel with no padding, so pixel (x, y) starts at (y * width + x)
// * 3.
struct Sheet {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Area average of a box of the picture (wrapping across a panorama's edge) into a w x h
// cell of the sheet at (x0, y0).
void Shrink(const Illustration& from, int bx, int by, int bw, int bh, Sheet& sheet, int x0,
            int y0, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbouring cells share their box edges, so no source pixel is skipped or counted
            // twice when shrinking: a box 10 wide in 4 cells splits at 0, 2, 5, 7 and 10.
            const int sx0 = bx + x * bw / w, sx1 = bx + (x + 1) * bw / w;
            const int sy0 = by + y * bh / h, sy1 = by + (y + 1) * bh / h;
            long sum[3] = {0, 0, 0};
            int n = 0;
            // At least one row and one column are read even where the box is smaller than the
            // cell, so n is never zero.
            for (int sy = sy0; sy < std::max(sy1, sy0 + 1); ++sy)
                for (int sx = sx0; sx < std::max(sx1, sx0 + 1); ++sx) {
                    // Adding the width before the second remainder brings negative columns into
                    // range: -1 becomes the last column. Rows are clamped instead, since a picture
                    // joins up only sideways.
                    const int wx = ((sx % from.width) + from.width) % from.width;
                    const int wy = std::clamp(sy, 0, from.height - 1);
                    const std::uint8_t* p =
                        &from.rgb[(static_cast<std::size_t>(wy) * from.width + wx) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                    ++n;
                }
            std::uint8_t* q =
                &sheet.rgb[(static_cast<std::size_t>(y0 + y) * sheet.width + x0 + x) * 3];
            for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(sum[c] / n);
        }
}

// Text that cannot be set leaves the cell without a caption rather than failing the sheet. The
// mask is cut at the sheet's right and bottom edges only, so x0 and y0 must not be negative.
void Caption(Sheet& sheet, int x0, int y0, std::string_view text, int size) {
    TextMask mask;
    if (!SetText(text, size, mask)) return;
    for (int y = 0; y < mask.height && y0 + y < sheet.height; ++y)
        for (int x = 0; x < mask.width && x0 + x < sheet.width; ++x) {
            const int a = mask.cover[static_cast<std::size_t>(y * mask.width + x)];
            std::uint8_t* q =
                &sheet.rgb[(static_cast<std::size_t>(y0 + y) * sheet.width + x0 + x) * 3];
            // Moves the pixel towards light grey by the mask's cover: on the background of 40, a
            // cover of 128 gives 40 + 195 * 128 / 255 = 137.
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<std::uint8_t>(q[c] + (235 - q[c]) * a / 255);
        }
}

// The seed depends only on the scene's number, so a scene without an example in the sources gets
// the same request on every run.
IllustrationRequest Fixed(Scene scene) {
    IllustrationRequest r;
    r.scene = scene;
    r.label = std::string(SceneName(scene));
    r.seed = 1000 + static_cast<std::uint64_t>(scene);
    return r;
}

}  // namespace

// Returns one cell per scene in enum order. Without sources, every cell uses the fixed request and
// its caption is the bare scene name.
std::vector<SheetCell> SheetOfEveryKind(const SourceSet* sources) {
    std::vector<SheetCell> cells;
    for (int s = 0; s < kSceneCount; ++s) {
        const auto scene = static_cast<Scene>(s);
        // Null means not found yet; once set, these point at the locals below, and the cell takes
        // copies before they go.
        const IllustrationRequest* still = nullptr;
        const IllustrationRequest* pano = nullptr;
        IllustrationRequest foundStill, foundPano, upright;
        bool haveUpright = false;
        if (sources != nullptr) {
            for (const SourcePlace& p : sources->places) {
                for (std::size_t v = 0; v < p.views.size(); ++v) {
                    const SourceView& view = p.views[v];
                    // Views with a picture file of their own are passed over, as the sheet is
                    // about drawn scenes.
                    if (!view.pictureFile.empty() || view.scene != scene) continue;
                    if (view.panorama && pano == nullptr) {
                        foundPano = RequestForView(p, v);
                        pano = &foundPano;
                    } else if (!view.panorama && !view.portrait && still == nullptr) {
                        foundStill = RequestForView(p, v);
                        still = &foundStill;
                    } else if (view.portrait && !haveUpright) {
                        upright = RequestForView(p, v);
                        haveUpright = true;
                    }
                }
                // An upright view alone does not end the search, because a later place may still
                // offer a wide one.
                if (still != nullptr && pano != nullptr) break;
            }
        }
        if (still == nullptr && haveUpright) {  // a kind shown only upright: drawn wide here
            foundStill = upright;
            foundStill.portrait = false;
            still = &foundStill;
        }
        SheetCell cell;
        if (still == nullptr && pano == nullptr) {
            cell.still = Fixed(scene);
            cell.panorama = cell.still;
            cell.panorama.panorama = true;
            cell.panorama.heading = 0;
        } else if (still == nullptr) {
            // The missing half reuses the found request with the panorama flag changed, so both
            // pictures keep the same label and seed.
            cell.panorama = *pano;
            cell.still = *pano;
            cell.still.panorama = false;
        } else if (pano == nullptr) {
            cell.still = *still;
            cell.panorama = *still;
            cell.panorama.panorama = true;
            cell.panorama.heading = 0;
        } else {
            cell.still = *still;
            cell.panorama = *pano;
        }
        cell.caption = std::string(SceneName(scene));
        if (sources != nullptr) {
            cell.caption += ": " + cell.still.label;
            // The second label is added only when it differs, so a cell filled from one view names
            // it once.
            if (cell.panorama.label != cell.still.label) cell.caption += ", " + cell.panorama.label;
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

bool WriteContactSheet(const std::vector<SheetCell>& cells, const std::string& path, bool small) {
    const int kCellW = small ? 150 : 240, kCellH = small ? 100 : 160, kGap = small ? 5 : 8;
    const int kCaption = small ? 15 : 20, kLetters = small ? 11 : 15;
    constexpr int kPerRow = 4;
    const int count = static_cast<int>(cells.size());
    // Rounds up, so a last row that is only partly filled still gets its space: 9 cells take 3
    // rows.
    const int rows = (count + kPerRow - 1) / kPerRow;
    Sheet sheet;
    // Each cell holds two pictures with a gap before, between and after: 2 * 240 + 3 * 8 = 504 at
    // full size, 2016 for the four across.
    sheet.width = kPerRow * (2 * kCellW + 3 * kGap);
    sheet.height = rows * (kCellH + kCaption + kGap) + kGap;
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, 40);
    // Every cell writes its own part of the sheet, so the cells are drawn side by side.
    std::atomic<int> next{0};
    auto work = [&] {
        // The atomic counter hands each index to exactly one thread, and a thread that finishes
        // early simply takes the next.
        for (int i; (i = next.fetch_add(1)) < count;) {
            const SheetCell& cell = cells[static_cast<std::size_t>(i)];
            const Illustration still = Illustrate(cell.still);
            const Illustration pano = Illustrate(cell.panorama);
            const int x0 = (i % kPerRow) * (2 * kCellW + 3 * kGap) + kGap;
            const int y0 = (i / kPerRow) * (kCellH + kCaption + kGap) + kGap;
            Caption(sheet, x0, y0, cell.caption, kLetters);
            Shrink(still, 0, 0, still.width, still.height, sheet, x0, y0 + kCaption, kCellW,
                   kCellH);
            // A still's shape of the panorama, around its landmark.
            const int bh = pano.height * 5 / 8, bw = bh * 3 / 2;
            // The cut is 5/8 of the height with 3/16 left above and below, and 3:2 like the cell,
            // so nothing is stretched. Its left edge may be negative near the panorama's seam;
            // Shrink wraps it.
            const int mid = pano.landmark.x;
            Shrink(pano, mid - bw / 2, pano.height * 3 / 16, bw, bh, sheet, x0 + kCellW + kGap,
                   y0 + kCaption, kCellW, kCellH);
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; the clamp then leaves one
    // thread.
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share of the work itself.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    // The workers use the sheet, the counter and the cells by reference, so they must end before
    // the sheet is encoded and these locals go.
    for (std::thread& t : pool) t.join();
    std::string jpeg;
    // The file is not touched if encoding fails.
    return EncodeJpeg(sheet.rgb, sheet.width, sheet.height, small ? 80 : 88, jpeg) &&
           WriteFileAtomically(path, jpeg);
}

// contact-sheet SRC OUT.jpg [--small]: the sheet of a source folder's scenes.
int ContactSheetCommand(int argc, char** argv) {
    bool small = false;
    std::vector<char*> names;
    // The flag may stand anywhere; the other arguments keep their order, so a misspelt flag counts
    // as a name and ends in the usage message.
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--small") {
            small = true;
        } else {
            names.push_back(argv[i]);
        }
    }
    if (names.size() != 2) {
        std::fprintf(stderr, "usage: contact-sheet SRC OUT.jpg [--small]\n");
        return 2;
    }
    argv = names.data();
    SourceSet set;
    std::string error;
    if (!ReadSources(argv[0], set, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!WriteContactSheet(SheetOfEveryKind(&set), argv[1], small)) {
        std::fprintf(stderr, "contact-sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace tourview::datagen
