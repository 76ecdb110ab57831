// Where a printed screen picture lands on the page, its bands, and the caption's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PrintLayout.h"

namespace tourview {
namespace {

TEST(PrintLayout, BandsAreEvenAtLeastSixteenAndTileTheSourceAfterTheirPad) {
    const struct {
        int length, count, size, pad;
    } cases[] = {
        {768, 16, 48, 0}, {770, 17, 46, 12},  // 49 is odd, so one band more
        {512, 16, 32, 0},                     // a portrait page's horizontal bands down the height
        {20, 16, 2, 12},  {5, 16, 2, 27},     // the first bands are all pad
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const BandPlan plan = PlanBands(c.length);
        EXPECT_EQ(plan.count, c.count);
        EXPECT_EQ(plan.size, c.size);
        EXPECT_EQ(plan.pad, c.pad);
        // Every source pixel goes to exactly one band, in order.
        std::vector<int> seen(static_cast<std::size_t>(c.length), 0);
        int next = 0;
        for (int j = 0; j < plan.count; ++j) {
            const BandPlan::Slice slice = plan.SliceOf(j);
            EXPECT_EQ(slice.first, next) << j;
            EXPECT_EQ(slice.into + slice.length, plan.size) << j;
            for (int x = slice.first; x < slice.first + slice.length; ++x)
                ++seen[static_cast<std::size_t>(x)];
            next = slice.first + slice.length;
        }
        EXPECT_EQ(next, c.length);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), c.length);
    }
}

TEST(PrintLayout, ThePictureKeepsItsShapeCentredOnThePage) {
    const struct {
        int ws, hs, pw, ph;
        PageRect expected;
    } cases[] = {
        // A wide picture on an upright page: full width, centred vertically.
        {768, 512, 4800, 6800, {0, (6800 - 4800 * 512 / 768) / 2, 4800, 6800 - 1800}},
        // A tall picture on a landscape page: full height, centred across.
        {400, 600, 6800, 4800, {(6800 - 4800 * 400 / 600) / 2, 0, 6800 - 1800, 4800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ws);
        EXPECT_EQ(PagePlacement(c.ws, c.hs, c.pw, c.ph), c.expected);
    }
}

TEST(PrintLayout, TheBodySplitsAtSpacesAfterAThirdAndTwoThirds) {
    using Lines = std::array<std::string, 3>;
    EXPECT_EQ(SplitIntoThreeLines("aaa bbb ccc ddd eee fff"),
              (Lines{"aaa bbb", "ccc ddd", "eee fff"}));
    // No space after the second cut: the second line takes the rest.
    EXPECT_EQ(SplitIntoThreeLines("aaaa bbbb cccccccccccc"),
              (Lines{"aaaa bbbb", "cccccccccccc", ""}));
    // No space after the first cut at all.
    EXPECT_EQ(SplitIntoThreeLines("a longwordwithoutanyspaces"),
              (Lines{"a longwordwithoutanyspaces", "", ""}));
    EXPECT_EQ(SplitIntoThreeLines(""), (Lines{"", "", ""}));
}

}  // namespace
}  // namespace tourview
