// A shell over a describable machine, hives in a temporary folder and recorded boxes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AppWindows.h"
#include "Registry.h"
#include "Startup.h"
#include "TestShell.h"
#include "TestSupport.h"

namespace tourview::test {

// Member order matters: the registry's paths come from the folder, and the shell, declared last,
// is destroyed first, while the facts and registry it was given still exist.
struct ShellFixture : ::testing::Test {
    TempDir dir;
    FakeSystemFacts facts;
    Registry registry{dir.File("machine/machine.ini"), dir.File("user/user.ini")};
    MessageBoxRecorder boxes;
    std::unique_ptr<AppShell> shell;

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::unsetenv("TOURVIEW_MESSAGE_BOXES");
        shell = NewShell();
    }
    // Uninstalls the shell before the members are destroyed, so no later code finds a pointer to a
    // dead one.
    void TearDown() override { InstallShell(nullptr); }

    // Also makes the new shell the installed one. A test that creates a second shell must put the
    // fixture's own back before the second is destroyed.
    std::unique_ptr<AppShell> NewShell(std::string dataFolder = {}) {
        return InstallTestShell(facts, registry, "/opt/tourview/bin/tourview",
                                std::move(dataFolder));
    }
};

// A window that writes what happens to it into a shared journal.
class JournalWindow : public AppWindow {
  public:
    // Keeps a reference to the journal, which must outlive the window. Sharing one journal shows
    // the order of calls across windows.
    JournalWindow(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {}

    bool visible = true;
    MsgResult modalResult = MsgResult::Ok;
    // Runs after "init" is logged, so a test can interrupt start-up from inside a step.
    std::function<void()> onSecondStage;

    void ShowWindow() override {
        visible = true;
        Log("show");
    }
    void HideWindow() override {
        visible = false;
        Log("hide");
    }
    void SetWindowEnabled(bool enabled) override { Log(enabled ? "enable" : "disable"); }
    bool IsWindowVisible() const override { return visible; }
    void BringToFront() override { Log("front"); }
    void SecondStageInit() override {
        Log("init");
        if (onSecondStage) onSecondStage();
    }
    void RestoreActivate() override { Log("activate"); }
    void EndModalOk() override { Log("endmodal"); }
    // Returns the preset answer at once, with no event loop.
    MsgResult ShowModal() override {
        Log("modal");
        return modalResult;
    }

  private:
    void Log(const char* what) { journal_.push_back(name_ + " " + what); }
    std::string name_;
    std::vector<std::string>& journal_;
};

}  // namespace tourview::test
