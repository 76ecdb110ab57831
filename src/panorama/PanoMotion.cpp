#include "PanoMotion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tourview {

namespace {
// Half a column in the spin's exact measure of turning, milliseconds × speed (hundredths
// of a degree a second) × panorama width: 18000 / width hundredths of a degree.
constexpr std::int64_t kHalfColumn = 18'000'000;
// Held-back time beyond this is a stall (a modal box, a busy machine), not jitter: it is
// not made up.
constexpr int kStallMs = 250;
// Frames over the cap one after another that show the cap to be out of date.
constexpr int kCappedInARow = 4;
}  // namespace

bool PanoMotion::DrawAndPresent(int size) {
    if (!engine_.PanoRender(size, true)) return false;
    engine_.PanoPresent(size);
    return true;
}

bool PanoMotion::DrawFull() {
    return engine_.PanoRender(FullSize, false);
}

void PanoMotion::RequestCalibrationRestart() {
    calibrationCount = 0;
    intervalCap = 1000;
    restartCalibration = true;
}

int PanoMotion::HalfColumnMs() const {
    if (engine_.panoWidth <= 0 || spinSpeed <= 0) return 0;
    const std::int64_t w = engine_.panoWidth;
    return static_cast<int>((18'000'000 + w * spinSpeed - 1) / (w * spinSpeed));
}

void PanoMotion::ArmOneTurn() {
    turnArmed_ = oneTurn;
    turnStart_ = std::max(engine_.Heading, engine_.StepMode ? 7000 : 1000);
    turnPassed_ = false;
    turnWrapped_ = false;
}

