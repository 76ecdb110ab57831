#include "TwStart.h"

#include <QMouseEvent>
#include <QPainter>

#include "Hints.h"
#include "Logo.h"
#include "Startup.h"
#include "Texts.h"
#include "TwAnim.h"

namespace tourview {

TTwStartWin::TTwStartWin(QPoint origin) : Form<QWidget>(nullptr), origin_(origin) {
    setObjectName("TwStartWin");
    setWindowTitle(texts::kApplicationTitle);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    for (QTimer* timer : {&StartAnimTimer, &InitTimer, &JingleEndTimer}) {
        timer->setSingleShot(true);
    }
    connect(&InitTimer, &QTimer::timeout, this, [this] { InitTimerTimer(); });
    connect(&StartAnimTimer, &QTimer::timeout, this, [this] { StartAnimTimerTimer(); });
    connect(&JingleEndTimer, &QTimer::timeout, this, [this] { JinglePlayerNotify(); });

    // FormCreate
    AppShell& shell = Shell();
    shell.RunStartupChecks();
    // When the checks end the program the window is left without a size or place; FormShow tests
    // the same flag and starts nothing.
    if (shell.Quitting) return;
    const Environment& env = shell.env;
    const int W = env.screenWidth, H = env.screenHeight;
    // A wide screen takes the width from the height, which keeps the logo's proportions. With
    // wideScreen set, 1920 x 1080 gives 651 x 361 at left 634, top 252; an ordinary 800 x 600
    // screen gives 362 x 201 at left 219, top 140.
    const int width = env.wideScreen ? H * 362 / 600 : W * 362 / 800;
    const int height = H * 201 / 600;
    const int top = H * 2 / 5 - height / 2;
    const int left = (W - width) / 2;
    setFixedSize(width, height);
    move(origin + QPoint(left, top));
}

void TTwStartWin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TTwStartWin::FormShow() {
    AppShell& shell = Shell();
    if (shell.Quitting) return;
    // The tune's file also serves as the test that the data folder can be read; a failure here
    // ends the start-up, whereas a tune that merely will not open does not.
    if (!FileReadable(shell.DataPath("000/J0.dat"), false)) {
        shell.FatalError(texts::kCannotReadData);
        return;
    }
    // Until the second stage installs the real handler, the tune's end only waits for it.
    JinglePlayer.OnNotify = [this] { tuneEndedEarly_ = true; };
    JinglePlayer.SetNotify(false);
    JinglePlayer.FileName = shell.DataPath("000/J0.dat");
    if (JinglePlayer.Open()) {
        JinglePlayer.Play();
    } else {
        JingleEndTimer.start(kJingleLengthMs);  // its error has been shown; the intro goes on
    }
    if (shell.Quitting) return;
    StartAnimTimer.start(TTwAnimWin::kStartAfterMs);
    // The short delay returns control to the event loop, so the logo can be painted before the
    // second stage occupies the thread.
    InitTimer.start(100);
    SetApplicationHints(false);
}

void TTwStartWin::InitTimerTimer() {
    InitTimer.stop();
    AppShell& shell = Shell();
    if (shell.Quitting) return;
    shell.RunSecondStage();
    if (shell.Quitting) return;
    JinglePlayer.SetNotify(true);  // a stop by a click notifies as well
    JinglePlayer.OnNotify = [this] { JinglePlayerNotify(); };
    // This must be set before the call below, or JinglePlayerNotify would only record the early
    // end again and the intro would never finish.
    clicksActive_ = true;
    if (tuneEndedEarly_) JinglePlayerNotify();
}

void TTwStartWin::StartAnimTimerTimer() {
    StartAnimTimer.stop();
    AppShell& shell = Shell();
    if (shell.Quitting || shell.IntroDone || animWin_ == nullptr) return;
    // The window's geometry is in desktop coordinates and the title expects them relative to the
    // screen: with an origin of (1920, 0), a logo at (2139, 140) is passed as (219, 140).
    animWin_->StartGrow(geometry().translated(-origin_));
    raise();
    repaint();
}

void TTwStartWin::SetAnimWin(TTwAnimWin* anim) {
    animWin_ = anim;
    if (anim == nullptr) return;
    // The callbacks keep a pointer to this window, so it must outlive any use the title makes of
    // them.
    anim->onLeftClick = [this] {
        if (clicksActive_) FormClick();
    };
    anim->onRightClick = [this] { raise(); };
    anim->onFrameGrown = [this] {
        raise();
        repaint();
    };
}

void TTwStartWin::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clicksActive_) FormClick();
}

void TTwStartWin::FormClick() {
    // Set first, so that a pending StartAnimTimer tick finds the intro over and does not start the
    // title growing.
    Shell().IntroDone = true;
    JingleEndTimer.stop();
    if (JinglePlayer.IsOpen()) JinglePlayer.Stop();
    // The stop's notifications come later; the click ends the intro now.
    JinglePlayerNotify();
}

void TTwStartWin::JinglePlayerNotify() {
    if (!clicksActive_) {
        tuneEndedEarly_ = true;  // the second stage ends the intro once it has run
        return;
    }
    // Later notifications (a stopped play and the stop each send one) find it over.
    if (introEnded_) return;
    // Set before the player is closed and other windows are shown, so that a notification arriving
    // during those calls cannot open the first screen twice.
    introEnded_ = true;
    AppShell& shell = Shell();
    shell.IntroDone = true;
    JinglePlayer.Close();
    // The next screen is shown before the logo is hidden, so the desktop does not appear between
    // them.
    if (!shell.Quitting) ShowFirstScreen();
    hide();
    if (AppWindow* title = shell.Windows.Get(WindowId::AnimWin)) title->HideWindow();
}

void TTwStartWin::ShowFirstScreen() {
    AppShell& shell = Shell();
    if (firstScreen) {
        firstScreen();
    } else if (AppWindow* home = shell.Windows.Get(WindowId::HomeWin)) {
        home->ShowWindow();
    }
    // The guide is shown after the first screen, so that it comes up over it.
    if (!shell.Settings.ReadStateBit(kNoHelpAtStartup)) {
        if (AppWindow* help = shell.Windows.Get(WindowId::HelpWin)) help->ShowWindow();
    }
}

void TTwStartWin::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous() && !isWindow()) return;  // a minimised stage hides what it holds
    FormHide();
}

void TTwStartWin::FormHide() {
    StartAnimTimer.stop();
    // If the window is hidden before this timer fires, the second stage is not run from here.
    InitTimer.stop();
    JingleEndTimer.stop();
    JinglePlayer.Close();  // a shutdown during the intro silences the tune
    setEnabled(false);
    if (!Shell().Quitting) SetApplicationHints(true);
}

void TTwStartWin::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawLogo(p, rect());
}

}  // namespace tourview
