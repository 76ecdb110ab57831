/*
 * Runs the shell's startup checks on made-up machine facts and compares the message boxes, the
 * quit state and the environment values that come out. A case sets the facts, runs the checks and
 * reads the results from the shell and the fixture's recorders. The checks take an instance lock
 * that lasts as long as the shell, so the loops destroy one shell before the next case. One test
 * holds that lock in a forked process to play the first copy; the last test needs no shell and
 * checks the screen scaling arithmetic.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "InstanceLock.h"
#include "ShellFixture.h"
#include "Texts.h"

namespace tourview {
namespace {

using test::ShellFixture;

const std::string kErr = std::string(texts::kErrorCaption) + ": ";
const std::string kWarn = std::string(texts::kWarningCaption) + ": ";

using StartupChecks = ShellFixture;

TEST_F(StartupChecks, AGoodMachinePassesSilentlyAndSetsTheEnvironment) {
    facts.screen = {1024, 768, 32};
    facts.memory = 8ull << 30;
    shell->RunStartupChecks();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(shell->Quitting);
    const Environment& env = shell->env;
    EXPECT_EQ(env.screenWidth, 1024);
    EXPECT_EQ(env.screenHeight, 768);
    EXPECT_FALSE(env.wideScreen);
    EXPECT_EQ(env.colourBits, 32);
    EXPECT_TRUE(env.isNT);
    EXPECT_FALSE(env.isWindows95);
    // The major version is in the high byte and the minor in the low one: 6.1 gives 1537, or
    // 0x601.
    EXPECT_EQ(env.windowsVersion, 6 * 256 + 1);
    EXPECT_EQ(env.memoryMB, 8192);
    EXPECT_FALSE(env.lowMemory);
    EXPECT_EQ(shell->DataFolder, "/opt/tourview/bin/");
    EXPECT_EQ(shell->PictureRoot, shell->DataFolder);
    EXPECT_EQ(shell->DataPath("000/J0.dat"), "/opt/tourview/bin/000/J0.dat");
    EXPECT_EQ(shell->SettingsKey, texts::kSettingsKey);
    EXPECT_TRUE(registry.KeyExists(Hive::LocalMachine, texts::kSettingsKey));
    EXPECT_TRUE(registry.KeyExists(Hive::CurrentUser, texts::kSettingsKey));
    EXPECT_TRUE(InstanceLock::HeldElsewhere(texts::kInstanceMutexName));

    // By now this shell holds the instance lock itself, and a second run must not take that for
    // another copy.
    shell->RunStartupChecks();  // idempotent
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(StartupChecks, FailuresAndWarningsInTheirOrder) {
    struct Case {
        const char* what;
        ScreenFacts screen;
        OsVersion version;
        std::uint64_t memory;
        std::vector<std::string> lines;
        bool quits;
    };
    const OsVersion linux{OsFamily::Linux, 6, 1, 0, "6.1"};
    const OsVersion other{OsFamily::Other, 0, 0, 0, ""};
    const std::uint64_t plenty = 1ull << 30;
    // The limits lie between neighbouring rows: 800 by 600 passes, 16 bits is the first depth
    // without a warning, and 56 * 1024 * 1024 = 58,720,256 bytes still warns where one byte more
    // does not. The unknown platform gets its colour warning first, then the fatal box, and no
    // memory warning although it has only 1000 bytes.
    const Case cases[] = {
        {"799 wide", {799, 600, 32}, linux, plenty, {kErr + texts::kScreenTooSmall}, true},
        {"599 high", {800, 599, 32}, linux, plenty, {kErr + texts::kScreenTooSmall}, true},
        // A too-small screen stops the checks before the colour and memory warnings.
        {"small and poor", {640, 480, 8}, linux, 1000, {kErr + texts::kScreenTooSmall}, true},
        {"8-bit colour", {800, 600, 8}, linux, plenty, {kWarn + texts::kTooFewColours}, false},
        {"15-bit colour", {800, 600, 15}, linux, plenty, {kWarn + texts::kTooFewColours}, false},
        {"16-bit colour", {800, 600, 16}, linux, plenty, {}, false},
        {"unknown platform",
         {800, 600, 8},
         other,
         1000,
         {kWarn + texts::kTooFewColours, kErr + texts::kWrongPlatform},
         true},
        {"56 MB exactly", {800, 600, 32}, linux, 58'720'256, {kWarn + texts::kLowMemory}, false},
        {"56 MB and a byte", {800, 600, 32}, linux, 58'720'257, {}, false},
        {"poor colour and memory",
         {800, 600, 8},
         linux,
         1000,
         {kWarn + texts::kTooFewColours, kWarn + texts::kLowMemory},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        facts.screen = c.screen;
        facts.version = c.version;
        facts.memory = c.memory;
        // The box recorder belongs to the fixture and outlives each shell, so it would carry boxes
        // over into the next case.
        boxes.boxes.clear();
        shell = NewShell();
        shell->RunStartupChecks();
        EXPECT_EQ(boxes.Lines(), c.lines);
        EXPECT_EQ(shell->Quitting, c.quits);
        EXPECT_EQ(shell->IntroDone, c.quits);  // set before every fatal box
        if (c.quits) {
            EXPECT_EQ(shell->ExitCode, 1);
        }
        shell.reset();  // releases the instance lock for the next case
    }
}

TEST_F(StartupChecks, ScreenShapeAndVersionFlags) {
    struct Case {
        ScreenFacts screen;
        OsVersion version;
        std::uint64_t memory;
        bool wide, isNT, isWindows95, lowMemory;
        int windowsVersion;
    };
    const OsVersion nt{OsFamily::WindowsNT, 5, 1, 2600, ""};
    const OsVersion w95{OsFamily::Windows9x, 4, 0, 0x04000000u | 950, ""};
    // The high word of the build number carries a version of its own on Windows 9x. Here it is
    // 0x0401 while the minor field is 0, and the expected 0x401 shows that windowsVersion comes
    // from the build number.
    const OsVersion w95b{OsFamily::Windows9x, 4, 0, 0x04010000u | 1111, ""};
    const OsVersion w98{OsFamily::Windows9x, 4, 10, 0x040A0000u | 1998, ""};
    // A screen is wide from 3:2 on: 1200 * 2 equals 800 * 3, while 1199 * 2 = 2398 falls short of
    // 2400. The low memory flag is set below 60,000,000 bytes, or below 30,000,000 on Windows 95;
    // these are decimal limits, separate from the 56 MB of the warning.
    const Case cases[] = {
        {{1024, 600, 32}, nt, 1u << 30, true, true, false, false, 0x501},
        {{800, 600, 32}, nt, 1u << 30, false, true, false, false, 0x501},
        {{1200, 800, 32}, nt, 1u << 30, true, true, false, false, 0x501},  // exactly 3:2
        {{1199, 800, 32}, nt, 1u << 30, false, true, false, false, 0x501},
        {{800, 600, 32}, nt, 59'999'999, false, true, false, true, 0x501},
        {{800, 600, 32}, nt, 60'000'000, false, true, false, false, 0x501},
        {{800, 600, 32}, w95, 29'999'999, false, false, true, true, 0x400},
        {{800, 600, 32}, w95b, 30'000'000, false, false, true, false, 0x401},
        {{800, 600, 32}, w98, 59'999'999, false, false, false, false, 0x40A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) +
                     " mem " + std::to_string(c.memory));
        facts.screen = c.screen;
        facts.version = c.version;
        facts.memory = c.memory;
        shell = NewShell();
        shell->RunStartupChecks();
        const Environment& env = shell->env;
        EXPECT_EQ(env.wideScreen, c.wide);
        EXPECT_EQ(env.isNT, c.isNT);
        EXPECT_EQ(env.isWindows95, c.isWindows95);
        EXPECT_EQ(env.lowMemory, c.lowMemory);
        EXPECT_EQ(env.windowsVersion, c.windowsVersion);
        shell.reset();
    }
}

TEST_F(StartupChecks, DataFolderOptionGetsATrailingSlash) {
    shell = NewShell("/srv/data/britain");
    shell->RunStartupChecks();
    EXPECT_EQ(shell->DataFolder, "/srv/data/britain/");
    EXPECT_EQ(shell->DataPath("BTab.dat"), "/srv/data/britain/BTab.dat");
}

TEST_F(StartupChecks, SecondCopyStopsWithoutTouchingAnySetting) {
    // The pipe orders the two processes: the child sends a byte only after its attempt at the
    // lock, and the parent's read blocks until then, so the shell below is the second to ask.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        InstanceLock lock;
        char ok = lock.Acquire(texts::kInstanceMutexName) == InstanceLock::Result::Acquired;
        // _exit ends the child at once, so it does not go on to run the remaining tests in a
        // second process.
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        for (;;)
            ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_TRUE(ok);

    shell->RunStartupChecks();
    EXPECT_EQ(boxes.Lines(), std::vector<std::string>{kErr + texts::kAlreadyRunning});
    EXPECT_TRUE(shell->Quitting);
    // Finding another copy is an orderly end with code 0, unlike the fatal checks, which leave 1.
    EXPECT_EQ(shell->ExitCode, 0);
    struct stat st;
    // Neither hive file may exist, so the lock check has to come before the settings keys are
    // created.
    EXPECT_NE(::stat(registry.HivePath(Hive::LocalMachine).c_str(), &st), 0);
    EXPECT_NE(::stat(registry.HivePath(Hive::CurrentUser).c_str(), &st), 0);

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(Environment, ScalingMultipliesBeforeDividingAndCentresWideScreens) {
    Environment env;
    env.screenWidth = 1024;
    env.screenHeight = 768;
    EXPECT_EQ(env.ScaleX(333), 426);  // 1024 * 333 / 800; dividing first would give 333
    EXPECT_EQ(env.ScaleY(7), 8);
    EXPECT_EQ(env.ShapeX(384), 491);
    EXPECT_EQ(env.ShapeLeft(0), 0);

    env.screenWidth = 1280;
    env.screenHeight = 720;
    env.wideScreen = true;
    EXPECT_EQ(env.ShapeX(800), 960);  // the vertical factor
    // On this screen 800 units take 960 pixels, which leaves 1280 - 960 = 320, half of it on each
    // side.
    EXPECT_EQ(env.WideMargin(), 160);
    EXPECT_EQ(env.ShapeLeft(400), 160 + 480);
    EXPECT_EQ(env.ScaleX(800), 1280);  // plain positions still use the horizontal factor
}

}  // namespace
}  // namespace tourview
