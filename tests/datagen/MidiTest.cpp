// The tunes: well-formed Standard MIDI Files of the right lengths, with tempo and
// instruments; and the reader refuses damaged files.
#include <gtest/gtest.h>

#include "Midi.h"

namespace tourview::datagen {
namespace {

TEST(Tunes, SignatureTuneLastsAboutTwentyNineSeconds) {
    MidiSummary m;
    std::string error;
    ASSERT_TRUE(ParseMidi(ComposeSignatureTune(), m, error)) << error;
    EXPECT_EQ(m.format, 1);
    EXPECT_GT(m.seconds, 28.0);  // the whole animated title, then a rest
    EXPECT_LT(m.seconds, 30.5);
    EXPECT_GE(m.tempoChanges, 1);
    EXPECT_GE(m.programChanges, 4);
    EXPECT_GT(m.notes, 50);
}

TEST(Tunes, SlideshowMusicLastsTwoToFourMinutes) {
    MidiSummary m;
    std::string error;
    ASSERT_TRUE(ParseMidi(ComposeSlideshowMusic(), m, error)) << error;
    EXPECT_GE(m.seconds, 120.0);
    EXPECT_LE(m.seconds, 240.0);
    EXPECT_GE(m.programChanges, 5);  // the melody changes instrument between sections
    EXPECT_GT(m.notes, 500);
}

TEST(Tunes, AreTheSameEveryTime) {
    EXPECT_EQ(ComposeSignatureTune(), ComposeSignatureTune());
    EXPECT_EQ(ComposeSlideshowMusic(), ComposeSlideshowMusic());
}

TEST(MidiReader, MeasuresThroughTheTempoMapAndRunningStatus) {
    // 480 ticks a quarter; 60 bpm for one quarter, then 120 bpm for two quarters.
    MidiTrack conductor, notes;
    conductor.events.push_back({0, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}});
    conductor.events.push_back({480, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}});
    notes.events.push_back({0, {0xC0, 5}});
    notes.events.push_back({0, {0x90, 60, 100}});
    notes.events.push_back({1440, {0x80, 60, 0}});
    std::string file = EncodeMidi(480, {conductor, notes});
    MidiSummary m;
    std::string error;
    ASSERT_TRUE(ParseMidi(file, m, error)) << error;
    EXPECT_NEAR(m.seconds, 2.0, 1e-9);
    EXPECT_EQ(m.notes, 1);
    EXPECT_EQ(m.programChanges, 1);
    EXPECT_EQ(m.tempoChanges, 2);
}

TEST(MidiReader, RefusesDamagedFiles) {
    const std::string good = ComposeSignatureTune();
    MidiSummary m;
    std::string error;
    for (std::size_t cut : {std::size_t{10}, good.size() / 2, good.size() - 2}) {
        EXPECT_FALSE(ParseMidi(good.substr(0, cut), m, error)) << cut;
    }
    std::string noEnd = good;
    noEnd[noEnd.size() - 2] = 0x01;  // the last track's end-of-track becomes a text event
    EXPECT_FALSE(ParseMidi(noEnd, m, error));
    EXPECT_FALSE(ParseMidi("RIFF....", m, error));
}

}  // namespace
}  // namespace tourview::datagen
