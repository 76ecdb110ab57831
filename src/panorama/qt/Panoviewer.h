// The panorama viewer: a borderless overlay of the stage in which the engine draws, with
// its popup menu, keys, pointer regions and help hints, full screen, copying, and the
// motion loops (PanoMotion) running inside the messages it posts to itself.
#pragma once

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "Form.h"
#include "PanoExplore.h"
#include "PanoMotion.h"
#include "PanoQuality.h"

namespace tourview {

class SettingsStore;

// The quality test's clock, sleeps and boxes in the program.
class QtPanoQualityServices : public PanoQualityServices {
  public:
    explicit QtPanoQualityServices(SettingsStore& settings, QSize screen, bool vectorUnit)
        : settings_(settings), screen_(screen), vector_(vectorUnit) {}
    std::uint32_t NowMs() override;
    void SleepMs(int ms) override;
    void ProcessMessages() override;
    int ScreenDepth(PanoWindow window) override;
    bool HasVectorUnit() override { return vector_; }
    void ScreenSize(int& width, int& height) override {
        width = screen_.width();
        height = screen_.height();
    }
    SettingsStore& Settings() override { return settings_; }
    void ShowWarning(const std::string& text) override;
    void SetCaption(PanoWindow window, const std::string& caption) override;
    void ShowBusyCursor() override;
    void RestoreCursor() override;
    // The depth every surface is made in: 16, 24 or 32.
    int depth = 32;

  private:
    SettingsStore& settings_;
    QSize screen_;
    bool vector_;
};

// PM_TURNDONE, and the notify message it is passed on as: which one-turn spin ended, by
// the number StartOneTurnSpin gave it (0 for none), so that a late one can be told apart.
class TurnDoneEvent : public QEvent {
  public:
    TurnDoneEvent(int message, int turn) : QEvent(static_cast<QEvent::Type>(message)), turn(turn) {}
    static int TurnOf(const QEvent* event) {
        const auto* done = dynamic_cast<const TurnDoneEvent*>(event);
        return done != nullptr ? done->turn : 0;
    }
    const int turn;
};

class TPanoViewWin : public Form<QWidget>, public PanoMotionHost {
  public:
    // `screen` is the stage's size, the viewer's "screen".
    TPanoViewWin(QWidget* stage, QSize screen, bool wideScreen, SettingsStore& settings);
    ~TPanoViewWin() override;

    void SetExploreLink(PanoExploreLink* link) { explore_ = link != nullptr ? link : &none_; }
    // The slideshow takes the keys the viewer does not use while it is visible.
    void SetShowLink(PanoExploreLink* link) { show_ = link; }

    // ---- operations for the explore screen and the slideshow ----
    void ShowFirstPanorama(const std::string& path, bool spin);
    void ResetPanoView(bool leaveFullScreen);
    // Returns the turn's number, which its notify message carries (TurnDoneEvent).
    int StartOneTurnSpin(bool post, int speed, QObject* notifyWindow, int notifyMessage);
    void StopAutoSpin();
    void SetAutoSpin(bool wanted);
    void RaiseViewerWindows();
    bool EnableViewer(bool state);
    void HandlePanoramaKey(int key);
    void TurnLeft() { motion_.StartTurn(-kKeySpeed); }
    void TurnRight() { motion_.StartTurn(kKeySpeed); }
    void TiltUp() { motion_.StartTilt(-kKeySpeed); }
    void TiltDown() { motion_.StartTilt(kKeySpeed); }
    // Held arrow keys are forgotten: the focus has gone where their release cannot reach us.
    void ReleaseHeldKeys() { keysDown_.clear(); }
    // Activation: the next frame is timed from now, so movement does not jump.
    void RestoreActivate() override { motion_.lastFrame = NowMs(); }
    // Shutdown's close of the viewer.
    void ClosePanoramaViewer();
    // The viewer alone (an author's check of one file) can be left: a "Close" item, Q and
    // Ctrl+Q, and Esc once it is out of full screen run `close`.
    void SetCloseHandler(std::function<void()> close);

