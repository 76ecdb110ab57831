// The motion loops against a fake clock: every pass of the message queue takes the time
// the test gives it, and the test's own events run from there.
#include <cmath>
#include <functional>
#include <vector>

#include "PanoFixture.h"
#include "PanoMotion.h"

namespace tourview::test {
namespace {

class FakeHost : public PanoMotionHost {
  public:
    std::uint32_t clock = 5000;
    int passMs = 16;
    int passes = 0;
    std::function<void()> onPass;
    std::vector<int> posted;
    std::vector<std::string> captions;
    bool turnHeld = false;
    bool tiltHeld = false;
    int autoSpinEnded = 0;

    std::uint32_t NowMs() override { return clock; }
    void ProcessMessages() override {
        clock += static_cast<std::uint32_t>(passMs);
        ++passes;
        if (onPass) onPass();
    }
    void SleepMs(int ms) override { clock += static_cast<std::uint32_t>(ms); }
    void PostMessage(int message) override { posted.push_back(message); }
    void SetCaption(const std::string& caption) override { captions.push_back(caption); }
    bool TurnHeld(int) override { return turnHeld; }
    bool TiltHeld(int) override { return tiltHeld; }
    void AutoSpinEnded() override { ++autoSpinEnded; }
    int ScreenWidth() override { return 1024; }
};

// W = 3600: half a column is exactly 5 hundredths of a degree.
constexpr int kPanoW = 3600, kPanoH = 600;

struct MotionTest : PanoFixture {
    FakeHost host;
    PanoMotion motion{engine, host};

