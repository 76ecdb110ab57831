// The application shell: machine checks at start-up, the data folder, the single running
// copy, the screen scaling rule, the message-box convention, the Exit button, the second
// start-up stage, the restore handler and the orderly shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "AppWindows.h"
#include "InstanceLock.h"
#include "Registry.h"
#include "State.h"
#include "SystemFacts.h"

namespace tourview {

inline constexpr int kDesignWidth = 800;
inline constexpr int kDesignHeight = 600;

// Filled once by the start-up checks, read-only afterwards.
struct Environment {
    int screenHeight = 0;  // 0: the checks have not run yet
    int screenWidth = 0;
    bool wideScreen = false;  // 2 x width >= 3 x height
    int colourBits = 0;
    int windowsVersion = 0;
    bool isNT = false;
    bool isWindows95 = false;
    int memoryMB = 0;
    bool lowMemory = false;
    std::string kernelRelease;  // shown by the about box in place of a Windows build

    // The 800 x 600 design scaled to the screen: multiply first, then divide, truncating.
    int ScaleX(int x) const { return screenWidth * x / kDesignWidth; }
    int ScaleY(int y) const { return screenHeight * y / kDesignHeight; }
    // Sizes of items whose shape must not stretch: the vertical factor on a wide screen.
    int ShapeX(int x) const { return wideScreen ? ScaleY(x) : ScaleX(x); }
    // Left edge of such an item: on a wide screen the design is centred in the extra width.
    int ShapeLeft(int x) const { return WideMargin() + ShapeX(x); }
    // Width of the unused band on each side of a wide screen's centred design.
    int WideMargin() const { return wideScreen ? (screenWidth - ScaleY(kDesignWidth)) / 2 : 0; }
};

// Which screen to show again when the user cancels the exit dialog.
enum ReturnScreen : int {
    kReturnNone = -1,
    kReturnControl = 0,
    kReturnExplore = 1,
    kReturnSlideshow = 2,
};

// The control screen's four options, written to the settings store at shutdown.
struct ControlOptions {
    bool musicOff = false;
    bool scrollingTitles = false;
    bool productText = false;
    bool userMusic = false;
};

// Steps of the shutdown that belong to other parts of the program. Each is set by the
// part that owns it once it exists; an empty step is skipped.
struct ShutdownHooks {
    std::function<void()> disableHints;
    std::function<ControlOptions()> controlOptions;  // set while the control screen exists
    std::function<void()> releaseMapTiles;
    std::function<void()> closePanoramaViewer;
    std::function<void()> releaseExploreScreen;
    std::function<void()> releasePlaceTable;
    std::function<void(int exitCode)> terminateApplication;
};

struct ShellServices {
    SystemFacts* facts = nullptr;
    Registry* registry = nullptr;
    std::string programPath;  // the program file; its folder is the data folder
    std::string dataFolder;   // --data: overrides the program's folder when not empty
    // Where the user's own files (loaded music) go when the data folder is shared and not
    // the user's to write (a packaged install); empty: the data folder.
    std::string userFilesFolder;
};

class AppShell {
  public:
    explicit AppShell(ShellServices services);

    Environment env;
    std::string DataFolder;   // with a trailing '/'
    std::string PictureRoot;  // a copy of DataFolder
    std::string SettingsKey;
    bool Quitting = false;
    bool NotYetInitialised = true;
    int ExitReturnScreen = kReturnNone;
    bool IntroDone = false;  // the start window's flag, set before any fatal box
    bool RestoreHandlerInstalled = false;
    int ExitCode = 0;  // 0 for a normal end and for "already running"

    AppWindows Windows;
    ShutdownHooks Hooks;
    SettingsStore Settings;

    // Runs the machine checks once; later calls return at once.
    void RunStartupChecks();
    std::string DataPath(std::string_view name) const;
    // The music the user loaded for slideshows.
    std::string UserMusicPath() const;
    // The maker's web site address, without a trailing '/': the installation's setting,
    // else the default.
    std::string MakerWebAddress() const;

    // Fatal condition: the box with the error caption, then the shutdown.
    void FatalError(const std::string& text, int exitCode = 1);
    void ShowWarningWithAppName(const std::string& text);

    // The second start-up stage: initialise the late windows, install the restore handler.
    void RunSecondStage();
    // The application restore handler.
    void RestoreApplication();
    // The windows that float over the screens, brought forward in their order.
    void RaiseFloatingWindows();
    // The Exit button. returnScreen: kReturnNone keeps what the caller set before.
    void ConfirmExit(int returnScreen = kReturnNone);
    void Shutdown();

    bool HoldsInstanceLock() const { return lock_.Held(); }
    SystemFacts& Facts() { return *services_.facts; }

  private:
    void SetEnabledForExit(bool enabled);

    ShellServices services_;
    InstanceLock lock_;
    bool shuttingDown_ = false;
};

// The process-wide shell. InstallShell makes `shell` the one the free functions use.
AppShell& Shell();
void InstallShell(AppShell* shell);

inline void RunStartupChecks() {
    Shell().RunStartupChecks();
}
inline std::string DataPath(std::string_view name) {
    return Shell().DataPath(name);
}
inline void Shutdown() {
    Shell().Shutdown();
}
inline void ConfirmExit(int returnScreen = kReturnNone) {
    Shell().ConfirmExit(returnScreen);
}
inline void ShowWarningWithAppName(const std::string& text) {
    Shell().ShowWarningWithAppName(text);
}

// Opens the file for reading and closes it again. (There are no critical-error boxes to
// keep quiet on this platform; the flag is kept for the callers' sake.)
bool FileReadable(const std::string& path, bool quietCriticalErrors = true);

// The folder of a program file, with a trailing '/'.
std::string FolderOfProgram(const std::string& programPath);

}  // namespace tourview
