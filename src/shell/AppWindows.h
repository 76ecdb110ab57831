// The program's thirteen windows as the shell sees them: a fixed creation order and a
// small interface through which start-up, the restore handler, the Exit button and the
// shutdown hide, disable, raise and initialise them. A window that does not exist (yet)
// has an empty slot and every step for it is skipped.
#pragma once

#include <array>
#include <cstddef>

#include "MessageBoxes.h"

namespace tourview {

enum class WindowId {
    StartWin,     // TTwStartWin, the application's main window
    HomeWin,      // TTwHomeWin, the control screen
    Explore,      // TTwExplore
    MapWin,       // TMapWin
    MapKey,       // TMapKey
    London,       // TTwLondon
    ShowWin,      // TTwShowWin, the slideshow
    ExitInfoDlg,  // TExitInfoDlg, the exit credits
    AnimWin,      // TTwAnimWin, the animated title
    HelpWin,      // TTwHelpWin
    AboutBox,     // TTwAboutBox
    PanoViewWin,  // TPanoViewWin
    UpgradeBox,   // TUpgradeBox
};

inline constexpr std::size_t kWindowCount = 13;

inline constexpr std::array<WindowId, kWindowCount> kWindowCreationOrder = {
    WindowId::StartWin,   WindowId::HomeWin, WindowId::Explore,  WindowId::MapWin,
    WindowId::MapKey,     WindowId::London,  WindowId::ShowWin,  WindowId::ExitInfoDlg,
    WindowId::AnimWin,    WindowId::HelpWin, WindowId::AboutBox, WindowId::PanoViewWin,
    WindowId::UpgradeBox,
};

const char* WindowClassName(WindowId id);

class AppWindow {
  public:
    virtual ~AppWindow() = default;
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    virtual void SetWindowEnabled(bool enabled) = 0;
    virtual bool IsWindowVisible() const = 0;
    virtual void BringToFront() = 0;
    // The second start-up stage's initialisation of this window.
    virtual void SecondStageInit() {}
    // Run by the restore handler after every window is raised: the panorama viewer
    // re-activates its display, the explore screen takes the keyboard focus.
    virtual void RestoreActivate() {}
    // Closes a visible modal box with OK (about and upgrade boxes on restore).
    virtual void EndModalOk() {}
    // Shows the window modally and returns its result (the exit credits).
    virtual MsgResult ShowModal() { return MsgResult::Ok; }
};

class AppWindows {
  public:
    AppWindow* Get(WindowId id) const { return slots_[static_cast<std::size_t>(id)]; }
    void Set(WindowId id, AppWindow* window) { slots_[static_cast<std::size_t>(id)] = window; }
    bool Visible(WindowId id) const {
        AppWindow* w = Get(id);
        return w != nullptr && w->IsWindowVisible();
    }

  private:
    std::array<AppWindow*, kWindowCount> slots_{};
};

}  // namespace tourview
