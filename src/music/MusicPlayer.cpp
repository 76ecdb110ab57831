#include "MusicPlayer.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QMetaObject>

#include "MessageBoxes.h"
#include "Texts.h"

namespace tourview {

namespace {

// General MIDI SoundFonts as Debian installs them, the better-sounding first.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// Audio drivers in the order a desktop offers them.
constexpr const char* kDrivers[] = {"pipewire", "pulseaudio", "alsa"};

void QuietLog(int, const char*, void*) {}
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Drivers that do not work complain on standard error while they are probed, the synthesiser
// and the sound library beneath the ALSA driver alike; a machine without sound is no error.
void SetSynthLogging(bool on) {
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
        if (on && level == FLUID_ERR) {
            fluid_set_log_function(level, fluid_default_log_function, nullptr);
        } else {
            fluid_set_log_function(level, QuietLog, nullptr);
        }
    }
    // The sound library comes with the synthesiser; looked up so as not to link it.
    using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetAlsaHandler = int (*)(AlsaHandler);
    if (auto set =
            reinterpret_cast<SetAlsaHandler>(::dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))) {
        set(on ? nullptr : QuietAlsaError);
    }
}

// The synthesiser with its SoundFont and its output, shared by every player and kept
// until the output changes or the program ends (a large SoundFont takes a while to load).
//
// The output renders in a thread of its own, and the synthesiser's players run inside that
// rendering. A player may be created or deleted only while nothing renders (FluidSynth
// keeps its players' timers in a list the rendering walks without a lock, and a stopped
// player can still be inside its callback), so every rendering and every change made from
// the UI thread take `renderLock_`.
class Synth {
  public:
    explicit Synth(const MusicOutput& output) {
        if (output.driver == "none") return;
        const char* soundFont = nullptr;
        for (const char* path : kSoundFonts) {
            if (::access(path, R_OK) == 0) {
                soundFont = path;
                break;
            }
        }
        if (soundFont == nullptr) return;  // silent: nothing to play the notes with
        SetSynthLogging(false);            // the drivers that do not work complain while probed
        settings_ = new_fluid_settings();
        fluid_settings_setnum(settings_, "synth.gain", 0.6);
        synth_ = new_fluid_synth(settings_);
        if (synth_ == nullptr || fluid_synth_sfload(synth_, soundFont, 1) == FLUID_FAILED) {
            Release();
            SetSynthLogging(true);
            return;
        }
        if (output.driver == "file") {
            StartFile(output.file);
        } else {
            std::vector<std::string> drivers;
            if (!output.driver.empty()) {
                drivers.push_back(output.driver);
            } else {
                drivers.assign(std::begin(kDrivers), std::end(kDrivers));
            }
            for (const std::string& name : drivers) {
                if (fluid_settings_setstr(settings_, "audio.driver", name.c_str()) != FLUID_OK) {
                    continue;
                }
                driver_ = new_fluid_audio_driver2(settings_, &Synth::Render, this);
                if (driver_ != nullptr) break;
            }
        }
        SetSynthLogging(true);
        if (driver_ == nullptr && !fileThread_.joinable()) Release();
    }
    ~Synth() { Release(); }
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    bool Audible() const { return synth_ != nullptr; }

    // Runs `change` on the synthesiser between two renderings; false when silent.
    template <typename Change>
    bool Locked(Change&& change) {
        if (synth_ == nullptr) return false;
        std::lock_guard lock(renderLock_);
        change(synth_);
        return true;
    }

  private:
    // The audio driver's thread asks for each buffer here.
    static int Render(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
        auto* self = static_cast<Synth*>(data);
        // The synthesiser adds into the buffers.
        for (int i = 0; i < nout; ++i)
            std::fill_n(out[i], len, 0.0f);
        for (int i = 0; i < nfx; ++i)
            std::fill_n(fx[i], len, 0.0f);
        std::lock_guard lock(self->renderLock_);
        return fluid_synth_process(self->synth_, len, nfx, fx, nout, out);
    }

