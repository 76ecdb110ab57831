// The program's MIDI music players: the start window's and the exit credits' jingle and
// the slideshow's music. Each is driven only through the commands below, in the manner of
// a sequencer device: a notify request for the next command, Open, Play (rewinding a
// piece that has ended), Stop, Close, and OnNotify on the UI thread when a command that
// asked for it completes.
//
// Sound comes from a General MIDI SoundFont through the synthesiser's audio driver. With
// no working audio device or no SoundFont the same player runs silently on the system
// clock, so that notifications still come when the piece ends. The end of a piece is its
// last event on the file's own tempo map, not the moment the synthesiser's player notices
// it (which can be seconds later).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QTimer>

#include "MidiFile.h"

typedef struct _fluid_player_t fluid_player_t;

namespace tourview {

enum class MusicNotifyValue { Successful, Superseded, Aborted, Failure };

enum class MusicError {
    None,
    CannotRead,  // the file is missing or unreadable
    NotMidi,     // not a Standard MIDI File
    NotOpen,     // a command that needs an open device
};

class TMusicPlayer : public QObject {
  public:
    TMusicPlayer();
    ~TMusicPlayer() override;

    std::string FileName;
    // Run on the UI thread for each completion that asked to be notified.
    std::function<void()> OnNotify;

    // The notify request, for the next command only.
    void SetNotify(bool on) { notifyRequest_ = on; }
    // Opens FileName. On failure the error is raised (an error box with its text) and
    // the player stays closed.
    bool Open();
    // Plays from the current position, from the start when the piece has ended. Asks for
    // a notification unless a request says otherwise. A failure is only kept in Error().
    void Play();
    // Stops where the music is; a later Play goes on from there.
    void Stop();
    void Close();

    bool IsOpen() const { return open_; }
    bool IsPlaying() const { return playing_; }
    MusicError Error() const { return error_; }
    MusicNotifyValue NotifyValue() const { return notifyValue_; }
    double LengthMs() const { return timing_.DurationMs(); }
    double PositionMs() const;

  private:
    bool TakeNotify(bool byDefault);
    void RaiseError(MusicError error, const std::string& text);
    void Halt(bool cut);
    void DropSynthPlayer(bool cut);
    void PieceEnded();
    void Notify(MusicNotifyValue value);
    friend struct MusicHub;

    std::optional<bool> notifyRequest_;
    bool open_ = false;
    bool playing_ = false;
    bool playNotifies_ = false;  // the running play asked for a notification
    MusicError error_ = MusicError::None;
    MusicNotifyValue notifyValue_ = MusicNotifyValue::Successful;

    std::string bytes_;
    MidiTiming timing_;
    double positionMs_ = 0;  // where a stopped play stands
    std::chrono::steady_clock::time_point playStarted_;
    QTimer endTimer_;
    fluid_player_t* synthPlayer_ = nullptr;
};

// Where the music goes: an audio driver by name ("file" writes `file`; "none" plays
// silently), or, when `driver` is empty, the first of the drivers that works. Setting it
// releases the synthesiser; the next Open starts it anew.
struct MusicOutput {
    std::string driver;
    std::string file;
};
void SetMusicOutput(const MusicOutput& output);
// Releases the synthesiser and its audio device; an open player is silent afterwards.
void ReleaseMusic();
// True when the synthesiser is running with a SoundFont and an audio driver.
bool MusicAudible();

}  // namespace tourview
