/*
 * Works out in integers where a picture sits on its page, how it is cut into even-sized bands,
 * whose plan SliceOf then turns into source ranges, and where a caption breaks.
 */
#include "PrintLayout.h"

#include <algorithm>

namespace tourview {

PageRect PagePlacement(int sourceW, int sourceH, int pageW, int pageH) {
    PageRect r;
    if (sourceW <= 0 || sourceH <= 0) return r;
    const long long ws = sourceW, hs = sourceH, pw = pageW, ph = pageH;
    // Cross-multiplying compares the shapes without fractions, in 64 bits against overflow. An 800
    // x 600 source on a 2000 x 3000 page takes the other branch: full width, top 750, bottom 2250.
    if (ph * ws < pw * hs) {
        r.top = 0;
        r.bottom = pageH;
        r.left = static_cast<int>((pw - ph * ws / hs) / 2);
        r.right = pageW - r.left;
    } else {
        r.left = 0;
        r.right = pageW;
        r.top = static_cast<int>((ph - pw * hs / ws) / 2);
        r.bottom = pageH - r.top;
    }
    return r;
}

BandPlan PlanBands(int length) {
    BandPlan plan;
    if (length <= 0) return plan;
    for (int n = 16;; ++n) {
        // A source of 16 pixels or less would give one-pixel bands for ever: take two.
        const int s = std::max(2, (length + n - 1) / n);
        // Adding bands until the rounded-up size is even ends at the latest when the size reaches
        // 2. A length of 600 gives 16 bands of 38 and a pad of 8.
        if (s % 2 == 0) {
            plan.count = n;
            plan.size = s;
            plan.pad = s * n - length;
            return plan;
        }
    }
}

BandPlan::Slice BandPlan::SliceOf(int j) const {
    // On a source shorter than the pad the first bands are white throughout.
    const int start = size * j - pad;
    // With size 38 and pad 8, band 0 takes source pixels 0 to 29 at offset 8, and band 1 starts at
    // pixel 30.
    const int into = std::min(size, std::max(0, -start));
    return {std::max(0, start), size - into, into};
}

std::array<std::string, 3> SplitIntoThreeLines(std::string_view body) {
    std::array<std::string, 3> lines;
    const std::size_t n = body.size();
    const std::size_t first = body.find(' ', n / 3);
    if (first == std::string_view::npos) {
        lines[0] = std::string(body);
        return lines;
    }
    lines[0] = std::string(body.substr(0, first));
    const std::size_t second = body.find(' ', std::max(first + 1, 2 * n / 3));
    if (second == std::string_view::npos) {
        lines[1] = std::string(body.substr(first + 1));
        return lines;
    }
    lines[1] = std::string(body.substr(first + 1, second - first - 1));
    lines[2] = std::string(body.substr(second + 1));
    return lines;
}

}  // namespace tourview
