// The intro's growing frame: from the logo's rectangle to the whole screen in 80 steps.
#include <gtest/gtest.h>

#include "TwAnim.h"

namespace tourview {
namespace {

TEST(GrowFrame, GrowsFromTheLogoToTheScreenEdgesInExactlyEightySteps) {
    const struct {
        QSize screen;
        QRect logo;
    } cases[] = {
        {{800, 600}, {219, 140, 362, 201}},
        // Wide: the logo keeps its shape and is centred.
        {{1024, 600}, {331, 140, 362, 201}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.width());
        GrowFrame grow;
        grow.Start(c.logo, c.screen);
        EXPECT_EQ(grow.frame, c.logo);
        QRect before = grow.frame;
        for (int step = 1; step <= GrowFrame::kSteps; ++step) {
            const QRect after = grow.Step(c.screen);
            ASSERT_TRUE(after.contains(before)) << step;
            // The frame stays centred as it grows: equal margins left and right.
            EXPECT_EQ(after.left(), c.screen.width() - 1 - after.right()) << step;
            if (step < GrowFrame::kSteps) {
                EXPECT_NE(after, QRect(QPoint(0, 0), c.screen)) << step;
            }
            before = after;
        }
        EXPECT_EQ(grow.frame, QRect(QPoint(0, 0), c.screen));
        EXPECT_EQ(grow.stepsLeft, 0);
        // Growing stops there.
        EXPECT_EQ(grow.Step(c.screen), QRect(QPoint(0, 0), c.screen));
    }
}

}  // namespace
}  // namespace tourview
