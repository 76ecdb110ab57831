// The timing test against a scripted clock: a display whose vertical blanks come every R
// ms and whose frames take the time the test gives for each phase and level.
#include <functional>
#include <string>

#include "PanoFixture.h"
#include "Startup.h"
#include "State.h"
#include "TestShell.h"

namespace tourview::test {
namespace {

// Phases as the fake display sees them: system memory, video memory, tilt.
enum class Phase { S, V, T };

// Time passes here only when a frame is presented or a blank is awaited. Both add to the clock
// that the services hand to the engine, so measured times are exactly the scripted ones and do not
// depend on the machine.
class ScriptedDisplay : public MemoryDisplay {
  public:
    ScriptedDisplay(PanoEngine& engine, std::uint32_t& clock, int depth, int w, int h)
        : MemoryDisplay(depth, w, h), engine_(engine), clock_(clock) {}

    // Used as a divisor in WaitVerticalBlank, so it must not be zero.
    int refresh = 16;
    std::function<int(Phase, int level)> frameMs = [](Phase, int) { return 10; };
    int timedFrames = 0;
    std::vector<std::pair<Phase, int>> timed;  // (phase, level) of every first frame

    bool CreateSurfaces(PanoWindow window, bool test, int w1, int h1, int w2, int h2) override {
        // Video memory starts with a set-up in video memory; after it, a set-up back in
        // system memory or not larger than the last is the tilt phase's.
        if (phase_ == Phase::S && !SystemMemory) {
            // Only one move is made per call, so the first set-up in video memory cannot count as
            // tilt even if it is narrower than the last one in system memory. After that, each
            // video set-up must be wider than the one before to stay in this phase.
            phase_ = Phase::V;
        } else if (phase_ == Phase::V && (SystemMemory || w1 <= lastWidth_)) {
            phase_ = Phase::T;
        }
        lastWidth_ = w1;
        return MemoryDisplay::CreateSurfaces(window, test, w1, h1, w2, h2);
    }
    bool Present(int size) override {
        const int level = engine_.StillQuality;
        // A level is noted once for up to four frames in a row; a fifth frame of the same phase
        // and level starts a new entry.
        if (timed.empty() || timed.back() != std::make_pair(phase_, level) || framesOfLevel_ == 4) {
            timed.emplace_back(phase_, level);
            framesOfLevel_ = 0;
        }
        ++framesOfLevel_;
        ++timedFrames;
        clock_ += static_cast<std::uint32_t>(frameMs(phase_, level));
        return MemoryDisplay::Present(size);
    }
    int WaitVerticalBlank() override {
        // Moves to the next multiple of refresh, and a full period on when already at one. With
        // refresh 16, 1000 goes to 1008 and the next call gives 1024.
        clock_ += static_cast<std::uint32_t>(refresh - static_cast<int>(clock_ % refresh));
        return 0;
    }
    // framesOfLevel_ can keep its old count, because Present sets it back to 0 when it finds timed
    // empty.
    void NewTest() {
        phase_ = Phase::S;
        lastWidth_ = 0;
        timed.clear();
    }

  private:
    PanoEngine& engine_;
    std::uint32_t& clock_;
    Phase phase_ = Phase::S;
    int lastWidth_ = 0;
    int framesOfLevel_ = 0;
};

class ScriptedServices : public PanoQualityServices {
  public:
    std::uint32_t clock = 1000;
    bool vector = true;
    int depth = 32;
    std::vector<std::string> captions;

    // Reading the clock does not advance it.
    std::uint32_t NowMs() override { return clock; }
    void SleepMs(int) override {}      // frame times include the sleeps
    std::function<void()> onMessages;  // what arrives while the test pumps the queue
    void ProcessMessages() override {
        if (onMessages) onMessages();
    }
    int ScreenDepth(PanoWindow) override { return depth; }
    bool HasVectorUnit() override { return vector; }
    void ScreenSize(int& w, int& h) override {
        w = 1024;
        h = 768;
    }
    SettingsStore& Settings() override { return Shell().Settings; }
    void ShowWarning(const std::string& text) override { ShowWarningWithAppName(text); }
    void SetCaption(PanoWindow, const std::string& caption) override {
        captions.push_back(caption);
    }
};

constexpr int kW = 256, kH = 128;

struct QualityTest : ::testing::Test {
    TempDir dir;
    FakeSystemFacts facts;
    MessageBoxRecorder boxes;
    // Built from paths inside dir, so dir has to be declared before it.
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    std::unique_ptr<AppShell> shell;
    ScriptedServices services;
    // Declared after services so that it is destroyed first: the engine holds a pointer to them,
    // and its display a reference to their clock.
    std::unique_ptr<PanoEngine> engine;
    ScriptedDisplay* display = nullptr;

