#include "Midi.h"

#include <algorithm>
#include <array>
#include <map>

#include "Canvas.h"

namespace tourview::datagen {

namespace {

void PutVarLen(std::string& out, std::uint32_t v) {
    std::uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while ((v >>= 7) != 0)
        buf[n++] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
    while (n > 0)
        out += static_cast<char>(buf[--n]);
}

void Put32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out += static_cast<char>((v >> s) & 0xFF);
}

void Put16(std::string& out, unsigned v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

// Order of events at one tick: settings first, then note-offs, then note-ons.
int Rank(const MidiEvent& e) {
    const std::uint8_t s = e.bytes.empty() ? 0 : e.bytes[0];
    if (s == 0xFF || (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xB0) return 0;
    if ((s & 0xF0) == 0x80 || ((s & 0xF0) == 0x90 && e.bytes.size() > 2 && e.bytes[2] == 0))
        return 1;
    return 2;
}

}  // namespace

std::string EncodeMidi(int ticksPerQuarter, const std::vector<MidiTrack>& tracks) {
    std::string out = "MThd";
    Put32(out, 6);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(tracks.size()));
    Put16(out, static_cast<unsigned>(ticksPerQuarter));
    for (const MidiTrack& t : tracks) {
        std::vector<MidiEvent> events = t.events;
        std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            return Rank(a) < Rank(b);
        });
        std::string body;
        std::uint32_t last = 0;
        for (const MidiEvent& e : events) {
            PutVarLen(body, e.tick - last);
            last = e.tick;
            body.append(reinterpret_cast<const char*>(e.bytes.data()), e.bytes.size());
        }
        PutVarLen(body, 0);
        body += "\xFF\x2F";
        body += '\0';
        out += "MTrk";
        Put32(out, static_cast<std::uint32_t>(body.size()));
        out += body;
    }
    return out;
}

