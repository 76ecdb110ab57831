// The player's own reading of a MIDI file: the piece's length through its tempo map, and
// refusal of anything that is not a Standard MIDI File.
#include <gtest/gtest.h>

#include "MidiFile.h"
#include "TestPiece.h"

namespace tourview {
namespace {

TEST(MidiTiming, AgreesWithTheDataBuildersReaderOnTheTunes) {
    for (const std::string& tune : {datagen::ComposeSignatureTune(),
                                    datagen::ComposeSlideshowMusic(), test::TwoSecondPiece()}) {
        datagen::MidiSummary summary;
        std::string error;
        ASSERT_TRUE(datagen::ParseMidi(tune, summary, error)) << error;
        MidiTiming timing;
        ASSERT_TRUE(timing.Read(tune));
        EXPECT_NEAR(timing.DurationMs(), summary.seconds * 1000, 0.5);
    }
}

TEST(MidiTiming, MapsTicksAndTimesThroughTheTempoChanges) {
    MidiTiming timing;
    ASSERT_TRUE(timing.Read(test::TwoSecondPiece()));
    EXPECT_EQ(timing.LastTick(), 1440u);
    EXPECT_DOUBLE_EQ(timing.MsAtTick(480), 500);
    EXPECT_DOUBLE_EQ(timing.MsAtTick(960), 1000);
    EXPECT_DOUBLE_EQ(timing.DurationMs(), 2000);
    EXPECT_EQ(timing.TickAtMs(0), 0u);
    EXPECT_EQ(timing.TickAtMs(600), 576u);    // 120 bpm: 0.96 ticks a millisecond
    EXPECT_EQ(timing.TickAtMs(1500), 1200u);  // 60 bpm: 0.48
    EXPECT_EQ(timing.TickAtMs(1500.5), 1201u);

    // Time-code division: 25 frames a second of 40 ticks, a millisecond a tick; tempo
    // events do not count.
    std::string smpte = test::TwoSecondPiece();
    smpte[12] = static_cast<char>(-25);
    smpte[13] = 40;
    ASSERT_TRUE(timing.Read(smpte));
    EXPECT_DOUBLE_EQ(timing.DurationMs(), 1440);
}

TEST(MidiTiming, RefusesWhatIsNotAStandardMidiFile) {
    const std::string good = test::TwoSecondPiece();
    // Header (14 bytes), then the conductor track: "MTrk", length, events.
    std::string noStatus = good;
    noStatus[22 + 1] = 0x40;  // the first event's status byte becomes a data byte
    std::string badLength = good;
    badLength[21] = 0x7F;  // the first track runs past the end of the file
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a header tag alone", "MThd"},
        {"text", "This is a text file, not music.\n"},
        {"cut in the header", good.substr(0, 10)},
        {"cut in a track", good.substr(0, good.size() - 3)},
        {"no tracks", good.substr(0, 14)},
        {"running status with no status", noStatus},
        {"track longer than the file", badLength},
    };
    for (const auto& c : cases) {
        MidiTiming timing;
        EXPECT_FALSE(timing.Read(c.bytes)) << c.what;
    }
}

}  // namespace
}  // namespace tourview