    void SetUp() override {
        Start(32, 256, 160);
        FakePicture picture{kPanoW, kPanoH, [](int x, int y) { return Grey((x + y) & 255); }};
        ASSERT_TRUE(LoadPicture("/p/P001.JPG", picture));
        engine.PanoResetLimits(true);
        engine.PanoSetZoom(3000);  // room to tilt
        ASSERT_LT(engine.TiltMin, engine.TiltMax);
    }
    // Heading in hundredths of a degree.
    double HeadingDegrees() const { return engine.Heading * 360.0 / (16.0 * kPanoW); }
    double TiltRows() const { return engine.Tilt / 16.0; }
};

TEST_F(MotionTest, AutoSpinTurnsAFullCircleInAbout42Seconds) {
    // 1 ms: frames as fast as a half column allows, where a tight cap must not stall it.
    for (int passMs : {16, 7, 40, 1}) {
        SCOPED_TRACE(passMs);
        host.passMs = passMs;
        const std::uint32_t begin = host.clock;
        const int startHeading = engine.Heading;
        int turned = 0;  // sixteenth columns
        int last = startHeading;
        std::uint32_t fullTurnAt = 0;
        host.onPass = [&] {
            turned += (engine.Heading - last + 16 * kPanoW) % (16 * kPanoW);
            last = engine.Heading;
            if (turned >= 16 * kPanoW && fullTurnAt == 0) {
                fullTurnAt = host.clock;
                motion.spinning = false;
            }
        };
        motion.spinning = true;
        motion.calibrationCount = 0;
        motion.SpinLoop();
        const double seconds = (fullTurnAt - begin) / 1000.0;
        EXPECT_GT(seconds, 41.5);
        EXPECT_LT(seconds, 43.5);
        EXPECT_EQ(host.autoSpinEnded, 1);
        EXPECT_EQ(engine.lastRenderedSize, FullSize);  // the closing full frame
        host.autoSpinEnded = 0;
    }
}

// A one-turn spin lasts the time its speed says (36000 / speed seconds) at every speed the
// slideshow's seconds per panorama give (12..120), however the frames come: passes of the
// message loop alone, presents held to a 60 Hz refresh, now and then a late frame, or
// draws whose time wanders from 10 to 40 ms.
TEST_F(MotionTest, AOneTurnSpinLastsTheTimeItsSpeedSays) {
    enum Frames { Passes, Refresh, LateFrames, Wandering };
    const struct {
        const char* name;
        Frames frames;
    } patterns[] = {{"1 ms passes", Passes},
                    {"60 Hz presents", Refresh},
                    {"late frames", LateFrames},
                    {"draws of 10 to 40 ms", Wandering}};
    for (int width : {768, 3880}) {
        FakePicture picture{width, 512, [](int x, int y) { return Grey((x + y) & 255); }};
        ASSERT_TRUE(LoadPicture("/p/P" + std::to_string(width) + ".JPG", picture));
        engine.PanoResetLimits(true);
        for (int seconds : {12, 24, 45, 90, 120}) {
            for (const auto& pattern : patterns) {
                SCOPED_TRACE(::testing::Message() << "width " << width << ", " << seconds
                                                  << " s a panorama, " << pattern.name);
                const int speed = 38000 / seconds;
                host.passMs = 1;
                std::uint32_t seed = 12345;
                auto random = [&seed](int n) {
                    seed = seed * 1103515245u + 12345u;
                    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
                };
                auto nextRefresh = [](std::uint32_t t) {
                    return static_cast<std::uint32_t>((std::uint64_t{t} * 60 / 1000 + 1) * 1000 /
                                                      60);
                };
                int last = engine.Heading;
                host.onPass = [&] {
                    const bool drew = engine.Heading != last;
                    last = engine.Heading;
                    if (!drew) return;
                    switch (pattern.frames) {
                        case Passes:
                            break;
                        case Refresh:
                            host.clock = nextRefresh(host.clock + 3 + random(10));
                            break;
                        case LateFrames:
                            host.clock = nextRefresh(host.clock + 3 + random(4) +
                                                     (random(10) == 0 ? 17 : 0));
                            break;
                        case Wandering:
                            host.clock += static_cast<std::uint32_t>(10 + random(31));
                            break;
                    }
                };
                engine.PanoCentreHeading();
                motion.calibrationCount = 0;
                motion.oneTurn = true;
                motion.spinning = true;
                motion.spinSpeed = speed;
                const std::uint32_t begin = host.clock;
                motion.SpinLoop();
                const double took = (host.clock - begin) / 1000.0;
                const double expected = 36000.0 / speed;
                EXPECT_NEAR(took, expected, expected * 0.02);
                EXPECT_FALSE(motion.oneTurn);
            }
        }
    }
}

TEST_F(MotionTest, CalibrationCapsAHiccupAndCountsJitter) {
    host.passMs = 10;
    int frames = 0;
    int before = engine.Heading;
    int stepAtHiccup = -1;
    host.onPass = [&] {
        if (engine.Heading != before) ++frames;
        if (frames == 40 && stepAtHiccup < 0) {
            host.clock += 1000;  // the machine stalls for a second
            stepAtHiccup = 0;
        } else if (stepAtHiccup == 0 && engine.Heading != before) {
            stepAtHiccup = (engine.Heading - before + 16 * kPanoW) % (16 * kPanoW);
        }
        before = engine.Heading;
        if (frames >= 300) motion.spinning = false;
    };
    motion.spinning = true;
    motion.SpinLoop();
    // Frames come every 10 ms: the cap is 11 ms, so the stall turns the view by no more
    // than 11 ms' worth (9.35 hundredths, under two half columns of 8 sixteenths).
    EXPECT_EQ(motion.intervalCap, 11);
    EXPECT_GT(stepAtHiccup, 0);
    EXPECT_LE(stepAtHiccup, 16);
    ASSERT_FALSE(host.captions.empty());
    EXPECT_EQ(host.captions.front(), "Jitter = 1");
    // The next spin keeps the calibration; a restart request forgets it.
    EXPECT_GE(motion.calibrationCount, 20);
    motion.RequestCalibrationRestart();
    EXPECT_EQ(motion.calibrationCount, 0);
    EXPECT_EQ(motion.intervalCap, 1000);
}

TEST_F(MotionTest, StepModeDrawsAFullFrameEveryTwoSeconds) {
    engine.StepMode = true;
    std::vector<std::uint32_t> frameTimes;
    std::vector<int> headings;
    int before = engine.Heading;
    host.onPass = [&] {
        if (engine.Heading != before) {
            frameTimes.push_back(host.clock);
            headings.push_back(engine.Heading);
            EXPECT_EQ(engine.lastRenderedSize, FullSize);
        }
        before = engine.Heading;
        if (frameTimes.size() == 25) motion.spinning = false;
    };
    motion.spinning = true;
    motion.SpinLoop();
    ASSERT_EQ(frameTimes.size(), 25u);
    for (std::size_t i = 1; i < frameTimes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(frameTimes[i] - frameTimes[i - 1], 2000u);
        EXPECT_LE(frameTimes[i] - frameTimes[i - 1], 2030u);
        // 2 s at 8.5 degrees a second: 17 degrees, 2720 sixteenth columns of 3600.
        const int step = (headings[i] - headings[i - 1] + 16 * kPanoW) % (16 * kPanoW);
        EXPECT_NEAR(step, 2720, 24);
    }
}

TEST_F(MotionTest, OneTurnSpinEndsAfterWrappingAndPostsItsMessage) {
    engine.PanoCentreHeading();
    const int start = engine.Heading;
    motion.oneTurn = true;
    motion.spinning = true;
    motion.spinSpeed = 3000;
    bool wrapped = false;
    int last = engine.Heading;
    host.onPass = [&] {
        if (engine.Heading < last) wrapped = true;
        last = engine.Heading;
        ASSERT_LT(host.passes, 100000);
    };
    motion.SpinLoop();
    EXPECT_TRUE(wrapped);
    EXPECT_GE(engine.Heading, start);
    EXPECT_LT(engine.Heading, start + 16 * kPanoW / 50);  // stops just past the start
    EXPECT_EQ(host.posted, std::vector<int>{PM_TURNDONE});
    EXPECT_FALSE(motion.oneTurn);
    EXPECT_FALSE(motion.spinning);
}

TEST_F(MotionTest, AOneTurnSpinRequestedDuringAutoSpinEndsAfterOneTurn) {
    // The local slideshow arriving on a spinning panorama: stop auto-spin, then a one-turn
    // spin posted while the auto-spin loop is still on the stack.
    motion.spinning = true;
    bool requested = false;
    bool deliver = false;
    host.onPass = [&] {
        if (host.passes > 100000) motion.spinning = false;  // never ended: the checks fail
        if (deliver) {
            deliver = false;
            host.posted.clear();
            motion.SpinLoop();  // the posted PM_SPIN, handled inside the running loop
        }
        if (!requested && host.passes == 50) {
            requested = true;
            motion.oneTurn = false;
            motion.spinning = false;
            motion.oneTurn = true;
            motion.spinning = true;
            motion.spinSpeed = 3000;
            engine.PanoCentreHeading();
            deliver = true;
        }
    };
    motion.SpinLoop();
    EXPECT_TRUE(requested);
    EXPECT_EQ(host.posted, std::vector<int>{PM_TURNDONE});
    EXPECT_FALSE(motion.oneTurn);
    EXPECT_FALSE(motion.spinning);
    // About one turn at 30 degrees a second: 12 s of 16 ms passes, not more.
    EXPECT_LT(host.passes, 50 + 12000 / 16 + 100);
}

TEST_F(MotionTest, ATappedArrowTurnsTwoDegreesAndAHeldOneKeepsGoing) {
    struct Case {
        const char* name;
        int heldMs;
        double degrees;
    } cases[] = {{"tap", 0, 2.0}, {"held 1 s", 1000, 30.0}, {"held 2 s", 2000, 60.0}};
    // Held: 30 degrees a second, less the first pass before the loop takes its time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double from = HeadingDegrees();
        const std::uint32_t begin = host.clock;
        host.onPass = [&] {
            host.turnHeld = host.clock - begin < static_cast<std::uint32_t>(c.heldMs);
        };
        host.posted.clear();
        ASSERT_TRUE(motion.StartTurn(kKeySpeed));
        EXPECT_EQ(host.posted, std::vector<int>{PM_TURNKEY});
        EXPECT_FALSE(motion.StartTilt(kKeySpeed));  // one loop at a time
        motion.KeyTurnLoop();
        EXPECT_NEAR(HeadingDegrees() - from, c.degrees, c.heldMs == 0 ? 0.01 : 1.0);
        EXPECT_EQ(motion.keyTurnSpeed, 0);
        EXPECT_EQ(engine.lastRenderedSize, FullSize);
    }
    // Left turns the other way.
    const double from = HeadingDegrees();
    host.onPass = nullptr;
    host.turnHeld = false;
    ASSERT_TRUE(motion.StartTurn(-kKeySpeed));
    motion.KeyTurnLoop();
    EXPECT_NEAR(HeadingDegrees() - from, -2.0, 0.01);
}

TEST_F(MotionTest, KeyLoopsSuspendSpinningAndResumeIt) {
    motion.spinning = true;
    ASSERT_TRUE(motion.StartTilt(kKeySpeed));
    host.posted.clear();
    motion.KeyTiltLoop();
    EXPECT_TRUE(motion.spinning);
    EXPECT_EQ(host.posted, std::vector<int>{PM_SPIN});
}

TEST_F(MotionTest, AKeyTiltAtTheLimitEndsAtOnce) {
    engine.Tilt = engine.TiltMax;
    host.tiltHeld = true;  // even held
    const int passesBefore = host.passes;
    ASSERT_TRUE(motion.StartTilt(kKeySpeed));
    motion.KeyTiltLoop();
    EXPECT_EQ(engine.Tilt, engine.TiltMax);
    EXPECT_LE(host.passes - passesBefore, 2);
    EXPECT_EQ(motion.keyTiltSpeed, 0);
    EXPECT_EQ(motion.keyTiltLeft, 0);

    // Away from the limit it moves: up from the bottom.
    host.tiltHeld = false;
    ASSERT_TRUE(motion.StartTilt(-kKeySpeed));
    motion.KeyTiltLoop();
    EXPECT_LT(engine.Tilt, engine.TiltMax);
}

TEST_F(MotionTest, DragSpeedsHaveADeadZoneAroundThePressPoint) {
    struct Case {
        int offset, speed;
    } cases[] = {{0, 0}, {29, 0}, {-29, 0}, {30, 30 * 32}, {-30, -30 * 32}, {512, 512 * 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(PanoMotion::DragSpeed(c.offset, 1024), c.speed);
        EXPECT_EQ(PanoMotion::DragSpeed(c.offset * 2, 2048), c.speed);
    }
}

TEST_F(MotionTest, ADragInsideTheDeadZoneDoesNotMove) {
    struct Case {
        const char* name;
        int dx, dy;
        bool turns, tilts;
    } cases[] = {{"inside", 29, -29, false, false},
                 {"turning", 200, 10, true, false},
                 {"tilting", 0, -100, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.PanoCentreTilt();
        const int heading = engine.Heading, tilt = engine.Tilt;
        motion.spinning = true;
        host.posted.clear();
        host.onPass = nullptr;
        motion.StartDrag(400, 300);
        EXPECT_FALSE(motion.spinning);
        EXPECT_EQ(host.posted, std::vector<int>{PM_DRAG});
        motion.DragMove(400 + c.dx, 300 + c.dy, true);
        host.onPass = [&] {
            if (host.passes > 200) motion.DragMove(0, 0, false);  // the button comes up
        };
        host.passes = 0;
        host.posted.clear();
        motion.moved = false;
        motion.DragLoop();
        EXPECT_EQ(engine.Heading != heading, c.turns);
        EXPECT_EQ(engine.Tilt != tilt, c.tilts);
        EXPECT_EQ(motion.moved, c.turns || c.tilts);
        EXPECT_TRUE(motion.spinning);  // resumed
        EXPECT_EQ(host.posted, std::vector<int>{PM_SPIN});
        motion.spinning = false;
    }
}

TEST_F(MotionTest, ASlowDragTurnsAtItsSpeedHoweverShortThePasses) {
    // Just past the dead zone: 12.8 degrees a second, a quarter of a half column per
    // millisecond. Passes of 1 ms (nothing to draw yet) must still add up.
    host.passMs = 1;
    const double from = HeadingDegrees();
    motion.StartDrag(400, 300);
    motion.DragMove(400 + 40, 300, true);
    host.onPass = [&] {
        if (host.passes >= 2000) motion.DragMove(0, 0, false);
    };
    host.passes = 0;
    motion.DragLoop();
    EXPECT_NEAR(HeadingDegrees() - from, 2.0 * 12.8, 0.3);
}

}  // namespace
}  // namespace tourview::test
