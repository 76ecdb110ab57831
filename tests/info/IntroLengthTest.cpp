// The signature tune against the animated title it accompanies: the intro ends with the tune,
// so the tune must outlast the frame and both gliding lines, with the finished title resting
// on screen for a few seconds, at every screen size.
#include <gtest/gtest.h>

#include "Midi.h"
#include "TwAnim.h"

namespace tourview {
namespace {

TEST(IntroLength, TheTuneOutlastsTheWholeTitleAndLetsItRest) {
    datagen::MidiSummary tune;
    std::string error;
    ASSERT_TRUE(datagen::ParseMidi(datagen::ComposeSignatureTune(), tune, error)) << error;
    // The screens the program is laid out for, up to the common laptop panels. (The lines
    // glide two pixels a tick, so a wider screen takes longer: at 1920 pixels about 30 s.)
    for (const QSize screen :
         {QSize(800, 600), QSize(1024, 768), QSize(1280, 720), QSize(1366, 768)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
        TTwAnimWin anim(QPoint(0, 0), screen);
        anim.TextScrollBox->Start();
        anim.TextScrollBox2->Start();
        const int lineTicks =
            anim.TextScrollBox->TicksNeeded() + anim.TextScrollBox2->TicksNeeded();
        ASSERT_GT(lineTicks, 0);
        const double title = (TTwAnimWin::kStartAfterMs + GrowFrame::kSteps * GrowFrame::kPeriodMs +
                              lineTicks * anim.titlePeriodMs) /
                             1000.0;
        EXPECT_GE(tune.seconds, title + 3.0) << "title " << title << " s";
        // and not so long that the finished title outstays its welcome
        EXPECT_LE(tune.seconds, title + 8.0) << "title " << title << " s";
    }
}

}  // namespace
}  // namespace tourview
