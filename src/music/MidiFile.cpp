/*
 * Checks that a byte string is a Standard MIDI File and turns its tempo changes into a table for
 * converting between ticks and milliseconds. Read walks the chunks, and ReadTrack gathers the
 * tempo events and the last tick of the tracks into shared results. From these Read builds
 * tempoMap_, stretches of constant speed that each hold their start time, which MsAtTick and
 * TickAtMs search. A failed Read leaves the table empty, and both conversions then give 0.
 */
#include "MidiFile.h"

#include <algorithm>
#include <cmath>

namespace tourview {

namespace {

class Bytes {
  public:
    explicit Bytes(std::string_view data) : data_(data) {}
    bool AtEnd() const { return pos_ >= data_.size(); }
    std::size_t Left() const { return data_.size() - pos_; }
    bool U8(std::uint32_t& v) {
        if (AtEnd()) return false;
        // Through an unsigned byte first: a signed char 0x90 would otherwise widen to 0xFFFFFF90.
        v = static_cast<std::uint8_t>(data_[pos_++]);
        return true;
    }
    bool Big(int n, std::uint32_t& v) {
        if (Left() < static_cast<std::size_t>(n)) return false;
        v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | static_cast<std::uint8_t>(data_[pos_++]);
        return true;
    }
    // A variable-length quantity: at most four bytes.
    bool VarLen(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint32_t b;
            if (!U8(b)) return false;
            // Seven bits a byte, high bits first, the top bit meaning more follow: 81 48 gives 1 *
            // 128 + 72 = 200.
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    bool Skip(std::uint32_t n) {
        if (Left() < n) return false;
        pos_ += n;
        return true;
    }
    // The caller checks Left() first: substr shortens at the end, but pos_ still moves by n.
    std::string_view Take(std::uint32_t n) {
        std::string_view s = data_.substr(pos_, n);
        pos_ += n;
        return s;
    }

  private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

struct TempoEvent {
    std::uint64_t tick;
    std::uint32_t usPerQuarter;
};

// Walks one track's events; collects tempo changes and the tick of its last event.
bool ReadTrack(std::string_view body, std::vector<TempoEvent>& tempos, std::uint64_t& lastTick) {
    Bytes in(body);
    std::uint64_t tick = 0;
    std::uint32_t status = 0;  // running status
    while (!in.AtEnd()) {
        std::uint32_t delta, b;
        if (!in.VarLen(delta) || !in.U8(b)) return false;
        tick += delta;
        // Shared by all tracks, so the one that ends last sets the length of the piece.
        lastTick = std::max(lastTick, tick);
        if (b == 0xFF) {
            std::uint32_t type, length;
            if (!in.U8(type) || !in.VarLen(length) || in.Left() < length) return false;
            std::string_view data = in.Take(length);
            if (type == 0x51 && length == 3) {
                const std::uint32_t us = (static_cast<std::uint8_t>(data[0]) << 16) |
                                         (static_cast<std::uint8_t>(data[1]) << 8) |
                                         static_cast<std::uint8_t>(data[2]);
                // A zero tempo would give a zero msPerTick, by which TickAtMs divides.
                if (us > 0) tempos.push_back({tick, us});
            }
            if (type == 0x2F) return true;  // end of track; anything after it is ignored
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {
            std::uint32_t length;
            if (!in.VarLen(length) || !in.Skip(length)) return false;
            continue;
        }
        // Either a status byte or, under running status, already the first data byte: after 90 3C
        // 40, a delta and 3E 40 make another 90 event.
        std::uint32_t data1 = b;
        if (b & 0x80) {
            if (b >= 0xF0) return false;  // no system common or real-time messages in files
            status = b;
            if (!in.U8(data1)) return false;
        } else if (status == 0) {
            return false;  // running status with nothing to run on
        }
        if (data1 & 0x80) return false;
        const std::uint32_t kind = status & 0xF0;
        // Program change and channel pressure have one data byte, the other channel messages two.
        if (kind != 0xC0 && kind != 0xD0) {
            std::uint32_t data2;
            if (!in.U8(data2) || (data2 & 0x80)) return false;
        }
    }
    return true;  // a track without its end-of-track event still plays
}

}  // namespace

bool MidiTiming::Read(std::string_view bytes) {
    tempoMap_.clear();
    lastTick_ = 0;
    Bytes in(bytes);
    std::uint32_t headerLength, format, tracks, division;
    // The order matters: fields are read left to right, and headerLength - 6 cannot wrap once
    // lengths under 6 are refused.
    if (bytes.substr(0, 4) != "MThd" || !in.Skip(4) || !in.Big(4, headerLength) ||
        headerLength < 6 || !in.Big(2, format) || !in.Big(2, tracks) || !in.Big(2, division) ||
        !in.Skip(headerLength - 6) || format > 2 || tracks == 0 || division == 0) {
        return false;
    }
    std::vector<TempoEvent> tempos;
    std::uint32_t read = 0;
    while (read < tracks && !in.AtEnd()) {
        std::uint32_t length;
        if (in.Left() < 8) return false;
        const std::string_view type = in.Take(4);
        if (!in.Big(4, length) || in.Left() < length) return false;
        const std::string_view body = in.Take(length);
        if (type != "MTrk") continue;  // chunks of other kinds are skipped
        if (!ReadTrack(body, tempos, lastTick_)) return false;
        ++read;
    }
    if (read == 0) return false;

    if (division & 0x8000) {
        // Time-code division: frames a second and ticks a frame; tempo plays no part.
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int perFrame = static_cast<int>(division & 0xFF);
        if (fps <= 0 || perFrame == 0) return false;
        const double framesPerSecond = fps == 29 ? 29.97 : fps;
        // Division 0xE728 has the high byte -25 and the low byte 40: 1000 ticks a second, so 1 ms
        // a tick.
        tempoMap_.push_back({0, 0, 1000.0 / (framesPerSecond * perFrame)});
        return true;
    }
    // Quarter-note division: 120 beats a minute until the first tempo event.
    const double ticksPerQuarter = division;
    // Tracks are read one after another, so their events need merging; at equal ticks the one read
    // later stays later and wins below.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoEvent& a, const TempoEvent& b) { return a.tick < b.tick; });
    // This entry at tick 0 and 0 ms is what lets both searches step back one entry.
    tempoMap_.push_back({0, 0, 500.0 / ticksPerQuarter});
    for (const TempoEvent& t : tempos) {
        Tempo& last = tempoMap_.back();
        const double msPerTick = t.usPerQuarter / 1000.0 / ticksPerQuarter;
        if (t.tick == last.tick) {
            last.msPerTick = msPerTick;
        } else {
            // With 480 ticks a quarter, a first change at tick 960 starts at 960 * 500 / 480 =
            // 1000 ms.
            tempoMap_.push_back({t.tick,
                                 last.ms + static_cast<double>(t.tick - last.tick) * last.msPerTick,
                                 msPerTick});
        }
    }
    return true;
}

double MidiTiming::MsAtTick(std::uint64_t tick) const {
    if (tempoMap_.empty()) return 0;
    auto it = std::upper_bound(tempoMap_.begin(), tempoMap_.end(), tick,
                               [](std::uint64_t t, const Tempo& s) { return t < s.tick; });
    // The entry before the first one that starts after `tick` is the stretch holding it.
    const Tempo& s = *(it - 1);
    return s.ms + static_cast<double>(tick - s.tick) * s.msPerTick;
}

std::uint64_t MidiTiming::TickAtMs(double ms) const {
    if (tempoMap_.empty() || ms <= 0) return 0;
    auto it = std::upper_bound(tempoMap_.begin(), tempoMap_.end(), ms,
                               [](double m, const Tempo& s) { return m < s.ms; });
    const Tempo& s = *(it - 1);
    // Rounds up to a whole tick; the small subtraction keeps a quotient such as 480.0000000001
    // from becoming 481.
    return s.tick + static_cast<std::uint64_t>(std::ceil((ms - s.ms) / s.msPerTick - 1e-9));
}

}  // namespace tourview
