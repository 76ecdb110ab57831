// Writes a few small Standard MIDI Files as the fuzzer's starting corpus: tempo changes,
// running status, a system-exclusive message, several tracks and a time-code division.
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The length goes in as four bytes, highest first, so 19 bytes of tempo events give 00 00 00 13.
std::string Track(const std::string& events) {
    const std::size_t n = events.size();
    return std::string("MTrk") + static_cast<char>(n >> 24) + static_cast<char>(n >> 16) +
           static_cast<char>(n >> 8) + static_cast<char>(n) + events;
}

// The explicit 9 keeps the zero bytes: tag, chunk length 6, then the format's high byte. The lone
// '\0' is the track count's high byte, so both numbers must fit one byte.
std::string Header(int format, int tracks, int divisionHi, int divisionLo) {
    return std::string("MThd\0\0\0\6\0", 9) + static_cast<char>(format) + '\0' +
           static_cast<char>(tracks) + static_cast<char>(divisionHi) +
           static_cast<char>(divisionLo);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
        return 2;
    }
    // Starts at 500,000 microseconds a quarter note; delta 83 60 is 3 * 128 + 96 = 480 ticks, one
    // quarter at division 01 E0, after which the tempo halves.
    const std::string tempo = std::string("\0\xFF\x51\x03\x07\xA1\x20", 7) +
                              std::string("\x83\x60\xFF\x51\x03\x0F\x42\x40", 8) +
                              std::string("\0\xFF\x2F\0", 4);
    // The group 10 40 50 carries no status byte and so reuses 90, a second note 16 ticks later.
    const std::string notes = std::string("\0\xC0\x05\0\x90\x3C\x64\x10\x40\x50", 10) +
                              std::string("\x05\xF0\x02\x7E\xF7\x81\x00\x80\x3C\x00", 10) +
                              std::string("\x00\xB0\x07\x64\x00\xFF\x2F\x00", 8);
    const std::string seeds[] = {
        Header(1, 2, 0x01, 0xE0) + Track(tempo) + Track(notes),
        Header(0, 1, 0x00, 0x60) + Track(notes),
        Header(1, 1, 0xE7, 0x28) + Track(notes),  // 25 frames a second, 40 ticks a frame
    };
    int n = 0;
    for (const std::string& seed : seeds) {
        std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(n++) + ".mid",
                      std::ios::binary)
            << seed;
    }
    return 0;
}
