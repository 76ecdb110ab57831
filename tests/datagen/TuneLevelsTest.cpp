// The generated tunes played as the program plays them (its synthesiser gain, default reverb
// and chorus) through every General MIDI SoundFont the player would pick on this machine:
// no sample may come within 1 dB of full scale, or the sound card clips it.
#include <gtest/gtest.h>

#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Midi.h"

namespace tourview::datagen {
namespace {

// The music player's SoundFonts and its gain.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/soundfonts/default.sf2",
};
constexpr double kPlayerGain = 0.6;

struct Rendered {
    bool ok = false;
    float peak = 0;  // largest absolute sample, 1.0 = full scale
    double seconds = 0;
};

// Renders `midi` with the file renderer into raw 32-bit float samples and measures them.
Rendered Render(const std::string& midi, const char* soundFont) {
    Rendered out;
    char path[] = "/tmp/tourview-tune-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return out;
    ::close(fd);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.gain", kPlayerGain);
    fluid_settings_setstr(settings, "audio.file.name", path);
    fluid_settings_setstr(settings, "audio.file.type", "raw");
    fluid_settings_setstr(settings, "audio.file.format", "float");
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    double rate = 44100;
    fluid_settings_getnum(settings, "synth.sample-rate", &rate);
    if (synth != nullptr && fluid_synth_sfload(synth, soundFont, 1) != FLUID_FAILED) {
        fluid_player_t* player = new_fluid_player(synth);
        fluid_file_renderer_t* renderer = new_fluid_file_renderer(synth);
        if (player != nullptr && renderer != nullptr &&
            fluid_player_add_mem(player, midi.data(), midi.size()) == FLUID_OK &&
            fluid_player_play(player) == FLUID_OK) {
            out.ok = true;
            while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING)
                if (fluid_file_renderer_process_block(renderer) != FLUID_OK) {
                    out.ok = false;
                    break;
                }
            // The reverb's tail after the last note.
            int period = 64;
            fluid_settings_getint(settings, "audio.period-size", &period);
            for (int i = 0; out.ok && i < static_cast<int>(3 * rate / period); ++i)
                if (fluid_file_renderer_process_block(renderer) != FLUID_OK) out.ok = false;
        }
        if (renderer != nullptr) delete_fluid_file_renderer(renderer);  // flushes the file
        if (player != nullptr) delete_fluid_player(player);
    }
    if (synth != nullptr) delete_fluid_synth(synth);
    delete_fluid_settings(settings);

    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    float block[4096];
    while (in.read(reinterpret_cast<char*>(block), sizeof block) || in.gcount() > 0) {
        samples.insert(samples.end(), block, block + in.gcount() / sizeof(float));
        if (!in) break;
    }
    std::remove(path);
    for (float s : samples)
        out.peak = std::max(out.peak, std::fabs(s));
    out.seconds = static_cast<double>(samples.size()) / 2 / rate;
    return out;
}

TEST(TuneLevels, NoTuneComesWithinOneDecibelOfFullScale) {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    const struct {
        const char* name;
        std::string midi;
        double atLeastSeconds;
    } tunes[] = {
        {"signature tune", ComposeSignatureTune(), 20},
        {"slideshow music", ComposeSlideshowMusic(), 120},
    };
    int fonts = 0;
    for (const char* soundFont : kSoundFonts) {
        if (::access(soundFont, R_OK) != 0) continue;
        ++fonts;
        for (const auto& tune : tunes) {
            SCOPED_TRACE(std::string(tune.name) + " with " + soundFont);
            const Rendered r = Render(tune.midi, soundFont);
            ASSERT_TRUE(r.ok);
            // The whole piece was rendered, not a silent moment of it.
            EXPECT_GT(r.seconds, tune.atLeastSeconds);
            EXPECT_GT(r.peak, 0.05f);
            const double peakDb = 20 * std::log10(r.peak);
            std::printf("%-16s %-40s peak %+.2f dBFS\n", tune.name, soundFont, peakDb);
            EXPECT_LE(peakDb, -1.0);
        }
    }
    ASSERT_GT(fonts, 0) << "no General MIDI SoundFont installed (timgm6mb-soundfont)";
}

}  // namespace
}  // namespace tourview::datagen
