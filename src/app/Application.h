// tourview's application object: parses the command line, builds the stage and creates
// the windows in their fixed order, wires the shell's hooks to Qt, and (for unattended
// runs) grabs the first screen to a picture.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

#include "Registry.h"
#include "Startup.h"
#include "SystemFacts.h"

class QWidget;

namespace tourview {

class PanoRowSource;
class Stage;
class TTwStartWin;
class TTwHomeWin;
class TTwExplore;
class TMapWin;
class TMapKey;
class TTwLondon;
class TTwShowWin;
class TTwHelpWin;
class TTwAnimWin;
class TPanoViewWin;
class QtPanoQualityServices;
class TExitInfoDlg;
class TTwAboutBox;
class TUpgradeBox;

struct AppOptions {
    QString dataFolder;  // --data DIR
    QSize screen;        // --screen WxH; empty: the whole primary screen
    QString screenshot;  // --screenshot FILE: save the first screen, then end
    int screenshotDelayMs = 700;
    QString panorama;    // --panorama FILE: the viewer alone on one panorama
    bool plain = false;  // --plain: that file is an ordinary JPEG, not scrambled
    // The start window, title, help and boxes drawn inside the stage rather than as
    // windows of their own; unset: wherever the window system cannot place windows.
    std::optional<bool> windowsOnStage;
};

// Parses tourview's arguments. Returns nullopt and fills `error` on a bad command line. The
// program's own path (`programPath`) is accepted as the one positional argument.
std::optional<AppOptions> ParseAppOptions(const QStringList& arguments, QString& error,
                                          const QString& programPath = {});

// QApplication's own options (-platform NAME, -style=NAME, -reverse ...) taken out, so that
// the rest can be checked before the application object exists.
QStringList WithoutQtOptions(const QStringList& arguments);

// A command line answered without running the program: --help and --version (exit code 0,
// the text for standard output) and a bad command line (2, the text for standard error).
struct CommandLineAnswer {
    int exitCode = 0;
    QString text;
};
std::optional<CommandLineAnswer> AnswerCommandLine(const QStringList& arguments,
                                                   const QString& programPath);

// The data folder of a packaged install (<prefix>/share/tourview beside <prefix>/bin), or
// empty when the program's own folder is the data folder, as it is after Setup.
std::string InstalledDataFolder(const std::string& programPath);
// Where a packaged install keeps the user's own files, with a trailing '/'; empty when the
// user has no data folder to write to.
std::string UserFilesFolder();

// A picture of the program's own windows as they draw themselves: the stage, with our other
// visible top-level windows over it at their places. The screen itself may hold nothing
// (XWayland) or refuse to be read (Wayland).
QImage GrabOwnWindows(QWidget& stage);
// True for no picture or one of a single colour (an all-black grab, a window that drew
// nothing).
bool PictureIsEmpty(const QImage& picture);

class TourviewApp {
  public:
    // `facts` and `registry` may be fakes; the real ones are used when null.
    TourviewApp(AppOptions options, std::string programPath, SystemFacts* facts = nullptr,
                Registry* registry = nullptr);
    ~TourviewApp();

    // Creates the windows in order and schedules the start window's showing. Returns
    // false when start-up already ended (a fatal check); ExitCode() then tells how.
    bool Start();
    int ExitCode() const;

    AppShell& Shell() { return *shell_; }
    Stage* GetStage() const { return stage_.get(); }
    TTwStartWin* StartWin() const { return startWin_.get(); }
    TTwHomeWin* HomeWin() const { return homeWin_.get(); }
    TTwExplore* ExploreWin() const { return exploreWin_.get(); }
    TMapWin* MapWin() const { return mapWin_.get(); }
    TTwLondon* London() const { return london_.get(); }
    TTwShowWin* ShowWin() const { return showWin_.get(); }
    TTwHelpWin* HelpWin() const { return helpWin_.get(); }
    TTwAnimWin* AnimWin() const { return animWin_.get(); }
    TPanoViewWin* PanoViewWin() const { return panoViewWin_.get(); }
    TExitInfoDlg* ExitInfoDlg() const { return exitInfoDlg_.get(); }
    TTwAboutBox* AboutBox() const { return aboutBox_.get(); }
    TUpgradeBox* UpgradeBox() const { return upgradeBox_.get(); }

  private:
    void WireHooks();
    void ShowFirstScreen();
    AppWindow* CreateAppWindow(WindowId id);
    // Where the placed windows' coordinates start: the stage's corner on the desktop, or
    // the stage itself when it holds them.
    QPoint WindowOrigin() const;
    // Makes a placed window the stage's own when the stage holds them.
    template <class Window>
    Window* Placed(Window* window);
    void PollForScreenshot();
    void WirePanorama();
    void WireSlideshow();
    void WireHelp();
    bool StartPanoramaAlone();
    void MinimiseApplication();

    AppOptions options_;
    // --plain: the engine reads the file through this; it outlives every window.
    std::unique_ptr<PanoRowSource> plainSource_;
    std::unique_ptr<HostSystemFacts> hostFacts_;
    SystemFacts* facts_ = nullptr;
    Registry* registry_ = nullptr;
    std::unique_ptr<AppShell> shell_;
    std::unique_ptr<Stage> stage_;
    std::unique_ptr<TTwStartWin> startWin_;
    std::unique_ptr<TTwHomeWin> homeWin_;
    std::unique_ptr<TTwExplore> exploreWin_;
    std::unique_ptr<TMapWin> mapWin_;
    std::unique_ptr<TMapKey> mapKey_;
    std::unique_ptr<TTwLondon> london_;
    std::unique_ptr<TTwShowWin> showWin_;
    std::unique_ptr<TTwHelpWin> helpWin_;
    std::unique_ptr<TTwAnimWin> animWin_;
    std::unique_ptr<QtPanoQualityServices> panoQuality_;
    std::unique_ptr<TPanoViewWin> panoViewWin_;
    std::unique_ptr<TExitInfoDlg> exitInfoDlg_;
    std::unique_ptr<TTwAboutBox> aboutBox_;
    std::unique_ptr<TUpgradeBox> upgradeBox_;
    QTimer screenshotTimer_;
    bool screenshotTaken_ = false;
};

}  // namespace tourview
