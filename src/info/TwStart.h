// The start window: the application's main window, a small borderless logo placed a
// little above the middle of the screen while the signature tune plays. It runs the
// machine checks when created, times the second start-up stage and hands over to the
// first screen when the tune ends or the user clicks.
#pragma once

#include <functional>

#include <QTimer>
#include <QWidget>

#include "Form.h"
#include "MusicPlayer.h"

namespace tourview {

class TTwAnimWin;

class TTwStartWin : public Form<QWidget> {
    Q_OBJECT
  public:
    // `origin`: the screen's top-left corner on the desktop (the stage's, with --screen).
    explicit TTwStartWin(QPoint origin);

    // The first screen: the control screen (the explore screen for a one-place table
    // is chosen once the explore screen exists).
    void ShowFirstScreen();
    // Shows the screen the program opens on; without it, the control screen.
    std::function<void()> firstScreen;

    // The animated title, when the program has one.
    void SetAnimWin(TTwAnimWin* anim);
    // A left click on the logo or the title: ends the intro once the second stage has run.
    void FormClick();

    TMusicPlayer JinglePlayer;
    QTimer StartAnimTimer;
    QTimer InitTimer;
    // Stands in for the tune's end when the tune cannot be played: the intro then lasts
    // as long as a short tune would.
    QTimer JingleEndTimer;
    static constexpr int kJingleLengthMs = 3000;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void FormShow();
    void InitTimerTimer();
    void StartAnimTimerTimer();
    void JinglePlayerNotify();
    void FormHide();

    QPoint origin_;
    TTwAnimWin* animWin_ = nullptr;
    bool clicksActive_ = false;    // set by the second stage
    bool tuneEndedEarly_ = false;  // the tune ended before the second stage ran
    bool introEnded_ = false;
};

}  // namespace tourview