    void SetUp() override {
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"));
        registry.CreateKey(Hive::LocalMachine, shell->Settings.Key());
        registry.CreateKey(Hive::CurrentUser, shell->Settings.Key());
        NewEngine();
    }
    // The shell is uninstalled here because the fixture's members, the shell among them, are
    // destroyed only after TearDown.
    void TearDown() override { InstallShell(nullptr); }

    // A fresh engine, as a new run of the program gets.
    void NewEngine() {
        // Replacing the engine also destroys the old display, so refresh and frameMs return to
        // their defaults and must be set again after this call. The clock, captions, message boxes
        // and stored settings carry on, as they would between runs.
        engine = std::make_unique<PanoEngine>();
        engine->SetQualityServices(&services);
        auto d = std::make_unique<ScriptedDisplay>(*engine, services.clock, 32, kW, kH);
        display = d.get();
        engine->display = std::move(d);
        engine->PanoInit(nullptr, kW, kH);
    }

    void Run(int w = kW, int h = kH) {
        display->NewTest();
        engine->PanoSelectQuality(nullptr, w, h, nullptr);
    }
};

// In these cases E is R plus an eighth, rounded down, and D is twice E when that is small enough:
// 11 gives 12 and 24, while 16 gives 18 for both. Intervals of 3 and 40 are rejected as R = 0 and
// fall back to 18 and 30.
TEST_F(QualityTest, RefreshIntervalGivesTheFrameBudgets) {
    struct Case {
        int refresh, R, E, D;
    } cases[] = {{16, 16, 18, 18}, {11, 11, 12, 24}, {3, 0, 18, 30},
                 {40, 0, 18, 30},  {6, 6, 6, 12},    {29, 29, 32, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refresh);
        NewEngine();
        display->refresh = c.refresh;
        Run();
        EXPECT_EQ(engine->RefreshInterval, c.R);
        EXPECT_EQ(engine->RefreshBudget, c.E);
        EXPECT_EQ(engine->SpinBudget, c.D);
    }
}

TEST_F(QualityTest, ChoosesTheBestLevelThatFitsAndTiesGoToVideoMemory) {
    struct Case {
        const char* name;
        std::function<int(Phase, int)> frames;
        int spin, tilt;
        bool systemMemory;
        // Null leaves the caption unchecked. In the one given, three levels were timed in each
        // memory and the other five show 1000, the value of a level that was not timed.
        const char* caption;
    } cases[] = {
        {"all fast: tie", [](Phase, int) { return 10; }, 7, 5, false,
         "V7/5R, Times: S: 10, 10, 10, 1000, 1000, 1000, 1000, 1000, V: 10, 10, 10, 1000, 1000, "
         "1000, 1000, 1000"},
        {"system faster", [](Phase p, int) { return p == Phase::V ? 17 : 10; }, 7, 5, true,
         nullptr},
        // Level 5 within one refresh in video memory beats 7 within D in system memory.
        {"one refresh first",
         [](Phase p, int k) {
             // 12 ms just meets E, while 20 ms misses it and is still within D, so both choices
             // are open and the order of preference decides.
             return p == Phase::T ? 10 : p == Phase::S ? 20 : k == 5 ? 12 : 20;
         },
         5, 5, false, nullptr},
        {"tilt at 3 only", [](Phase p, int k) { return p == Phase::T && k > 3 ? 40 : 10; }, 7, 3,
         false, nullptr},
        {"tilt too slow", [](Phase p, int) { return p == Phase::T ? 40 : 10; }, 7, 2, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEngine();
        display->refresh = 11;  // E = 12, D = 24
        display->frameMs = c.frames;
        Run();
        EXPECT_EQ(engine->SpinQuality, c.spin);
        EXPECT_EQ(engine->TiltQuality, c.tilt);
        EXPECT_EQ(engine->display->SystemMemory, c.systemMemory);
        EXPECT_EQ(engine->StillQuality, 7);
        EXPECT_FALSE(engine->StepMode);
        EXPECT_TRUE(engine->SpinAllowed);
        if (c.caption != nullptr) {
            EXPECT_EQ(services.captions.back(), c.caption);
        }
    }
    // Falling back to tilt level 2 does not warn on its own.
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(QualityTest, LevelFiveTooSlowTimesTheLowerLevelsInsteadOfTheHigherOnes) {
    display->refresh = 16;  // D = E = 18
    // Level 3 is the highest that fits: 12 ms is within 18, 30 ms is not.
    display->frameMs = [](Phase, int k) { return k >= 4 ? 30 : 12; };
    Run();
    EXPECT_EQ(engine->SpinQuality, 3);
    std::vector<int> systemLevels, videoLevels;
    for (auto [phase, level] : display->timed) {
        if (phase == Phase::S) systemLevels.push_back(level);
        if (phase == Phase::V) videoLevels.push_back(level);
    }
    // Two levels too slow (5, then 4) end each phase early.
    EXPECT_EQ(systemLevels, (std::vector<int>{5, 0, 1, 2, 3, 4}));
    EXPECT_EQ(videoLevels, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const QualityRecord* r = engine->FindQualityRecord(32, kW, kH);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->spinTimes[5], 30);
    EXPECT_EQ(r->spinTimes[6], 1000);
    EXPECT_EQ(r->spinTimes[3], 12);
}

TEST_F(QualityTest, WithoutAVectorUnitTheVectorLevelsAreNeverChosen) {
    services.vector = false;
    // In the second script only levels 0 to 2 are fast. With a vector unit that leads to level 2,
    // so here the choice has to pass over it.
    const std::function<int(Phase, int)> scripts[] = {
        [](Phase, int) { return 10; },
        [](Phase, int k) { return k >= 3 ? 40 : 10; },
    };
    for (const auto& frames : scripts) {
        NewEngine();
        display->frameMs = frames;
        Run();
        for (auto [phase, level] : display->timed) {
            EXPECT_NE(level, 2);
            EXPECT_LT(level, 5);
        }
        EXPECT_NE(engine->SpinQuality, 2);
        EXPECT_LT(engine->SpinQuality, 5);
        EXPECT_NE(engine->TiltQuality, 5);
        EXPECT_EQ(engine->StillQuality, 4);
        EXPECT_FALSE(engine->MmxPresent);
    }
}

TEST_F(QualityTest, NothingFitsStepsRoundAndWarnsOncePerUser) {
    const std::string warning =
        "Tarnwick Panorama Demo Warning: Graphics on this PC are too slow for smooth panorama "
        "Spin. Panoramas will Step round.";
    // The boxes collect over both runs, so a single line after the second shows that the stored
    // user bit kept it silent.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        NewEngine();
        display->frameMs = [](Phase, int) { return 50; };
        Run();
        EXPECT_TRUE(engine->StepMode);
        EXPECT_FALSE(engine->SpinAllowed);
        EXPECT_TRUE(engine->display->SystemMemory);
        EXPECT_EQ(engine->SpinQuality, 7);
        EXPECT_EQ(engine->lastTest.spinFps, 1);
        EXPECT_EQ(boxes.Lines(), std::vector<std::string>{warning});
        EXPECT_TRUE(shell->Settings.ReadUserStateBit(kSlowGraphicsWarned));
    }
}

TEST_F(QualityTest, LowSpinLevelWarnsOnceAndRemembersSteppingForTheUser) {
    const std::string warning =
        "Tarnwick Panorama Demo Warning: Slow graphics on this PC only allow panorama Spin at "
        "low quality.\nPanoramas will Step round, but you can change this back to Spin if "
        "wanted.\nPress F1 to see help text advice in 'Adjusting Panorama Display' section.";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        NewEngine();
        // Level 2 at 10 ms is the best that fits a budget of 18 ms. Spin stays allowed, but
        // stepping is switched on as the default.
        display->frameMs = [](Phase, int k) { return k >= 3 ? 40 : 10; };
        Run();
        EXPECT_EQ(engine->SpinQuality, 2);
        EXPECT_TRUE(engine->SpinAllowed);
        // The first run switches stepping on; the second restores it from bit 512.
        EXPECT_TRUE(engine->StepMode);
        EXPECT_EQ(boxes.Lines(), std::vector<std::string>{warning});
        EXPECT_TRUE(shell->Settings.ReadStateBit(kStepRound));
        EXPECT_TRUE(shell->Settings.ReadUserStateBit(kLowQualityWarned));
    }
    // A user who chose spinning again keeps it.
    shell->Settings.WriteStateBit(kStepRound, false, true);
    // The warned bit is still set, so this run takes the cleared stepping bit as the user's wish
    // and does not switch stepping on again.
    NewEngine();
    display->frameMs = [](Phase, int k) { return k >= 3 ? 40 : 10; };
    Run();
    EXPECT_FALSE(engine->StepMode);
}

TEST_F(QualityTest, TheSameSizeTwiceReloadsTheRecordAndTheStoreKeepsItsText) {
    display->refresh = 16;
    // Video memory at 20 ms misses the budget of 18, so system memory wins at 12 ms. The stored
    // text follows from that: 1000 / 12 gives 83 fps, then spin level 7, tilt level 5 and S for
    // system memory. Its key joins depth, width and height.
    display->frameMs = [](Phase p, int) { return p == Phase::V ? 20 : 12; };
    Run();
    EXPECT_EQ(engine->SpinQuality, 7);
    EXPECT_TRUE(engine->display->SystemMemory);
    const int frames = display->timedFrames;
    std::string stored;
    ASSERT_TRUE(shell->Settings.ReadSettingText("32256128", stored, 16));
    EXPECT_EQ(stored, "83fps,7/5S");

    // Another size, then the first again: no timing, the record's levels.
    display->frameMs = [](Phase, int) { return 50; };
    Run(128, 64);
    EXPECT_EQ(engine->SpinQuality, 7);
    EXPECT_TRUE(engine->StepMode);
    const int framesAfterSecond = display->timedFrames;
    EXPECT_GT(framesAfterSecond, frames);
    Run();
    // The frame count stands still although frameMs is now 50, so the levels come from the record
    // and not from new timing.
    EXPECT_EQ(display->timedFrames, framesAfterSecond);
    // Stepping forced by the slow size does not stick to a size that spins.
    EXPECT_EQ(services.captions.back(), "S7/5R - reloaded");
    EXPECT_TRUE(engine->SpinAllowed);
    EXPECT_FALSE(engine->StepMode);
    // Unchanged key: nothing at all happens.
    Run();
    // One caption each for the first test, the second size and the reload; the last call added
    // none.
    EXPECT_EQ(services.captions.size(), 3u);

    std::string text;
    EXPECT_TRUE(engine->QualityText(text, kW, kH));
    EXPECT_EQ(text, "83fps,7/5S");
    EXPECT_FALSE(engine->QualityText(text, 800, 600));
    EXPECT_EQ(text, "not used");
    // A later run finds the stored text.
    NewEngine();
    EXPECT_TRUE(engine->QualityText(text, kW, kH));
    EXPECT_EQ(text, "83fps,7/5S");
}

TEST_F(QualityTest, AWindowLargerThanTheScreenIsNotRecorded) {
    // The scripted screen is 1024 by 768, so the width alone is too large here.
    Run(1032, 64);
    EXPECT_EQ(engine->FindQualityRecord(32, 1032, 64), nullptr);
    std::string text;
    EXPECT_FALSE(engine->QualityText(text, 1032, 64));
}

TEST_F(QualityTest, StartRunsTheTestThenSetsUpForRealUse) {
    display->frameMs = [](Phase, int) { return 10; };
    display->refresh = 11;
    EXPECT_TRUE(engine->PanoStart(nullptr, kW, kH));
    EXPECT_TRUE(engine->engineStarted);
    // Surface 1 follows the spin level and surface 2 the tilt level that this timing chose, which
    // gives widths of 256 and 128.
    EXPECT_EQ(display->SurfaceCount(), 3);
    EXPECT_EQ(display->SurfaceWidth(1), kW);      // level 7: whole size
    EXPECT_EQ(display->SurfaceWidth(2), kW / 2);  // level 5: half size
    EXPECT_TRUE(engine->PanoRender(SpinSize, false));

    // An engine without services or a display has to refuse to start.
    PanoEngine none;
    EXPECT_FALSE(none.PanoStart(nullptr, kW, kH));
    EXPECT_FALSE(none.engineStarted);
}

TEST_F(QualityTest, ShutdownWhileTheTestPumpsMessagesEndsTheTest) {
    // The user can leave the program while the test is running: at any point of the
    // system, video and tilt phases the test stops and the engine stays unstarted.
    display->frameMs = [](Phase, int) { return 10; };
    display->refresh = 11;
    // A first undisturbed start counts how often the test pumps messages. The later starts use the
    // same script, so that count places the shutdown at the first pump, the last one and points
    // between.
    int total = 0;
    services.onMessages = [&] { ++total; };
    ASSERT_TRUE(engine->PanoStart(nullptr, kW, kH));
    ASSERT_GT(total, 4);
    for (int when : {1, 4, total / 2, total - 1, total}) {
        SCOPED_TRACE(when);
        NewEngine();
        display->frameMs = [](Phase, int) { return 10; };
        display->refresh = 11;
        int calls = 0;
        services.onMessages = [&] {
            if (++calls == when) engine->PanoShutdown();
        };
        EXPECT_FALSE(engine->PanoStart(nullptr, kW, kH));
        EXPECT_FALSE(engine->engineStarted);
        // Shows that the shutdown really took place; otherwise the failed start could have had
        // another cause.
        EXPECT_GE(calls, when);
        // The hook refers to calls and when, which end with this pass of the loop.
        services.onMessages = nullptr;
    }
}

// The result tells whether the mode changed, not what it now is, so switching off returns true as
// well.
TEST_F(QualityTest, StepModeReportsAChange) {
    EXPECT_TRUE(engine->PanoSetStepMode(true));
    EXPECT_FALSE(engine->PanoSetStepMode(true));
    EXPECT_TRUE(engine->StepMode);
    EXPECT_TRUE(engine->PanoSetStepMode(false));
}

}  // namespace
}  // namespace tourview::test