    // ---- menu commands ----
    void FullScreen1Click();
    void AutoSpinClick();
    void ZoomInClick();
    void ZoomOutClick();
    void SmoothPanoramaSpinClick();
    void HelpHintOnClick();
    void CopyPanoViewClick();
    // The view as on screen with its mark, at the window's size (null when it cannot be made).
    QImage ViewImage();
    void LoadJPEG1Click();
    void SystemTest1Click();
    void ToggleMemoryType1Click();
    void PopupMenu1Popup();

    // ---- state, for the program and tests ----
    PanoMotion& Motion() { return motion_; }
    QMenu* PopupMenu1 = nullptr;
    QAction* Minimise1 = nullptr;
    QAction* ViewFullScreen = nullptr;
    QAction* AutoSpin = nullptr;
    QAction* ZoomIn = nullptr;
    QAction* ZoomOut = nullptr;
    QAction* SmoothPanoramaSpin = nullptr;
    QAction* About1 = nullptr;
    QAction* Help = nullptr;
    QAction* HelpHintOn = nullptr;
    QAction* CopyPanoView = nullptr;
    QAction* CopyCaption1 = nullptr;
    QAction* PrintViewofPanorama = nullptr;
    QAction* PrintSetup1 = nullptr;
    QAction* LoadJPEG2 = nullptr;
    QAction* SystemTest2 = nullptr;
    QAction* ToggleMemoryType2 = nullptr;
    QAction* CloseViewer = nullptr;  // only with a close handler
    QTimer InitTimer;
    QTimer HideHintTimer;
    bool initialising = false;
    bool zooming = false;
    bool pointerInCentre = false;
    bool centreHintShown = false;
    bool edgeHintShown = false;
    bool edgeClicked = false;
    QSize windowedSize;
    // The viewer's two sizes on a screen of this size; the about box reports both.
    static QSize WindowedSize(QSize screen);
    static QSize FullScreenSize(QSize screen);
    int defaultFieldOfView = 0;
    std::string caption;                // the diagnostic caption
    QString hintText;                   // the hint of the current region
    static QCursor HandCursor();        // cursor 1, "HAND"
    static QCursor HandArrowsCursor();  // cursor 2, "HANDW"

    // ---- PanoMotionHost ----
    std::uint32_t NowMs() override;
    void ProcessMessages() override;
    void SleepMs(int ms) override;
    void PostMessage(int message) override;
    void SetCaption(const std::string& text) override;
    bool TurnHeld(int direction) override;
    bool TiltHeld(int direction) override;
    void AutoSpinEnded() override;
    int ScreenWidth() override { return screen_.width(); }

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildMenu();
    void InitTimerTimer();
    void FormResize();
    void ResizeSteps();
    void FormShow();
    void TrackRegion(QPoint p);
    void ShowRegionHint();
    void Zoom(int numerator, int denominator);
    void StopSpinRemembering();
    void ResumeSpin();
    bool InCentre(QPoint p) const;
    bool Started() const;
    void DrawFull();

    PanoEngine& engine_;
    SettingsStore& settings_;
    QSize screen_;
    PanoMotion motion_;
    PanoExploreLink none_;
    PanoExploreLink* explore_ = &none_;
    PanoExploreLink* show_ = nullptr;
    bool ShowVisible() const;
    QTimer hintDelay_;
    QSet<int> keysDown_;
    bool wantSpin_ = false;
    bool handlingKey_ = false;
    bool focusBeforeDisable_ = false;  // had the focus when EnableViewer(false) ran
    bool closed_ = false;
    bool resizeAttached_ = true;
    bool inResize_ = false;
    QObject* notifyWindow_ = nullptr;
    int notifyMessage_ = 0;
    int turnCount_ = 0;  // one-turn spins started
    QRect windowedGeometry_;
    std::function<void()> close_;
    QAction* closeSeparator_ = nullptr;
};

}  // namespace tourview