bool ParseMidi(std::string_view b, MidiSummary& s, std::string& error) {
    s = MidiSummary{};
    auto u8 = [&](std::size_t at) { return static_cast<std::uint8_t>(b[at]); };
    auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u8(at)) << 24 |
               static_cast<std::uint32_t>(u8(at + 1)) << 16 |
               static_cast<std::uint32_t>(u8(at + 2)) << 8 | u8(at + 3);
    };
    if (b.size() < 14 || b.substr(0, 4) != "MThd" || be32(4) != 6) {
        error = "not a Standard MIDI File";
        return false;
    }
    s.format = u8(8) << 8 | u8(9);
    s.trackCount = u8(10) << 8 | u8(11);
    s.ticksPerQuarter = u8(12) << 8 | u8(13);
    if (s.format > 1 || s.trackCount < 1 || s.ticksPerQuarter <= 0 ||
        (s.ticksPerQuarter & 0x8000)) {
        error = "unsupported MIDI header";
        return false;
    }
    std::map<std::uint64_t, std::uint32_t> tempos;  // tick -> microseconds a quarter
    std::uint64_t lastTick = 0;
    std::size_t at = 14;
    for (int t = 0; t < s.trackCount; ++t) {
        if (at + 8 > b.size() || b.substr(at, 4) != "MTrk") {
            error = "missing track " + std::to_string(t + 1);
            return false;
        }
        const std::size_t end = at + 8 + be32(at + 4);
        if (end > b.size()) {
            error = "track " + std::to_string(t + 1) + " runs past the end of the file";
            return false;
        }
        at += 8;
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        bool ended = false;
        auto varLen = [&](std::uint32_t& v) {
            v = 0;
            for (int i = 0; i < 4; ++i) {
                if (at >= end) return false;
                const std::uint8_t c = u8(at++);
                v = (v << 7) | (c & 0x7F);
                if (!(c & 0x80)) return true;
            }
            return false;
        };
        while (at < end && !ended) {
            std::uint32_t delta;
            if (!varLen(delta)) {
                error = "bad delta time in track " + std::to_string(t + 1);
                return false;
            }
            tick += delta;
            if (at >= end) break;
            std::uint8_t status = u8(at);
            if (status & 0x80) {
                ++at;
            } else if (running != 0) {
                status = running;
            } else {
                error = "data byte without a status in track " + std::to_string(t + 1);
                return false;
            }
            if (status == 0xFF) {
                if (at >= end) break;
                const std::uint8_t type = u8(at++);
                std::uint32_t len;
                if (!varLen(len) || at + len > end) {
                    error = "bad meta event in track " + std::to_string(t + 1);
                    return false;
                }
                if (type == 0x51 && len == 3) {
                    tempos[tick] =
                        static_cast<std::uint32_t>(u8(at)) << 16 | u8(at + 1) << 8 | u8(at + 2);
                    ++s.tempoChanges;
                }
                if (type == 0x2F) ended = true;
                at += len;
            } else if (status == 0xF0 || status == 0xF7) {
                std::uint32_t len;
                if (!varLen(len) || at + len > end) {
                    error = "bad system exclusive event";
                    return false;
                }
                at += len;
            } else {
                running = status;
                const int kind = status & 0xF0;
                const std::size_t data = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                if (at + data > end) {
                    error = "event cut short in track " + std::to_string(t + 1);
                    return false;
                }
                if (kind == 0x90 && u8(at + 1) > 0) ++s.notes;
                if (kind == 0xC0) ++s.programChanges;
                at += data;
            }
            lastTick = std::max(lastTick, tick);
        }
        if (!ended) {
            error = "track " + std::to_string(t + 1) + " has no end-of-track event";
            return false;
        }
        at = end;
    }
    // Seconds to the last event, through the tempo changes (120 beats a minute until the first).
    double seconds = 0;
    std::uint64_t from = 0;
    std::uint32_t tempo = 500000;
    for (const auto& [tick, us] : tempos) {
        if (tick >= lastTick) break;
        seconds += static_cast<double>(tick - from) * tempo / 1e6 / s.ticksPerQuarter;
        from = tick;
        tempo = us;
    }
    seconds += static_cast<double>(lastTick - from) * tempo / 1e6 / s.ticksPerQuarter;
    s.seconds = seconds;
    return true;
}

namespace {

constexpr int kPpq = 480;
constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};

// MIDI note of a scale degree (0 = tonic, may be negative or above 6) over a tonic note.
int DegreeNote(int tonic, int degree) {
    const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    const int d = degree - octave * 7;
    return tonic + octave * 12 + kMajor[static_cast<std::size_t>(d)];
}

class Score {
  public:
    explicit Score(int tracks) : tracks_(static_cast<std::size_t>(tracks)) {}

    void Meta(int track, std::uint32_t tick, std::uint8_t type, std::vector<std::uint8_t> data) {
        std::vector<std::uint8_t> b = {0xFF, type, static_cast<std::uint8_t>(data.size())};
        b.insert(b.end(), data.begin(), data.end());
        Add(track, tick, std::move(b));
    }
    void Name(int track, const std::string& name) {
        Meta(track, 0, 0x03, std::vector<std::uint8_t>(name.begin(), name.end()));
    }
    void Tempo(std::uint32_t tick, int bpm) {
        const std::uint32_t us = 60000000u / static_cast<std::uint32_t>(bpm);
        Meta(0, tick, 0x51,
             {static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
              static_cast<std::uint8_t>(us)});
    }
    void Program(int track, int channel, std::uint32_t tick, int program) {
        Add(track, tick,
            {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(program)});
    }
    void Control(int track, int channel, std::uint32_t tick, int controller, int value) {
        Add(track, tick,
            {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(controller),
             static_cast<std::uint8_t>(value)});
    }
    void Note(int track, int channel, std::uint32_t tick, std::uint32_t length, int note,
              int velocity) {
        if (note < 0 || note > 127) return;
        Add(track, tick,
            {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(note),
             static_cast<std::uint8_t>(std::clamp(velocity, 1, 127))});
        Add(track, tick + length,
            {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(note), 0x40});
    }
    std::string Encode() const { return EncodeMidi(kPpq, tracks_); }

