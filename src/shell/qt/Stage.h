// The stage: one top-level window the size of "the screen". The control screen, the explore
// screen and the slideshow are full-size pages of it; the windows laid over them (map, map
// key, London inset, panorama viewer) are child widgets raised above the pages. This keeps
// absolute placement and "stay on top" independent of the window manager. Where the window
// system cannot place top-level windows at all (Wayland), the stage also holds the windows
// the program places itself (start window, title, help, boxes) as children at their places.
#pragma once

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class QEvent;
class QChildEvent;

namespace tourview {

// The program's dark blue, the window colour of every main screen.
inline const QColor kDarkBlue(0, 40, 64);

class Stage : public QWidget {
    Q_OBJECT
  public:
    // windowed: a window of exactly `size` (--screen); otherwise full screen.
    Stage(QSize size, bool windowed);

    QSize ScreenSize() const { return size_; }

    // Shows the stage as a window of its size (--screen) or full screen.
    void ShowStage();
    void AddPage(QWidget* page);
    void ShowPage(QWidget* page);
    QWidget* CurrentPage() const { return current_; }
    void AddOverlay(QWidget* overlay);

    // False where a top-level window cannot be put at a place of the program's choosing.
    static bool WindowSystemPlacesWindows();
    // Set before the windows are created: the placed windows become the stage's own.
    void SetHoldsWindows(bool holds) { holdsWindows_ = holds; }
    bool HoldsWindows() const { return holdsWindows_; }
    // Takes a window in as a child at its place (stage coordinates), above the pages and
    // overlays as a stay-on-top window is. A window with a caption gets a caption bar with a
    // close button, as a window frame would give it; a modal box shown there keeps the
    // mouse from the rest of the stage.
    void HoldWindow(QWidget* window);
    static bool IsHeldWindow(const QWidget* window) { return IsHeld(window); }
    // Shows the stage for the intro: black where the desktop would be.
    void ShowBare();

    // Runs when the user restores the minimised application.
    void SetRestoreHandler(std::function<void()> handler) { restoreHandler_ = std::move(handler); }
    // A close request from the window manager goes to this handler (the Exit button's
    // path) instead of closing the stage.
    void SetCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    static bool IsHeld(const QObject* child);
    void KeepHeldOnTop();
    void CheckMinimised();
    void SetGround(const QColor& colour);

    QSize size_;
    bool windowed_;
    bool holdsWindows_ = false;
    bool bare_ = false;
    bool raisingHeld_ = false;
    QWidget* modalShield_ = nullptr;
    QPointer<QWidget> modalBox_;
    // Where the keys went before each held window was shown.
    QHash<QWidget*, QPointer<QWidget>> focusBefore_;
    QWidget* current_ = nullptr;
    // A minimise the window manager has not carried out is asked for again this often.
    int minimiseRetries_ = 0;
    // From a minimise asked until the window manager is seen to have carried it out.
    bool minimiseSettling_ = false;
    bool correctingState_ = false;
    std::function<void()> restoreHandler_;
    std::function<void()> closeHandler_;
};

}  // namespace tourview