void PanoMotion::SpinLoop() {
    if (spinSpeed == 0) return;
    if (spinLoops_ > 0) {
        // A key loop, drag or one-turn request inside a running spin has restarted it:
        // that spin carries on, timing from now and counting a one-turn spin from here,
        // rather than a second loop nesting inside it.
        ArmOneTurn();
        resync_ = true;
        return;
    }
    if (!host_.BeginTimerPeriod()) return;
    ++spinLoops_;
    ArmOneTurn();

    jitterCount = 0;
    frameCounter = 0;
    restartCalibration = false;
    resync_ = false;
    lastFrame = host_.NowMs();
    int best = 1000;
    if (calibrationCount == 0) intervalCap = 1000;
    // A calibration finished in an earlier spin holds.
    bool calibrating = calibrationCount < 20;
    // The turn is accounted exactly, in milliseconds × speed × panorama width: a half
    // column is kHalfColumn of them. `carry` is what the frames so far have not turned
    // (less than half a half column either way); `behind` is time the cap held back.
    std::int64_t carry = 0;
    int behind = 0;
    int cappedInARow = 0;

    while (spinning) {
        const bool stepMode = engine_.StepMode;
        std::uint32_t now = host_.NowMs();
        int dt = static_cast<int>(now - lastFrame);
        if (stepMode) {
            while (dt < 2000 && spinning) {
                host_.ProcessMessages();
                host_.SleepMs(5);
                now = host_.NowMs();
                dt = static_cast<int>(now - lastFrame);
            }
            if (!spinning) break;
        }
        // The time this frame turns: its interval, but no more than the cap, so that a
        // hiccup does not make the view jump; what the cap holds back is turned by the
        // frames that follow, each again no further than the cap allows beyond its own
        // interval, so the turn still lasts the time its speed says.
        int turnMs = dt;
        int held = behind;
        bool capped = false;
        if (!calibrating && jitterLimiting) {
            const int cap = stepMode ? 2000 : intervalCap;
            if (dt > cap) {
                held += dt - cap;
                turnMs = cap;
                capped = true;
            } else {
                const int pay = std::min(held, cap);
                turnMs += pay;
                held -= pay;
            }
            // A stall (a modal box, a machine that stopped) is not made up.
            if (held > kStallMs) held = 0;
        }

        const std::int64_t owed =
            carry + static_cast<std::int64_t>(turnMs) * spinSpeed * std::max(engine_.panoWidth, 1);
        // The nearest whole number of half columns, asked as an angle PanoTurn rounds back
        // to it; the turn is then charged by how far the heading really moved.
        const std::int64_t halves =
            (owed + (owed >= 0 ? kHalfColumn / 2 : -kHalfColumn / 2)) / kHalfColumn;
        const int before = engine_.Heading;
        if (halves != 0 && engine_.panoWidth > 0) {
            const std::int64_t w = engine_.panoWidth;
            const std::int64_t angle = halves * 18000;
            engine_.PanoTurn(static_cast<int>((angle + (angle >= 0 ? w / 2 : -w / 2)) / w), true);
        }
        bool drawn = false;
        if (engine_.Heading != before) {
            const int size = stepMode ? FullSize : SpinSize;
            drawn = DrawAndPresent(size);
            if (drawn) {
                // Frames are timed from start to start, so drawing time counts.
                const int turnSixteenths = 16 * engine_.panoWidth;
                int moved = (engine_.Heading - before) % turnSixteenths;
                if (moved > turnSixteenths / 2) moved -= turnSixteenths;
                if (moved < -turnSixteenths / 2) moved += turnSixteenths;
                carry = owed - static_cast<std::int64_t>(moved / 8) * kHalfColumn;
                behind = held;
                if (capped) {
                    ++jitterCount;
                    // Frames that keep coming later than the cap are no hiccups: the
                    // machine draws slower than when the cap was measured.
                    if (++cappedInARow == kCappedInARow && !stepMode) {
                        intervalCap = std::max(intervalCap, dt + dt / 8);
                        cappedInARow = 0;
                    }
                } else {
                    cappedInARow = 0;
                }
                if (calibrating) {
                    // The shortest interval between frames sets the cap; never below the
                    // time of one half column, or a cap could stop the spin.
                    if (calibrationCount > 2 && dt > 4 && dt < best) {
                        best = dt;
                        intervalCap = std::max(best + best / 8, HalfColumnMs() + 1);
                    }
                    if (++calibrationCount >= 20) calibrating = false;
                }
                lastFrame = now;
                if (++frameCounter == 256) {
                    char caption[32];
                    std::snprintf(caption, sizeof caption, "Jitter = %d", jitterCount);
                    host_.SetCaption(caption);
                    jitterCount = 0;
                    frameCounter = 0;
                }
            }
        }

        host_.ProcessMessages();
        if (!drawn) host_.SleepMs(1);  // nothing to draw yet: no need to poll flat out
        if (restartCalibration) {
            restartCalibration = false;
            calibrationCount = 0;
            best = 1000;
            intervalCap = 1000;
            calibrating = true;
            lastFrame = host_.NowMs();
            behind = 0;
        }
        if (resync_) {
            resync_ = false;
            lastFrame = host_.NowMs();
            carry = 0;
            behind = 0;
        }

        if (oneTurn && turnArmed_) {
            const int h = engine_.Heading;
            if (!turnPassed_) {
                turnPassed_ = h > turnStart_;
            } else if (!turnWrapped_) {
                turnWrapped_ = h < turnStart_;
            } else if (h >= turnStart_) {
                spinning = false;
            }
        }
    }

    --spinLoops_;
    turnArmed_ = false;
    host_.AutoSpinEnded();
    host_.EndTimerPeriod();
    DrawFull();
    if (oneTurn) {
        host_.PostMessage(PM_TURNDONE);
        oneTurn = false;
    }
}

bool PanoMotion::StartTurn(int speed) {
    if (KeyOrDragRunning()) return false;
    keyTurnSpeed = speed;
    keyTurnLeft = kKeyTapAngle;
    host_.PostMessage(PM_TURNKEY);
    return true;
}

bool PanoMotion::StartTilt(int speed) {
    if (KeyOrDragRunning()) return false;
    keyTiltSpeed = speed;
    keyTiltLeft = kKeyTapAngle;
    host_.PostMessage(PM_TILTKEY);
    return true;
}

