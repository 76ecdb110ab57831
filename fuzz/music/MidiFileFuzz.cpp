// Feeds arbitrary bytes to the music player's MIDI reader, then asks the timing of
// whatever it accepted: no read outside the bytes, no hang, no time before the start.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tourview::MidiTiming timing;
    if (!timing.Read(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    const double length = timing.DurationMs();
    if (!(length >= 0)) __builtin_trap();
    const std::uint64_t middle = timing.TickAtMs(length / 2);
    if (timing.MsAtTick(middle) < 0 || middle > timing.LastTick() + 1) __builtin_trap();
    return 0;
}
