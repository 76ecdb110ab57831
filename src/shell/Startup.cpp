/*
 * Carries the program from its machine checks to its shutdown through one AppShell, which the free
 * functions reach by an installed pointer. RunStartupChecks takes the instance lock, fills env and
 * sets the data folder; RunSecondStage then initialises the late windows and enables the restore
 * handler. Fatal errors and a confirmed exit both end in Shutdown, which saves the options, hides
 * windows, releases resources and the lock, and sets Quitting. Most steps test Quitting first,
 * since a box or window they called may have ended the program meanwhile.
 */
#include "Startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <initializer_list>
#include <variant>

#include "MessageBoxes.h"
#include "Texts.h"

namespace tourview {

namespace {

// Borrowed, not owned: whoever installs a shell must keep it alive while the free functions are in
// use.
AppShell* installedShell = nullptr;

// 56 x 1,048,576. This limit only decides the warning box, while the two below decide
// env.lowMemory, so the two can differ: an NT machine with 59,000,000 bytes is low on memory but
// gets no warning.
constexpr std::uint64_t kLowMemoryWarningBytes = 58'720'256;  // 56 MB, not 64
constexpr std::uint64_t kLowMemoryNtBytes = 60'000'000;
constexpr std::uint64_t kLowMemory9xBytes = 30'000'000;

}  // namespace

// InstallShell must have been called; the assert checks this only in builds that keep asserts.
AppShell& Shell() {
    assert(installedShell != nullptr);
    return *installedShell;
}

void InstallShell(AppShell* shell) {
    installedShell = shell;
}

bool FileReadable(const std::string& path, bool /*quietCriticalErrors*/) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// "/opt/tour/viewer" gives "/opt/tour/"; a bare "viewer" gives "./", so the result is not empty
// and ends in '/'.
std::string FolderOfProgram(const std::string& programPath) {
    size_t slash = programPath.find_last_of('/');
    if (slash == std::string::npos) return "./";
    return programPath.substr(0, slash + 1);
}

// Settings is declared before services_ and so is initialised first, from the parameter before it
// is moved. The registry pointer must not be null.
AppShell::AppShell(ShellServices services)
    : Settings(*services.registry, texts::kSettingsKey), services_(std::move(services)) {}

void AppShell::RunStartupChecks() {
    // A height of 0 marks checks that have not run; Quitting covers the case where a second copy
    // was refused before the height was stored.
    if (env.screenHeight != 0 || Quitting) return;

    const std::uint64_t totalMemory = services_.facts->TotalPhysicalMemory();

    // Taken before the settings keys are created, so a refused second copy creates none. It ends
    // with exit code 0, as this is not a failure.
    if (lock_.Acquire(texts::kInstanceMutexName) != InstanceLock::Result::Acquired) {
        FatalError(texts::kAlreadyRunning, 0);
        return;
    }

    SettingsKey = texts::kSettingsKey;
    services_.registry->CreateKey(Hive::LocalMachine, SettingsKey);  // failures ignored
    services_.registry->CreateKey(Hive::CurrentUser, SettingsKey);

    const ScreenFacts screen = services_.facts->Screen();
    env.screenHeight = screen.height;
    env.screenWidth = screen.width;
    if (screen.height < kDesignHeight || screen.width < kDesignWidth) {
        FatalError(texts::kScreenTooSmall);
        return;
    }
    // Whole-number test for a 3:2 shape or wider: 1280 x 800 gives 2560 >= 2400 and is wide, 1024
    // x 768 gives 2048 >= 2304 and is not.
    env.wideScreen = 2 * env.screenWidth >= 3 * env.screenHeight;

    env.colourBits = screen.bitsPerPixel;
    if (env.colourBits < 16) {
        ShowMessageBox(texts::kTooFewColours, texts::kWarningCaption, MsgButtons::Ok,
                       MsgIcon::Warning);
    }

    const OsVersion version = services_.facts->Version();
    switch (version.family) {
        case OsFamily::Windows9x:
            // This family carries its version in the upper 16 bits of the build: 0x040A0000 gives
            // 0x40A, which is not below 0x402, so isWindows95 stays false.
            env.windowsVersion = static_cast<int>(version.build >> 16);
            env.isWindows95 = env.windowsVersion < 0x402;
            env.isNT = false;
            break;
        case OsFamily::WindowsNT:
        case OsFamily::Linux:
            // Same layout as above, major in the high byte: 5.1 gives 0x501. Linux shares this
            // branch and therefore the NT memory limit too.
            env.windowsVersion = version.major * 256 + version.minor;
            env.isNT = true;
            break;
        case OsFamily::Other:
            FatalError(texts::kWrongPlatform);
            return;
    }
    env.kernelRelease = version.release;

    env.memoryMB = static_cast<int>(totalMemory / 1'048'576);
    // Depends on isNT, so it has to follow the version switch.
    env.lowMemory = totalMemory < (env.isNT ? kLowMemoryNtBytes : kLowMemory9xBytes);
    if (totalMemory <= kLowMemoryWarningBytes) {
        ShowMessageBox(texts::kLowMemory, texts::kWarningCaption, MsgButtons::Ok, MsgIcon::Warning);
    }

    DataFolder = services_.dataFolder.empty() ? FolderOfProgram(services_.programPath)
                                              : services_.dataFolder;
    // back() needs a non-empty string, which holds because FolderOfProgram returns at least "./".
    if (DataFolder.back() != '/') DataFolder += '/';
    PictureRoot = DataFolder;
}

std::string AppShell::DataPath(std::string_view name) const {
    return DataFolder + std::string(name);
}

// No separator is added, so userFilesFolder must already end in '/'.
std::string AppShell::UserMusicPath() const {
    if (services_.userFilesFolder.empty()) return DataPath("000/UserMusic.mid");
    return services_.userFilesFolder + "UserMusic.mid";
}

// A missing value, one that is not a string, or one made up only of slashes and spaces leads to
// the default address.
std::string AppShell::MakerWebAddress() const {
    std::string address;
    const auto value = services_.registry->ReadValue(Hive::LocalMachine, texts::kSettingsKey,
                                                     texts::kWebAddressValue);
    if (value && std::holds_alternative<std::string>(*value))
        address = std::get<std::string>(*value);
    // The boxes append their pages' paths with a '/' of their own.
    while (!address.empty() && (address.back() == '/' || address.back() == ' '))
        address.pop_back();
    return address.empty() ? std::string(texts::kDefaultWebAddress) : address;
}

// ExitCode is stored before Shutdown, which passes it to the terminate hook. The call can return
// to its caller, so callers must leave their own work afterwards.
void AppShell::FatalError(const std::string& text, int exitCode) {
    IntroDone = true;  // the animated title must not start behind the box
    ShowMessageBox(text, texts::kErrorCaption, MsgButtons::Ok, MsgIcon::Error);
    ExitCode = exitCode;
    Shutdown();
}

void AppShell::ShowWarningWithAppName(const std::string& text) {
    std::string shown = text;
    // Only the first APPNAME is replaced; 7 is its length.
    if (size_t at = shown.find("APPNAME"); at != std::string::npos) {
        shown.replace(at, 7, texts::kPanoramaAppName);
    }
    ShowMessageBox(shown, std::string(texts::kPanoramaAppName) + texts::kPanoramaWarningSuffix,
                   MsgButtons::Ok, MsgIcon::Warning);
}

void AppShell::RunSecondStage() {
    if (Quitting) return;
    for (WindowId id : {WindowId::Explore, WindowId::MapWin, WindowId::MapKey, WindowId::London,
                        WindowId::ShowWin, WindowId::ExitInfoDlg}) {
        // Tested again for each window, because an earlier initialisation may have shut the
        // program down. The two flags below change only if the whole stage got through.
        if (Quitting) return;
        if (AppWindow* w = Windows.Get(id)) w->SecondStageInit();
    }
    if (Quitting) return;
    RestoreHandlerInstalled = true;
    NotYetInitialised = false;
}

// The order matters: a window raised later lands above the earlier ones, so the upgrade box ends
// on top.
void AppShell::RaiseFloatingWindows() {
    for (WindowId id :
         {WindowId::ExitInfoDlg, WindowId::MapWin, WindowId::MapKey, WindowId::London,
          WindowId::PanoViewWin, WindowId::HelpWin, WindowId::AboutBox, WindowId::UpgradeBox}) {
        if (AppWindow* w = Windows.Get(id)) w->BringToFront();
    }
}

void AppShell::RestoreApplication() {
    if (!RestoreHandlerInstalled || Quitting) return;
    RaiseFloatingWindows();
    // Visible is false for an empty slot, so the pointer from Get can be used without a check of
    // its own.
    if (Windows.Visible(WindowId::PanoViewWin))
        Windows.Get(WindowId::PanoViewWin)->RestoreActivate();
    if (Windows.Visible(WindowId::Explore)) Windows.Get(WindowId::Explore)->RestoreActivate();
    if (Windows.Visible(WindowId::AboutBox)) Windows.Get(WindowId::AboutBox)->EndModalOk();
    if (Windows.Visible(WindowId::UpgradeBox)) Windows.Get(WindowId::UpgradeBox)->EndModalOk();
}

// The exit credits are left out on purpose of their use: they must still take input while these
// windows are disabled.
void AppShell::SetEnabledForExit(bool enabled) {
    for (WindowId id : {WindowId::HelpWin, WindowId::ShowWin, WindowId::MapKey, WindowId::MapWin,
                        WindowId::PanoViewWin, WindowId::Explore, WindowId::HomeWin}) {
        if (AppWindow* w = Windows.Get(id)) w->SetWindowEnabled(enabled);
    }
}

void AppShell::ConfirmExit(int returnScreen) {
    if (Quitting) return;
    if (returnScreen != kReturnNone) ExitReturnScreen = returnScreen;
    SetEnabledForExit(false);
    if (ExitReturnScreen == kReturnNone) ExitReturnScreen = kReturnControl;

    // Without a credits window the result stays Ok, so the exit goes ahead unasked.
    MsgResult result = MsgResult::Ok;
    if (AppWindow* credits = Windows.Get(WindowId::ExitInfoDlg)) {
        credits->BringToFront();
        result = credits->ShowModal();
    }
    if (result != MsgResult::Cancel) {
        Shutdown();
        return;
    }

    SetEnabledForExit(true);
    WindowId back = ExitReturnScreen == kReturnExplore     ? WindowId::Explore
                    : ExitReturnScreen == kReturnSlideshow ? WindowId::ShowWin
                                                           : WindowId::HomeWin;
    if (AppWindow* w = Windows.Get(back)) w->ShowWindow();
    // Cleared so that the next exit does not return to a screen remembered from this one.
    ExitReturnScreen = kReturnNone;
}

// Runs once. shuttingDown_ stops a hook or window from entering it again, since Quitting turns
// true only at the end.
void AppShell::Shutdown() {
    if (Quitting || shuttingDown_) return;
    shuttingDown_ = true;

    if (Hooks.disableHints) Hooks.disableHints();

    // The options are fetched and saved before the windows are hidden and the hooks below release
    // what they own.
    if (Windows.Get(WindowId::HomeWin) != nullptr && Hooks.controlOptions) {
        const ControlOptions options = Hooks.controlOptions();
        Settings.WriteStateBit(kMusicOff, options.musicOff, true);
        Settings.WriteStateBit(kScrollingTitles, options.scrollingTitles, true);
        Settings.WriteStateBit(kProductText, options.productText, true);
        Settings.WriteStateBit(kUserMusicChosen, options.userMusic, true);
    }

    for (WindowId id : {WindowId::HelpWin, WindowId::AnimWin, WindowId::ShowWin, WindowId::MapKey,
                        WindowId::MapWin, WindowId::London, WindowId::PanoViewWin,
                        WindowId::Explore, WindowId::HomeWin}) {
        if (AppWindow* w = Windows.Get(id)) {
            w->HideWindow();
            w->SetWindowEnabled(false);
        }
    }
    // The start window is disabled but not hidden here.
    if (AppWindow* start = Windows.Get(WindowId::StartWin)) start->SetWindowEnabled(false);

    if (Hooks.releaseMapTiles) Hooks.releaseMapTiles();
    if (Hooks.closePanoramaViewer) Hooks.closePanoramaViewer();
    if (Hooks.releaseExploreScreen) Hooks.releaseExploreScreen();
    if (Hooks.releasePlaceTable) Hooks.releasePlaceTable();

    // Released before the terminate hook, so the lock is given up even if that hook does not
    // return.
    lock_.Release();
    if (Hooks.terminateApplication) Hooks.terminateApplication(ExitCode);
    Quitting = true;
}

}  // namespace tourview