    // A WAV file written at the pace of real time, as a sound card would take it.
    void StartFile(const std::string& file) {
        fluid_settings_setstr(settings_, "audio.file.name", file.c_str());
        fluid_settings_setstr(settings_, "audio.file.type", "wav");
        fileRenderer_ = new_fluid_file_renderer(synth_);
        if (fileRenderer_ == nullptr) return;
        double rate = 44100;
        int period = 64;
        fluid_settings_getnum(settings_, "synth.sample-rate", &rate);
        fluid_settings_getint(settings_, "audio.period-size", &period);
        fileThread_ = std::thread([this, rate, period] {
            const auto start = std::chrono::steady_clock::now();
            double frames = 0;
            while (!stopFile_) {
                const double due =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count() *
                    rate;
                while (frames < due && !stopFile_) {
                    std::lock_guard lock(renderLock_);
                    if (fluid_file_renderer_process_block(fileRenderer_) != FLUID_OK) return;
                    frames += period;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

    // In the order the library asks for: the output stopped, then the synthesiser, then
    // the settings. Its players are gone before this.
    void Release() {
        stopFile_ = true;
        if (fileThread_.joinable()) fileThread_.join();
        if (fileRenderer_ != nullptr) delete_fluid_file_renderer(fileRenderer_);
        if (driver_ != nullptr) delete_fluid_audio_driver(driver_);
        if (synth_ != nullptr) delete_fluid_synth(synth_);
        if (settings_ != nullptr) delete_fluid_settings(settings_);
        fileRenderer_ = nullptr;
        driver_ = nullptr;
        synth_ = nullptr;
        settings_ = nullptr;
    }

    std::mutex renderLock_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    fluid_file_renderer_t* fileRenderer_ = nullptr;
    std::thread fileThread_;
    std::atomic<bool> stopFile_{false};
};

}  // namespace

// The output, the live players and the synthesiser they share. At the program's end the
// players' synthesiser players go before the synthesiser.
struct MusicHub {
    MusicOutput output;
    std::vector<TMusicPlayer*> players;
    std::unique_ptr<Synth> synth;

    ~MusicHub() { Release(); }
    void Release() {
        for (TMusicPlayer* player : players)
            player->DropSynthPlayer(true);  // plays go on silently, on the clock
        synth.reset();
    }
    Synth& Shared() {
        if (!synth) synth = std::make_unique<Synth>(output);
        return *synth;
    }
};

namespace {
MusicHub hub;
}  // namespace

TMusicPlayer::TMusicPlayer() {
    endTimer_.setSingleShot(true);
    endTimer_.setTimerType(Qt::PreciseTimer);
    connect(&endTimer_, &QTimer::timeout, this, [this] { PieceEnded(); });
    hub.players.push_back(this);
}

TMusicPlayer::~TMusicPlayer() {
    Halt(true);
    std::erase(hub.players, this);
}

bool TMusicPlayer::TakeNotify(bool byDefault) {
    const bool notify = notifyRequest_.value_or(byDefault);
    notifyRequest_.reset();
    return notify;
}

void TMusicPlayer::RaiseError(MusicError error, const std::string& text) {
    error_ = error;
    ShowMessageBox(text, texts::kApplicationTitle, MsgButtons::Ok, MsgIcon::Error);
}

bool TMusicPlayer::Open() {
    const bool notify = TakeNotify(false);
    if (open_) {
        Halt(true);
        open_ = false;
    }
    std::ifstream in(FileName, std::ios::binary);
    std::string bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        RaiseError(MusicError::CannotRead, "The music file \"" + FileName + "\" cannot be read.");
        return false;
    }
    bytes_ = std::move(bytes);
    if (!timing_.Read(bytes_)) {
        bytes_.clear();
        RaiseError(MusicError::NotMidi, "The music file \"" + FileName + "\" is not a MIDI file.");
        return false;
    }
    error_ = MusicError::None;
    open_ = true;
    positionMs_ = 0;
    hub.Shared();  // a large SoundFont loads now rather than delaying the first note
    if (notify) Notify(MusicNotifyValue::Successful);
    return true;
}

double TMusicPlayer::PositionMs() const {
    if (!playing_) return positionMs_;
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - playStarted_)
            .count();
    return std::min(positionMs_ + elapsed, LengthMs());
}

void TMusicPlayer::Play() {
    const bool notify = TakeNotify(true);
    if (!open_) {
        error_ = MusicError::NotOpen;
        return;
    }
    error_ = MusicError::None;
    if (playing_) {
        // A new play takes over from the running one.
        positionMs_ = PositionMs();
        Halt(false);
        if (playNotifies_) Notify(MusicNotifyValue::Superseded);
    }
    if (positionMs_ >= LengthMs()) positionMs_ = 0;  // auto-rewind
    hub.Shared().Locked([this](fluid_synth_t* synth) {
        // Each play reads the piece afresh, from a clean synthesiser, seeking past what
        // has been played; the seek replays the programs and controllers on the way.
        fluid_synth_system_reset(synth);
        synthPlayer_ = new_fluid_player(synth);
        if (synthPlayer_ == nullptr) return;
        fluid_player_add_mem(synthPlayer_, bytes_.data(), bytes_.size());
        const std::uint64_t tick = timing_.TickAtMs(positionMs_);
        if (tick > 0)
            fluid_player_seek(synthPlayer_,
                              static_cast<int>(std::min<std::uint64_t>(tick, INT_MAX)));
        fluid_player_play(synthPlayer_);
    });
    playing_ = true;
    playNotifies_ = notify;
    playStarted_ = std::chrono::steady_clock::now();
    const double left = std::max(0.0, LengthMs() - positionMs_);
    endTimer_.start(static_cast<int>(std::min(left + 0.5, double{INT_MAX})));
}

void TMusicPlayer::Stop() {
    const bool notify = TakeNotify(false);
    if (!open_) {
        RaiseError(MusicError::NotOpen, "No music file is open.");
        return;
    }
    error_ = MusicError::None;
    if (playing_) {
        positionMs_ = PositionMs();
        Halt(true);
        if (playNotifies_) Notify(MusicNotifyValue::Aborted);
    }
    if (notify) Notify(MusicNotifyValue::Successful);
}

void TMusicPlayer::Close() {
    const bool notify = TakeNotify(false);
    if (!open_) return;
    if (playing_) {
        Halt(true);
        if (playNotifies_) Notify(MusicNotifyValue::Aborted);
    }
    open_ = false;
    bytes_.clear();
    positionMs_ = 0;
    error_ = MusicError::None;
    if (notify) Notify(MusicNotifyValue::Successful);
}

// Ends the running play. `cut` silences the notes at once (a stop); otherwise they die
// away as they would at the end of the piece.
void TMusicPlayer::Halt(bool cut) {
    endTimer_.stop();
    playing_ = false;
    DropSynthPlayer(cut);
}

void TMusicPlayer::DropSynthPlayer(bool cut) {
    if (synthPlayer_ == nullptr || !hub.synth) return;
    fluid_player_t* player = std::exchange(synthPlayer_, nullptr);
    // Between two renderings: the synthesiser is not inside the player while it goes.
    hub.synth->Locked([player, cut](fluid_synth_t* synth) {
        fluid_player_stop(player);
        delete_fluid_player(player);
        if (cut) {
            fluid_synth_all_sounds_off(synth, -1);
        } else {
            fluid_synth_all_notes_off(synth, -1);
        }
    });
}

void TMusicPlayer::PieceEnded() {
    positionMs_ = LengthMs();
    Halt(false);
    if (playNotifies_) Notify(MusicNotifyValue::Successful);
}

void TMusicPlayer::Notify(MusicNotifyValue value) {
    // As from a device, the completion arrives as a message after the command; a handler
    // may then close, replay or even delete the player.
    QMetaObject::invokeMethod(
        this,
        [this, value] {
            notifyValue_ = value;
            if (OnNotify) OnNotify();
        },
        Qt::QueuedConnection);
}

void SetMusicOutput(const MusicOutput& output) {
    ReleaseMusic();
    hub.output = output;
}

void ReleaseMusic() {
    hub.Release();
}

bool MusicAudible() {
    return hub.Shared().Audible();
}

}  // namespace tourview
