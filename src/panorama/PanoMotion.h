// The viewer's motion loops: auto-spin (and the slideshow's one-turn spin), the key turn
// and tilt loops and the drag loop. Each turns elapsed wall-clock time into an angle,
// moves the engine's view, draws a small render size while moving and one full frame at
// the end. They are re-entrant: every pass lets the host process its messages, and a loop
// ends when a flag it polls changes.
//
// Plain C++: the clock, message processing, posting, key state and the caption come from
// the host (the viewer window, or a test with a fake clock).
#pragma once

#include <cstdint>
#include <string>

#include "Panorama.h"

namespace tourview {

// The viewer's own messages; the numbers are fixed.
enum PanoMessage : int {
    PM_SPIN = 3025,
    PM_TILTKEY = 3026,
    PM_TURNKEY = 3027,
    PM_DRAG = 3028,
    PM_TURNDONE = 3029,
};

inline constexpr int kAutoSpinSpeed = 850;  // hundredths of a degree per second
inline constexpr int kKeySpeed = 3000;
inline constexpr int kKeyTapAngle = 200;
inline constexpr int kDragDeadZone = 29;  // in 1024ths of the screen width

class PanoMotionHost {
  public:
    virtual ~PanoMotionHost() = default;
    virtual std::uint32_t NowMs() = 0;
    // One pass of the message queue.
    virtual void ProcessMessages() = 0;
    virtual void SleepMs(int ms) = 0;
    virtual bool BeginTimerPeriod() { return true; }
    virtual void EndTimerPeriod() {}
    virtual void PostMessage(int message) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // The arrow key in that direction (sign) is down, or the explore screen's button is.
    virtual bool TurnHeld(int direction) = 0;
    virtual bool TiltHeld(int direction) = 0;
    // Auto-Spin unticked and the explore screen told.
    virtual void AutoSpinEnded() = 0;
    virtual int ScreenWidth() = 0;
};

class PanoMotion {
  public:
    PanoMotion(PanoEngine& engine, PanoMotionHost& host) : engine_(engine), host_(host) {}

    // The posted messages' handlers.
    void SpinLoop();
    void KeyTurnLoop() { KeyLoop(false); }
    void KeyTiltLoop() { KeyLoop(true); }
    void DragLoop();

    // Starters; refused (false) while a key loop or a drag runs.
    bool StartTurn(int speed);
    bool StartTilt(int speed);
    // A left press in the centre region: stops spinning (to be resumed) and posts PM_DRAG.
    void StartDrag(int x, int y);
    // Mouse move during a drag; without the left button the drag ends.
    void DragMove(int x, int y, bool leftDown);
    void EndDrag() { dragging = false; }
    bool KeyOrDragRunning() const { return keyTurnSpeed != 0 || keyTiltSpeed != 0 || dragging; }
    // Resize, a new quality test or a new screen depth: the interval cap is measured again.
    void RequestCalibrationRestart();
    // The full-quality frame that ends every movement.
    bool DrawFull();

    // hundredths of a degree per second for a pointer offset; 0 inside the dead zone.
    static int DragSpeed(int offset, int screenWidth);

    bool spinning = false;
    bool resumeSpin = false;
    int spinSpeed = kAutoSpinSpeed;
    bool oneTurn = false;
    std::uint32_t lastFrame = 0;
    int calibrationCount = 0;
    int intervalCap = 1000;
    bool restartCalibration = false;
    bool jitterLimiting = true;
    int keyTurnSpeed = 0;
    int keyTurnLeft = 0;
    int keyTiltSpeed = 0;
    int keyTiltLeft = 0;
    int pressX = 0;
    int pressY = 0;
    int dragTurnSpeed = 0;
    int dragTiltSpeed = 0;
    bool dragging = false;  // the mouse-up handler is installed
    bool dragWasSpinning = false;
    bool moved = false;  // a drag or move happened (a hint flag)
    int jitterCount = 0;
    int frameCounter = 0;

  private:
    void KeyLoop(bool tilt);
    bool DrawAndPresent(int size);
    // Milliseconds the spin needs to turn half a column.
    int HalfColumnMs() const;
    // The one-turn fields, set by every PM_SPIN.
    void ArmOneTurn();

    PanoEngine& engine_;
    PanoMotionHost& host_;
    int spinLoops_ = 0;
    bool resync_ = false;
    bool turnArmed_ = false;
    int turnStart_ = 0;
    bool turnPassed_ = false;
    bool turnWrapped_ = false;
};

}  // namespace tourview