void PanoMotion::KeyLoop(bool tilt) {
    int& speed = tilt ? keyTiltSpeed : keyTurnSpeed;
    int& left = tilt ? keyTiltLeft : keyTurnLeft;
    if (speed == 0) return;
    if (!host_.BeginTimerPeriod()) {
        speed = left = 0;
        return;
    }
    const bool wasSpinning = spinning;
    spinning = false;
    host_.ProcessMessages();
    lastFrame = host_.NowMs();
    bool held = true;
    int carry = 0;
    const int direction = speed < 0 ? -1 : 1;

    while (speed != 0) {
        const std::uint32_t now = host_.NowMs();
        if (now != lastFrame) {
            int step = static_cast<int>(static_cast<std::int64_t>(now - lastFrame) * speed / 1000);
            if (!held) step = std::clamp(step, -std::max(left, 0), std::max(left, 0));
            if (tilt) {
                if (engine_.PanoTilt(step, false)) {
                    DrawAndPresent(TiltSize);
                    lastFrame = now;
                    if (left >= 0) left -= std::abs(step);
                } else if (step != 0) {
                    break;  // at the tilt limit
                }
            } else {
                // What a turn could not use is carried to the next, so that a tap turns
                // its whole angle whatever the frame rate.
                step = static_cast<int>(static_cast<std::int64_t>(now - lastFrame) * speed / 1000) +
                       carry;
                if (!held) step = std::clamp(step, -std::max(left, 0), std::max(left, 0));
                const int before = engine_.Heading;
                const int unused = engine_.PanoTurn(step, true);
                if (engine_.Heading != before) {
                    DrawAndPresent(SpinSize);
                    lastFrame = now;
                    if (left >= 0) left -= std::abs(step - unused);
                    carry = unused;
                } else if (!held && std::abs(step) >= std::max(left, 0)) {
                    break;  // less than half a column left: nothing more to turn
                }
            }
        }
        host_.ProcessMessages();
        held = tilt ? host_.TiltHeld(direction) : host_.TurnHeld(direction);
        if (left <= 0 && !held) break;
    }

    host_.EndTimerPeriod();
    speed = 0;
    left = 0;
    if (wasSpinning) {
        spinning = true;
        host_.PostMessage(PM_SPIN);
    } else {
        DrawFull();
    }
}

int PanoMotion::DragSpeed(int offset, int screenWidth) {
    if (screenWidth <= 0) return 0;
    const int scaled = static_cast<int>(static_cast<std::int64_t>(offset) * 1024 / screenWidth);
    if (scaled >= -kDragDeadZone && scaled <= kDragDeadZone) return 0;
    return scaled * 32;
}

void PanoMotion::StartDrag(int x, int y) {
    dragging = true;
    dragWasSpinning = spinning;
    spinning = false;
    keyTurnSpeed = keyTiltSpeed = 0;
    host_.ProcessMessages();
    pressX = x;
    pressY = y;
    dragTurnSpeed = dragTiltSpeed = 0;
    host_.PostMessage(PM_DRAG);
}

void PanoMotion::DragMove(int x, int y, bool leftDown) {
    if (!leftDown) {
        dragging = false;
        return;
    }
    const int width = host_.ScreenWidth();
    dragTiltSpeed = DragSpeed(y - pressY, width);
    dragTurnSpeed = DragSpeed(x - pressX, width);
}

void PanoMotion::DragLoop() {
    const bool wasSpinning = dragWasSpinning;
    if (host_.BeginTimerPeriod()) {
        lastFrame = host_.NowMs();
        // Thousandths of the turn that passes so far could not use: a slow drag turns
        // as surely as a fast one, whatever the rate of passes.
        std::int64_t carry = 0;
        while (dragging) {
            const std::uint32_t now = host_.NowMs();
            if (now != lastFrame) {
                const std::int64_t dt = now - lastFrame;
                const bool tilted =
                    engine_.PanoTilt(static_cast<int>(dt * dragTiltSpeed / 1000), false);
                const int before = engine_.Heading;
                const std::int64_t milli = dt * dragTurnSpeed + carry;
                const int unused = engine_.PanoTurn(static_cast<int>(milli / 1000), true);
                carry = dragTurnSpeed == 0 ? 0 : std::int64_t{unused} * 1000 + milli % 1000;
                if (tilted) {
                    DrawAndPresent(TiltSize);
                    moved = true;
                } else if (engine_.Heading != before) {
                    DrawAndPresent(SpinSize);
                    moved = true;
                }
                lastFrame = now;
            }
            host_.ProcessMessages();
        }
        host_.EndTimerPeriod();
    }
    dragging = false;
    dragTurnSpeed = dragTiltSpeed = 0;
    if (wasSpinning) {
        spinning = true;
        host_.PostMessage(PM_SPIN);
    } else {
        DrawFull();
    }
}

}  // namespace tourview
