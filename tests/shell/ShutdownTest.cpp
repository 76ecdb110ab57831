/*
 * Checks the order in which the shell closes, cancels an exit, finishes start-up and comes back
 * from being minimised. Journal windows and hooks write into one shared list, so a test compares
 * whole sequences and not single effects. The fixture runs the start-up checks before each test,
 * which is what gives the shell its instance lock. Tests that need only part of a sequence clear
 * the journal first.
 */
#include <map>
#include <memory>

#include "InstanceLock.h"
#include "ShellFixture.h"
#include "State.h"
#include "Texts.h"

namespace tourview {
namespace {

using test::JournalWindow;

struct ShellWindows : test::ShellFixture {
    std::vector<std::string> journal;
    std::map<WindowId, std::unique_ptr<JournalWindow>> windows;

    void SetUp() override {
        ShellFixture::SetUp();
        // Each window is owned by the map and lent to the shell as a plain pointer. Its journal
        // name is its class name, which is where entries such as "TMapWin hide" come from.
        for (WindowId id : kWindowCreationOrder) {
            windows[id] = std::make_unique<JournalWindow>(WindowClassName(id), journal);
            shell->Windows.Set(id, windows[id].get());
        }
        ShutdownHooks& hooks = shell->Hooks;
        hooks.disableHints = [this] { journal.push_back("hints off"); };
        hooks.controlOptions = [this] {
            journal.push_back("options");
            // The two options that are true come out as kMusicOff and kProductText in the state
            // bits checked after shutdown.
            return ControlOptions{true, false, true, false};
        };
        hooks.releaseMapTiles = [this] { journal.push_back("release tiles"); };
        hooks.closePanoramaViewer = [this] { journal.push_back("close viewer"); };
        hooks.releaseExploreScreen = [this] { journal.push_back("release explore"); };
        // This hook and the terminate hook record the lock's state, because the order matters: the
        // place table is released while the lock is still held, and the lock is free before the
        // application ends.
        hooks.releasePlaceTable = [this] {
            journal.push_back(std::string("release table, lock ") +
                              (shell->HoldsInstanceLock() ? "held" : "free"));
        };
        hooks.terminateApplication = [this](int code) {
            journal.push_back("terminate " + std::to_string(code) + ", lock " +
                              (shell->HoldsInstanceLock() ? "held" : "free"));
        };
        shell->RunStartupChecks();
    }
};

// The options are read before any window is hidden, and the start window is disabled but never
// hidden. The second half repeats the exit by both routes and expects complete silence, so cleanup
// cannot run twice.
TEST_F(ShellWindows, ShutdownRunsItsStepsInOrderAndOnlyOnce) {
    shell->Shutdown();
    const std::vector<std::string> expected = {
        "hints off",
        "options",
        "TTwHelpWin hide",
        "TTwHelpWin disable",
        "TTwAnimWin hide",
        "TTwAnimWin disable",
        "TTwShowWin hide",
        "TTwShowWin disable",
        "TMapKey hide",
        "TMapKey disable",
        "TMapWin hide",
        "TMapWin disable",
        "TTwLondon hide",
        "TTwLondon disable",
        "TPanoViewWin hide",
        "TPanoViewWin disable",
        "TTwExplore hide",
        "TTwExplore disable",
        "TTwHomeWin hide",
        "TTwHomeWin disable",
        "TTwStartWin disable",
        "release tiles",
        "close viewer",
        "release explore",
        "release table, lock held",
        "terminate 0, lock free",
    };
    EXPECT_EQ(journal, expected);
    EXPECT_TRUE(shell->Quitting);
    // Another instance must be able to start as soon as shutdown is over.
    EXPECT_FALSE(InstanceLock::HeldElsewhere(texts::kInstanceMutexName));

    // The control screen's options reach both hives.
    for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
        EXPECT_EQ(registry.ReadValue(hive, texts::kSettingsKey, kStateBitsValue),
                  RegValue(std::uint32_t{kMusicOff | kProductText}));
    }