  private:
    void Add(int track, std::uint32_t tick, std::vector<std::uint8_t> bytes) {
        tracks_[static_cast<std::size_t>(track)].events.push_back({tick, std::move(bytes)});
    }
    std::vector<MidiTrack> tracks_;
};

// Sets up a channel on its own track: name, instrument, volume, pan and a little reverb.
void Channel(Score& s, int track, int channel, const std::string& name, int program, int volume,
             int pan) {
    s.Name(track, name);
    s.Control(track, channel, 0, 7, volume);
    s.Control(track, channel, 0, 10, pan);
    s.Control(track, channel, 0, 91, 50);
    if (channel != 9) s.Program(track, channel, 0, program);
}

// A chord as scale degrees of its root; its tones as MIDI notes near `around`.
std::vector<int> ChordNotes(int tonic, int root, int around) {
    std::vector<int> notes;
    for (int k : {0, 2, 4}) {
        int n = DegreeNote(tonic, root + k);
        while (n < around - 6)
            n += 12;
        while (n > around + 6)
            n -= 12;
        notes.push_back(n);
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

}  // namespace

std::string ComposeSignatureTune() {
    // A fanfare in D major: trumpets over strings, horns, tuba and timpani, two phrases and
    // a closing tag, ending on a held chord with a roll and a cymbal. It lasts long enough
    // for the whole animated title (12 s, the growing frame and two gliding lines, about
    // 25 s) to play and rest a few seconds before the intro ends.
    constexpr int kTonic = 62;  // D4
    constexpr int kBar = kPpq * 4;
    constexpr int kE = kPpq / 2;  // an eighth
    Score s(7);
    s.Name(0, "Tarnwick signature tune");
    s.Meta(0, 0, 0x58, {4, 2, 24, 8});
    s.Tempo(0, 96);
    // Levels that leave headroom with every General MIDI SoundFont the player may pick: the
    // full band with the timpani roll and cymbal of the last chord stays below full scale.
    Channel(s, 1, 0, "Trumpets", 56, 90, 64);
    Channel(s, 2, 1, "Strings", 48, 74, 44);
    Channel(s, 3, 2, "Horns", 60, 72, 84);
    Channel(s, 4, 3, "Tuba", 58, 77, 64);
    Channel(s, 5, 4, "Timpani", 47, 80, 64);
    Channel(s, 6, 9, "Cymbals", 0, 72, 64);
    // Melody: scale degrees above the tonic an octave up, lengths in eighths; 99 is a rest.
    const std::vector<std::pair<int, int>> melody = {
        {4, 3}, {4, 1},  {7, 4},                  // sol sol do
        {6, 2}, {5, 1},  {4, 1}, {5, 4},          //
        {3, 3}, {3, 1},  {5, 2}, {7, 2},          //
        {8, 6}, {99, 2},                          //
        {4, 3}, {4, 1},  {9, 4},                  //
        {8, 2}, {7, 1},  {6, 1}, {5, 2}, {4, 2},  //
        {3, 2}, {5, 2},  {8, 2}, {6, 2},          //
        {7, 8},                                   //
        {5, 2}, {4, 2},  {3, 4},                  // the tag: down from the fifth
        {4, 3}, {6, 1},  {8, 4},                  // and up to the ninth
        {7, 8},                                   // the held last note
    };
    // I V IV V, I vi ii I, the tag IV V and the held I.
    constexpr std::array<int, 11> chords = {0, 4, 3, 4, 0, 5, 1, 0, 3, 4, 0};
    constexpr int kFinal = static_cast<int>(chords.size()) - 1;  // the held chord's bar
    std::uint32_t tick = 0;
    for (const auto& [degree, eighths] : melody) {
        const std::uint32_t len = static_cast<std::uint32_t>(eighths * kE);
        if (degree != 99) {
            const int note = DegreeNote(kTonic + 12, degree);
            const bool last = tick >= static_cast<std::uint32_t>(kFinal * kBar);
            s.Note(1, 0, tick, len - (last ? 0 : 30), note, last ? 108 : 104);
            s.Note(1, 0, tick, len - (last ? 0 : 30), note - 12, 84);
        }
        tick += len;
    }
    for (int bar = 0; bar <= kFinal; ++bar) {
        const std::uint32_t t0 = static_cast<std::uint32_t>(bar * kBar);
        const bool last = bar == kFinal;
        const auto chord = ChordNotes(kTonic, chords[static_cast<std::size_t>(bar)], kTonic + 4);
        for (int n : chord)
            s.Note(2, 1, t0, kBar - 10 + (last ? kBar : 0), n, last ? 76 : 78);
        for (int n : chord)
            s.Note(2, 1, t0, kBar - 10 + (last ? kBar : 0), n - 12, last ? 68 : 70);
        // Horns: the chord's root and fifth in a marching rhythm.
        for (int beat = 0; beat < (last ? 1 : 4); ++beat) {
            const std::uint32_t len = last ? 2 * kBar : static_cast<std::uint32_t>(kPpq - 40);
            s.Note(3, 2, t0 + static_cast<std::uint32_t>(beat * kPpq), len, chord[0],
                   beat % 2 ? 70 : 84);
            s.Note(3, 2, t0 + static_cast<std::uint32_t>(beat * kPpq), len, chord[2],
                   beat % 2 ? 66 : 80);
        }
        const int root = DegreeNote(kTonic - 24, chords[static_cast<std::size_t>(bar)]);
        s.Note(4, 3, t0, last ? 2 * kBar : kPpq * 2 - 40, root, 96);
        if (!last) s.Note(4, 3, t0 + kPpq * 2, kPpq * 2 - 40, root + 7, 84);
        // Timpani on the tonic and dominant, a roll under the last chord.
        if (last) {
            for (int r = 0; r < 24; ++r)
                s.Note(5, 4, t0 + static_cast<std::uint32_t>(r * kPpq / 6), kPpq / 6, kTonic - 24,
                       50 + r * 2);
            s.Note(5, 4, t0 + kBar, kPpq, kTonic - 24, 108);
        } else {
            s.Note(5, 4, t0, kPpq,
                   (chords[static_cast<std::size_t>(bar)] == 4 ? kTonic - 17 : kTonic - 24), 100);
            s.Note(5, 4, t0 + kPpq * 3 + kE, kE, kTonic - 24, 80);
        }
    }
    constexpr std::uint32_t kRelease = (kFinal + 1) * kBar;
    s.Note(6, 9, 0, kPpq, 49, 100);             // crash at the start
    s.Note(6, 9, 4 * kBar, kPpq, 49, 90);       // and at the second phrase
    s.Note(6, 9, kRelease, 2 * kPpq, 49, 108);  // and on the final chord's release
    s.Note(6, 9, kRelease + kPpq * 2, kPpq, 57, 96);
    return s.Encode();
}

std::string ComposeSlideshowMusic() {
    // A gentle piece in G major: intro, A, B, A and a coda. A flute carries the tune in the
    // A sections, a violin in the B section, over a harp's broken chords, soft strings,
    // acoustic bass and brushed drums.
    constexpr int kTonic = 67;  // G4
    constexpr int kBar = kPpq * 4;
    constexpr int kE = kPpq / 2;
    Rng rng(0x5EED2024u);
    Score s(6);
    s.Name(0, "Tarnwick slideshow music");
    s.Meta(0, 0, 0x58, {4, 2, 24, 8});
    s.Tempo(0, 88);
    Channel(s, 1, 0, "Melody", 73, 100, 64);
    Channel(s, 2, 1, "Harp", 46, 84, 40);
    Channel(s, 3, 2, "Strings", 48, 70, 88);
    Channel(s, 4, 3, "Bass", 32, 96, 64);
    Channel(s, 5, 9, "Drums", 0, 70, 64);

    const std::vector<int> intro = {0, 3, 0, 4};
    const std::vector<int> sectionA = {0, 5, 3, 4, 0, 5, 1, 4, 0, 2, 3, 0, 3, 4, 0, 0};
    const std::vector<int> sectionB = {3, 4, 2, 5, 1, 4, 0, 0, 3, 4, 2, 5, 1, 3, 4, 4};
    const std::vector<int> coda = {3, 4, 0, 5, 3, 4, 0, 0};
    std::vector<int> chords;
    std::vector<char> section;
    auto append = [&](const std::vector<int>& part, char name) {
        chords.insert(chords.end(), part.begin(), part.end());
        section.insert(section.end(), part.size(), name);
    };
    append(intro, 'I');
    append(sectionA, 'A');
    append(sectionB, 'B');
    append(sectionA, 'A');
    append(coda, 'C');
    const int bars = static_cast<int>(chords.size());

    // Rhythms of a melody bar, in eighths.
    const std::vector<std::vector<int>> rhythms = {
        {2, 2, 2, 2}, {3, 1, 2, 2}, {2, 1, 1, 4}, {4, 2, 2}, {1, 1, 2, 2, 2}, {2, 2, 4}, {3, 1, 4}};
    // The melody of a 16-bar section, made once and reused, so that the A sections repeat.
    auto makeMelody = [&](const std::vector<int>& part, int lowest, int highest) {
        std::vector<std::vector<std::pair<int, int>>> out;  // per bar: (degree, eighths)
        int degree = 4;
        for (std::size_t bar = 0; bar < part.size(); ++bar) {
            std::vector<std::pair<int, int>> notes;
            const bool phraseEnd = bar % 4 == 3;
            const auto& rhythm = phraseEnd ? std::vector<int>{2, 6}
                                           : rhythms[static_cast<std::size_t>(
                                                 rng.Int(0, static_cast<int>(rhythms.size()) - 1))];
            int pos = 0;
            for (std::size_t k = 0; k < rhythm.size(); ++k) {
                const int root = part[bar];
                const bool strong = pos % 4 == 0;
                if (strong || (phraseEnd && k + 1 == rhythm.size())) {
                    // A chord tone close to where the tune is.
                    int best = degree, bestDist = 99;
                    for (int oct = -1; oct <= 2; ++oct)
                        for (int c : {0, 2, 4}) {
                            const int cand = root + c + oct * 7;
                            if (cand < lowest || cand > highest) continue;
                            const int dist =
                                std::abs(cand - degree) + (phraseEnd && c != 0 ? 1 : 0);
                            if (dist < bestDist || (dist == bestDist && rng.Chance(0.5f))) {
                                best = cand;
                                bestDist = dist;
                            }
                        }
                    degree = best;
                } else {
                    degree += rng.Chance(0.5f) ? 1 : -1;
                    if (rng.Chance(0.2f)) degree += rng.Chance(0.5f) ? 1 : -1;
                    degree = std::clamp(degree, lowest, highest);
                }
                notes.push_back({degree, rhythm[k]});
                pos += rhythm[k];
            }
            out.push_back(notes);
        }
        return out;
    };
    const auto melodyA = makeMelody(sectionA, 0, 9);
    const auto melodyB = makeMelody(sectionB, 2, 11);

    int aCount = 0, bCount = 0;
    for (int bar = 0; bar < bars; ++bar) {
        const std::uint32_t t0 = static_cast<std::uint32_t>(bar * kBar);
        const char part = section[static_cast<std::size_t>(bar)];
        const int root = chords[static_cast<std::size_t>(bar)];
        const bool firstOfSection = bar == 0 || section[static_cast<std::size_t>(bar - 1)] != part;
        if (firstOfSection) {
            if (part == 'A') s.Program(1, 0, t0, 73);  // flute
            if (part == 'B') s.Program(1, 0, t0, 40);  // violin
            if (part == 'C') s.Program(1, 0, t0, 71);  // clarinet
            if (part != 'I') s.Note(5, 9, t0, kPpq, 49, 64);
        }
        // Melody.
        const bool ending = bar == bars - 1;
        const std::vector<std::pair<int, int>>* line = nullptr;
        if (part == 'A') line = &melodyA[static_cast<std::size_t>(aCount++ % 16)];
        if (part == 'B') line = &melodyB[static_cast<std::size_t>(bCount++ % 16)];
        if (part == 'C' && !ending) line = &melodyA[static_cast<std::size_t>(8 + (bar % 8))];
        if (line != nullptr) {
            std::uint32_t t = t0;
            for (const auto& [degree, eighths] : *line) {
                const std::uint32_t len = static_cast<std::uint32_t>(eighths * kE);
                s.Note(1, 0, t, len - 20, DegreeNote(kTonic, degree),
                       78 + rng.Int(0, 14) + (t == t0 ? 8 : 0));
                t += len;
            }
        }
        // Harp: broken chord in eighths, up and back.
        const auto chord = ChordNotes(kTonic, root, kTonic - 5);
        const std::array<int, 8> pattern = {0, 1, 2, 3, 2, 1, 0, 1};
        for (int i = 0; i < (ending ? 1 : 8); ++i) {
            const int idx = pattern[static_cast<std::size_t>(i)];
            const int note = idx == 3 ? chord[0] + 12 : chord[static_cast<std::size_t>(idx)];
            s.Note(2, 1, t0 + static_cast<std::uint32_t>(i * kE), ending ? 2 * kBar : kE * 2, note,
                   i == 0 ? 76 : 62);
        }
        if (ending)
            for (int n : chord)
                s.Note(2, 1, t0, 2 * kBar, n + 12, 60);
        // Strings: the chord held through the bar, fuller in the B section and the coda.
        if (part != 'I') {
            for (int n : ChordNotes(kTonic, root, kTonic - 10))
                s.Note(3, 2, t0, ending ? 2 * kBar : kBar - 5, n, part == 'A' ? 58 : 70);
        }
        // Bass: root and fifth.
        const int bass = DegreeNote(kTonic - 24, root);
        s.Note(4, 3, t0, ending ? 2 * kBar : kPpq * 2 - 30, bass, 92);
        if (!ending)
            s.Note(4, 3, t0 + kPpq * 2, kPpq * 2 - 30, (bar % 2) ? bass + 7 : bass + 12, 80);
        // Drums: soft kick, side stick and brushed hats once the tune is under way.
        if (part != 'I' && !ending) {
            for (int beat = 0; beat < 4; ++beat) {
                const std::uint32_t tb = t0 + static_cast<std::uint32_t>(beat * kPpq);
                if (beat % 2 == 0)
                    s.Note(5, 9, tb, kE, 36, 70);
                else
                    s.Note(5, 9, tb, kE, 37, 56);
                s.Note(5, 9, tb, kE / 2, 42, 44);
                s.Note(5, 9, tb + kE, kE / 2, 42, 34);
            }
        }
        if (ending) s.Note(5, 9, t0, kPpq * 2, 51, 60);
    }
    // A last long note of the melody on the tonic.
    s.Note(1, 0, static_cast<std::uint32_t>((bars - 1) * kBar), 2 * kBar, kTonic, 84);
    return s.Encode();
}

}  // namespace tourview::datagen
