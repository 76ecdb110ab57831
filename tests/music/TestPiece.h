// A two-second piece for the player's tests: a piano note for the first half second, then
// silence until a last controller event at two seconds, with a tempo change at one second.
#pragma once

#include <string>

#include "Midi.h"

namespace tourview::test {

inline std::string TwoSecondPiece() {
    using datagen::MidiTrack;
    MidiTrack conductor, notes;
    conductor.events.push_back({0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}});    // 120 bpm
    conductor.events.push_back({960, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}});  // 60 bpm at 1 s
    notes.events.push_back({0, {0xC0, 0}});
    notes.events.push_back({0, {0x90, 60, 120}});
    notes.events.push_back({480, {0x80, 60, 0}});
    notes.events.push_back({1440, {0xB0, 7, 100}});  // 1 s + 480 ticks at 60 bpm = 2 s
    return datagen::EncodeMidi(480, {conductor, notes});
}

}  // namespace tourview::test
