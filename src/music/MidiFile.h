// What the music player needs to know of a Standard MIDI File before it plays it: that it
// is one, and how long the piece lasts through its own tempo map. The synthesiser reads
// the notes; this reader only walks the events for their times.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tourview {

class MidiTiming {
  public:
    // False when the bytes are not a well-formed Standard MIDI File.
    bool Read(std::string_view bytes);

    // The time of the piece's last event (its end-of-track), in milliseconds.
    double DurationMs() const { return MsAtTick(lastTick_); }
    std::uint64_t LastTick() const { return lastTick_; }
    double MsAtTick(std::uint64_t tick) const;
    // The first tick at or after `ms`.
    std::uint64_t TickAtMs(double ms) const;

  private:
    struct Tempo {
        std::uint64_t tick = 0;
        double ms = 0;  // time of `tick`
        double msPerTick = 0;
    };
    std::vector<Tempo> tempoMap_;  // sorted by tick, the first at tick 0
    std::uint64_t lastTick_ = 0;
};

}  // namespace tourview