    journal.clear();
    shell->Shutdown();
    shell->ConfirmExit();
    EXPECT_TRUE(journal.empty());
}

TEST_F(ShellWindows, ShutdownSkipsWindowsThatDoNotExist) {
    // Leaves just the start window, so every other entry in the shell's table is null during
    // shutdown.
    for (WindowId id : kWindowCreationOrder) {
        if (id != WindowId::StartWin) shell->Windows.Set(id, nullptr);
    }
    shell->Shutdown();
    // Without a control screen its options are not written.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "options"), 0);
    EXPECT_FALSE(registry.ReadValue(Hive::CurrentUser, texts::kSettingsKey, kStateBitsValue));
    // Entry 0 is "hints off". The start window directly after it shows that the options and all
    // the missing windows were passed over.
    EXPECT_EQ(journal[1], "TTwStartWin disable");
}

// Windows are disabled before the question and enabled again before the return screen is shown.
// kReturnNone and kReturnControl lead to the same window.
TEST_F(ShellWindows, CancelledExitReturnsToTheScreenItCameFrom) {
    struct Case {
        int returnScreen;
        const char* shown;
    } cases[] = {{kReturnNone, "TTwHomeWin show"},
                 {kReturnControl, "TTwHomeWin show"},
                 {kReturnExplore, "TTwExplore show"},
                 {kReturnSlideshow, "TTwShowWin show"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        journal.clear();
        windows[WindowId::ExitInfoDlg]->modalResult = MsgResult::Cancel;
        shell->ConfirmExit(c.returnScreen);
        const std::vector<std::string> expected = {
            "TTwHelpWin disable",
            "TTwShowWin disable",
            "TMapKey disable",
            "TMapWin disable",
            "TPanoViewWin disable",
            "TTwExplore disable",
            "TTwHomeWin disable",
            "TExitInfoDlg front",
            "TExitInfoDlg modal",
            "TTwHelpWin enable",
            "TTwShowWin enable",
            "TMapKey enable",
            "TMapWin enable",
            "TPanoViewWin enable",
            "TTwExplore enable",
            "TTwHomeWin enable",
            c.shown,
        };
        EXPECT_EQ(journal, expected);
        // The return screen is cleared after each cancelled exit, so it cannot carry over into the
        // next one.
        EXPECT_EQ(shell->ExitReturnScreen, kReturnNone);
        EXPECT_FALSE(shell->Quitting);
    }
}

// Ok leads into the full shutdown, whatever return screen was passed.
TEST_F(ShellWindows, ConfirmedExitShutsDown) {
    windows[WindowId::ExitInfoDlg]->modalResult = MsgResult::Ok;
    shell->ConfirmExit(kReturnSlideshow);
    EXPECT_TRUE(shell->Quitting);
    EXPECT_EQ(journal.back(), "terminate 0, lock free");
}

TEST_F(ShellWindows, SecondStageInitialisesInOrderAndStopsWhenQuitting) {
    shell->RunSecondStage();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"TTwExplore init", "TMapWin init", "TMapKey init",
                                        "TTwLondon init", "TTwShowWin init", "TExitInfoDlg init"}));
    EXPECT_FALSE(shell->NotYetInitialised);
    EXPECT_TRUE(shell->RestoreHandlerInstalled);

    // A fatal error inside one step skips the rest and leaves start-up unfinished.
    auto fresh = NewShell();
    // The second shell borrows the same windows, so its calls land in the same journal.
    for (WindowId id : kWindowCreationOrder)
        fresh->Windows.Set(id, windows[id].get());
    // Shuts down from inside the second of the six steps. TMapKey would come next, so its missing
    // entry shows that the sequence stopped there.
    windows[WindowId::MapWin]->onSecondStage = [&] { fresh->Shutdown(); };
    journal.clear();
    fresh->RunSecondStage();
    EXPECT_EQ(journal[0], "TTwExplore init");
    EXPECT_EQ(journal[1], "TMapWin init");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "TMapKey init"), 0);
    EXPECT_TRUE(fresh->NotYetInitialised);
    EXPECT_FALSE(fresh->RestoreHandlerInstalled);
    // Creating the second shell replaced the installed one, and it is destroyed when this test
    // returns. The fixture's shell goes back first.
    InstallShell(shell.get());
}

TEST_F(ShellWindows, RestoreRaisesOverlaysThenReactivates) {
    shell->RestoreApplication();
    EXPECT_TRUE(journal.empty());  // not installed before the second stage
    shell->RunSecondStage();
    journal.clear();
    // The hidden upgrade box is still brought to the front, but no "endmodal" is expected for it.
    windows[WindowId::UpgradeBox]->visible = false;
    shell->RestoreApplication();
    const std::vector<std::string> expected = {
        "TExitInfoDlg front",    "TMapWin front",       "TMapKey front",        "TTwLondon front",
        "TPanoViewWin front",    "TTwHelpWin front",    "TTwAboutBox front",    "TUpgradeBox front",
        "TPanoViewWin activate", "TTwExplore activate", "TTwAboutBox endmodal",
    };
    EXPECT_EQ(journal, expected);
}

// Only the first APPNAME in a text is replaced; the second stays as it is. A text without the word
// passes unchanged, and the caption carries the name either way.
TEST_F(ShellWindows, PanoramaWarningsNameTheEngine) {
    shell->ShowWarningWithAppName("APPNAME runs slowly; APPNAME stays");
    shell->ShowWarningWithAppName("no name here");
    EXPECT_EQ(
        boxes.Lines(),
        (std::vector<std::string>{
            "Tarnwick Panorama Demo Warning: Tarnwick Panorama Demo runs slowly; APPNAME stays",
            "Tarnwick Panorama Demo Warning: no name here"}));
}

}  // namespace
}  // namespace tourview
