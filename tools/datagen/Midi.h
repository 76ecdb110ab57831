// Standard MIDI Files: a writer, a reader that checks a file and measures it, and the
// composer of the two tunes of a data folder: the signature tune "000/J0.dat" (about 29
// seconds) and the slideshow music "000/J1.dat" (about three minutes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tourview::datagen {

struct MidiEvent {
    std::uint32_t tick = 0;
    std::vector<std::uint8_t> bytes;  // status byte and data; meta events FF type length data
};

struct MidiTrack {
    std::vector<MidiEvent> events;  // any order; written sorted by tick, stably
};

// Format 1 with the given resolution; each track gets its end-of-track event.
std::string EncodeMidi(int ticksPerQuarter, const std::vector<MidiTrack>& tracks);

struct MidiSummary {
    int format = 0;
    int trackCount = 0;
    int ticksPerQuarter = 0;
    int notes = 0;
    int tempoChanges = 0;
    int programChanges = 0;
    double seconds = 0;  // to the last event, through the tempo map
};

// Reads a whole file; false with a reason when it is not a well-formed Standard MIDI File.
bool ParseMidi(std::string_view bytes, MidiSummary& summary, std::string& error);

std::string ComposeSignatureTune();
std::string ComposeSlideshowMusic();

}  // namespace tourview::datagen
