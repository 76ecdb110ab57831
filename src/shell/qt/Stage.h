// The stage: one top-level window the size of "the screen". The control screen, the explore
// screen and the slideshow are full-size pages of it; the windows laid over them (map, map
// key, London inset, panorama viewer) are child widgets raised above the pages. This keeps
// absolute placement and "stay on top" independent of the window manager.
#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>

#include <functional>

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

    // Runs when the user restores the minimised application.
    void SetRestoreHandler(std::function<void()> handler) { restoreHandler_ = std::move(handler); }
    // A close request from the window manager goes to this handler (the Exit button's
    // path) instead of closing the stage.
    void SetCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QSize size_;
    bool windowed_;
    QWidget* current_ = nullptr;
    std::function<void()> restoreHandler_;
    std::function<void()> closeHandler_;
};

}  // namespace tourview
