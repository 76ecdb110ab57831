/*
 * Turns keys, mouse, menu commands and timers into calls on the panorama engine and on motion_,
 * which runs the spinning, turning, tilting and dragging. A spin is started by setting flags and
 * posting a PM_ message, which event() answers by running the loop, and is ended by clearing
 * motion_.spinning. Starting goes from ShowFirstPanorama or FormShow through InitTimer to
 * InitTimerTimer; ClosePanoramaViewer ends it all. Several methods pump the event queue while they
 * work, so other handlers can run in the middle of them; initialising, closed_, handlingKey_ and
 * resizeAttached_ guard against that.
 */
#include "Panoviewer.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QThread>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include "Clock.h"
#include "Ddrawdisplay.h"
#include "Panorama.h"
#include "Startup.h"
#include "State.h"
#include "TwOpenThread.h"

namespace tourview {

namespace {

constexpr char kCentreHint[] =
    "* Drag panorama centre to move panorama\n* Right-click for control menu\n* Press H to "
    "hide/show these hints";
constexpr char kEdgeHint[] =
    "* Click panorama near edge to see next view\n* Right-click for control menu\n* Press H to "
    "hide/show these hints";
// Doubles as a marker: while hintText still equals this text, TrackRegion knows that the pointer
// has not yet been placed in a region.
constexpr char kFormHint[] =
    "Click panorama edge to see next view.\nDrag panorama centre to move panorama.";

QEvent::Type MessageType(int message) {
    return static_cast<QEvent::Type>(message);
}

// Clears the low three bits, so 771 becomes 768 and 768 stays.
int DownTo8(int v) {
    return v & ~7;
}

// A bitmap for copied views: a QImage in the engine's pixel formats.
class QtPanoBitmap : public PanoBitmap {
  public:
    QImage image;
    // The new image's pixels are uninitialised, so the caller has to fill all of them. False means
    // that no image could be allocated, and the other methods need one.
    bool SetFormat(int width, int height, int bytes) override {
        const QImage::Format format = bytes == 2   ? QImage::Format_RGB16
                                      : bytes == 3 ? QImage::Format_BGR888
                                                   : QImage::Format_RGB32;
        image = QImage(width, height, format);
        return !image.isNull();
    }
    std::uint8_t* Row(int i) override { return image.scanLine(i); }
    std::unique_ptr<PanoBitmap> NewBitmap() const override {
        return std::make_unique<QtPanoBitmap>();
    }
    void TextExtent(const std::string& text, int points, int& width, int& height) override {
        const QFontMetrics metrics(Font(points));
        width = metrics.horizontalAdvance(QString::fromStdString(text));
        height = metrics.height();
    }
    // y is the top of the text, whereas drawText wants the baseline, hence the added ascent: y 10
    // with an ascent of 12 draws at 22.
    void DrawText(int x, int y, const std::string& text, int points) override {
        QPainter painter(&image);
        painter.setFont(Font(points));
        painter.setPen(Qt::white);
        painter.drawText(QPoint(x, y + QFontMetrics(Font(points)).ascent()),
                         QString::fromStdString(text));
    }
    // The cast is unchecked, so source must be a QtPanoBitmap, as NewBitmap returns. Both images
    // need SetFormat first; their sizes may differ, since the whole source is scaled to the whole
    // target.
    void StretchFrom(PanoBitmap& source) override {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(image.rect(), static_cast<QtPanoBitmap&>(source).image);
    }

  private:
    static QFont Font(int points) {
        QFont font("Arial");
        // Qt rejects a point size of zero or less, so a very small request becomes 1.
        font.setPointSize(std::max(points, 1));
        return font;
    }
};

// The two cursors: an open hand, and the same hand with arrows on four sides.
QCursor DrawHand(bool arrows) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    QPainterPath hand;
    hand.addRoundedRect(10, 14, 12, 10, 3, 3);  // palm
    // Fingers stand 3 apart, from x 10 to x 19; the first and last start at y 9 and the middle two
    // at y 7, which makes them longer at the tip.
    for (int f = 0; f < 4; ++f)
        hand.addRoundedRect(10 + 3 * f, 7 + (f == 0 || f == 3 ? 2 : 0), 3, 9, 1.5, 1.5);
    hand.addRoundedRect(6, 15, 6, 3, 1.5, 1.5);  // thumb
    // Palm, fingers and thumb overlap; simplified() merges them into one outline, without which
    // their inner edges would be drawn too.
    p.drawPath(hand.simplified());
    if (arrows) {
        p.setBrush(Qt::black);
        const QPolygon up({{16, 0}, {13, 4}, {19, 4}});
        const QPolygon down({{16, 31}, {13, 27}, {19, 27}});
        const QPolygon left({{0, 19}, {4, 16}, {4, 22}});
        const QPolygon right({{31, 19}, {27, 16}, {27, 22}});
        for (const QPolygon& arrow : {up, down, left, right})
            p.drawPolygon(arrow);
    }
    // The painter must let go of the pixmap before the cursor copies it. The hot spot (16, 16) is
    // the middle of the 32 by 32 picture.
    p.end();
    return QCursor(pixmap, 16, 16);
}

}  // namespace

// ---- the quality test's services ----

std::uint32_t QtPanoQualityServices::NowMs() {
    // The qualifier picks the free function; a plain NowMs() would call this method again without
    // end.
    return tourview::NowMs();
}
void QtPanoQualityServices::SleepMs(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}
void QtPanoQualityServices::ProcessMessages() {
    QCoreApplication::processEvents();
}
// The window is ignored: the answer is the stored depth, which FormShow also compares with the
// engine's to notice a change.
int QtPanoQualityServices::ScreenDepth(PanoWindow) {
    return depth;
}
void QtPanoQualityServices::ShowWarning(const std::string& text) {
    ShowWarningWithAppName(text);
}
void QtPanoQualityServices::SetCaption(PanoWindow window, const std::string& caption) {
    if (auto* widget = static_cast<QWidget*>(window)) {
        widget->setWindowTitle(QString::fromStdString(caption));
        // The viewer keeps its own copy of the caption, which has to follow the title. Other
        // widgets get the title alone.
        if (auto* viewer = dynamic_cast<TPanoViewWin*>(widget)) viewer->caption = caption;
    }
}
void QtPanoQualityServices::ShowBusyCursor() {
    // Override cursors form a stack, so this must be paired with one RestoreCursor; ResizeSteps
    // pushes and pops its own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
void QtPanoQualityServices::RestoreCursor() {
    QApplication::restoreOverrideCursor();
}

// ---- the window ----

QCursor TPanoViewWin::HandCursor() {
    // Drawn at the first call rather than at program start, because a QPixmap needs the
    // application object to exist.
    static const QCursor cursor = DrawHand(false);
    return cursor;
}

QCursor TPanoViewWin::HandArrowsCursor() {
    static const QCursor cursor = DrawHand(true);
    return cursor;
}

TPanoViewWin::TPanoViewWin(QWidget* stage, QSize screen, bool wideScreen, SettingsStore& settings)
    : engine_(Pano()), settings_(settings), screen_(screen), motion_(engine_, *this) {
    setObjectName("PanoViewWin");
    setWindowTitle("Panorama Viewer");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QFont font("Arial");
    font.setPixelSize(11);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    if (stage != nullptr) {
        // On a Stage the viewer becomes an overlay, on another widget a hidden child, and with no
        // stage it remains a window of its own.
        if (auto* s = dynamic_cast<Stage*>(stage)) {
            s->AddOverlay(this);
        } else {
            setParent(stage);
            hide();
        }
        // Minimising happens to the top-level window, not to this widget, so eventFilter watches
        // that window in order to stop the spin.
        stage->window()->installEventFilter(this);
    }

    BuildMenu();
    InitTimer.setSingleShot(true);
    InitTimer.setInterval(50);
    QObject::connect(&InitTimer, &QTimer::timeout, this, [this] { InitTimerTimer(); });
    HideHintTimer.setSingleShot(true);
    QObject::connect(&HideHintTimer, &QTimer::timeout, this, [this] {
        HideHintTimer.stop();
        QToolTip::hideText();
    });
    hintDelay_.setSingleShot(true);
    // A pointer that merely crosses a region brings up no hint: TrackRegion restarts this delay at
    // each change of region.
    hintDelay_.setInterval(500);
    QObject::connect(&hintDelay_, &QTimer::timeout, this, [this] { ShowRegionHint(); });
    // The window's own hint goes through the region hints, so the hints switch and the
    // show-once rule govern it too; the first move into a region replaces it.
    hintText = kFormHint;
    centreHintShown = edgeHintShown = edgeClicked = false;
    motion_.moved = false;
    motion_.jitterLimiting = true;

    // Multiplies before dividing to keep the integer precision: 9000 becomes 8100. The default is
    // taken after this, so ResetPanoView returns to the narrowed value on a wide screen.
    if (wideScreen) engine_.FieldOfView = engine_.FieldOfView * 9 / 10;
    defaultFieldOfView = engine_.FieldOfView;
    engine_.onTiltLimitState = [this](int state) { explore_->ShowTiltLimitState(state); };
    // A sphere's full detail arrived: a still view shows it now, a moving one at its next
    // frame.
    engine_.onSphereDetail = [this] {
        // Drawing here during a spin, key movement or drag would put an extra full-size render
        // between that motion's own frames.
        if (!initialising && Started() && isVisible() && !motion_.spinning &&
            !motion_.KeyOrDragRunning())
            DrawFull();
    };

    windowedSize = WindowedSize(screen);
    // The size is set before PanoInit because width() and height() are passed to it.
    setGeometry(QRect(QPoint(0, 0), windowedSize));
    engine_.PanoInit(this, width(), height());
    initialising = false;
    motion_.frameCounter = 0;
    setEnabled(true);
}

TPanoViewWin::~TPanoViewWin() {
    // Both callbacks hold this window's address, so they are removed before it goes.
    engine_.onTiltLimitState = nullptr;
    engine_.onSphereDetail = nullptr;
    PanoViewerVisible = false;
}

void TPanoViewWin::BuildMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Adds one item and wires it to a member function. Items whose action is not a member function
    // pass nullptr and are connected separately below.
    auto add = [this](const char* name, const QString& text, QKeySequence key, bool visible,
                      void (TPanoViewWin::*handler)()) {
        QAction* action = PopupMenu1->addAction(text);
        action->setObjectName(name);
        if (!key.isEmpty()) action->setShortcut(key);
        action->setVisible(visible);
        if (handler != nullptr) {
            // Checkable items tick themselves before they trigger; the handlers do the
            // ticking, as they also run from keys.
            QObject::connect(action, &QAction::triggered, this, [this, action, handler] {
                if (action->isCheckable()) action->setChecked(!action->isChecked());
                (this->*handler)();
            });
        }
        return action;
    };
    Minimise1 = add("Minimise1", "Mi&nimise", {}, false, nullptr);
    QObject::connect(Minimise1, &QAction::triggered, this, [this] {
        if (window() != nullptr) window()->showMinimized();
    });
    ViewFullScreen = add("ViewFullScreen", "View Full Screen", QKeySequence(Qt::Key_F2), true,
                         &TPanoViewWin::FullScreen1Click);
    ViewFullScreen->setCheckable(true);
    AutoSpin =
        add("AutoSpin", "Auto-Spin", QKeySequence(Qt::Key_F3), true, &TPanoViewWin::AutoSpinClick);
    AutoSpin->setCheckable(true);
    ZoomIn = add("ZoomIn", "Zoom In", QKeySequence(Qt::Key_A), true, &TPanoViewWin::ZoomInClick);
    ZoomOut =
        add("ZoomOut", "Zoom Out", QKeySequence(Qt::Key_Z), true, &TPanoViewWin::ZoomOutClick);
    SmoothPanoramaSpin = add("SmoothPanoramaSpin", "Spin rather than Step", {}, true,
                             &TPanoViewWin::SmoothPanoramaSpinClick);
    SmoothPanoramaSpin->setCheckable(true);
    // A starting value; PopupMenu1Popup sets the tick from engine_.StepMode each time the menu
    // opens.
    SmoothPanoramaSpin->setChecked(true);
    PopupMenu1->addSeparator();
    About1 = add("About1", "&About...", {}, true, nullptr);
    QObject::connect(About1, &QAction::triggered, this, [this] { explore_->ShowAbout(); });
    Help = add("Help", "&Help...", QKeySequence(Qt::Key_F1), true, nullptr);
    QObject::connect(Help, &QAction::triggered, this, [this] { explore_->ShowHelp(); });
    HelpHintOn = add("HelpHintOn", "Help Hints on Panorama", QKeySequence(Qt::Key_H), true,
                     &TPanoViewWin::HelpHintOnClick);
    HelpHintOn->setCheckable(true);
    // Created ticked: whoever lays out the viewer's screen applies the stored "hints off".
    HelpHintOn->setChecked(true);
    PopupMenu1->addSeparator();
    CopyPanoView =
        add("CopyPanoView", "&Copy View of Panorama", {}, false, &TPanoViewWin::CopyPanoViewClick);
    CopyCaption1 = add("CopyCaption1", "Copy Caption", {}, false, nullptr);
    QObject::connect(CopyCaption1, &QAction::triggered, this, [this] { explore_->CopyCaption(); });
    PrintViewofPanorama = add("PrintViewofPanorama", "Print View of Panoram&a", {}, true, nullptr);
    QObject::connect(PrintViewofPanorama, &QAction::triggered, this,
                     [this] { explore_->PrintPanoramaView(); });
    PrintSetup1 = add("PrintSetup1", "Print Set&up...", {}, true, nullptr);
    QObject::connect(PrintSetup1, &QAction::triggered, this, [this] { explore_->PrintSetup(); });
    QAction* separator = PopupMenu1->addSeparator();
    separator->setVisible(false);
    LoadJPEG2 = add("LoadJPEG2", "Load JPEG...", {}, false, &TPanoViewWin::LoadJPEG1Click);
    SystemTest2 = add("SystemTest2", "System Test", {}, false, &TPanoViewWin::SystemTest1Click);
    ToggleMemoryType2 = add("ToggleMemoryType2", "Toggle Memory Type", {}, false,
                            &TPanoViewWin::ToggleMemoryType1Click);
    // These three are both invisible and disabled, so making one usable takes both setVisible and
    // setEnabled.
    for (QAction* hidden : {LoadJPEG2, SystemTest2, ToggleMemoryType2})
        hidden->setEnabled(false);
    closeSeparator_ = PopupMenu1->addSeparator();
    closeSeparator_->setVisible(false);
    CloseViewer = add("CloseViewer", "&Close", QKeySequence(Qt::CTRL | Qt::Key_Q), false, nullptr);
    QObject::connect(CloseViewer, &QAction::triggered, this, [this] {
        if (close_) close_();
    });
    QObject::connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
}

bool TPanoViewWin::Started() const {
    return engine_.engineStarted;
}

void TPanoViewWin::DrawFull() {
    engine_.PanoRender(FullSize, false);
}

// ---- host of the motion loops ----

std::uint32_t TPanoViewWin::NowMs() {
    return tourview::NowMs();
}
void TPanoViewWin::ProcessMessages() {
    // Events delivered here re-enter this window's handlers, so keysDown_, the motion flags and
    // closed_ may have changed by the time it returns.
    QCoreApplication::processEvents();
}
void TPanoViewWin::SleepMs(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}
void TPanoViewWin::PostMessage(int message) {
    // The spin loop posts its turn-done as it ends: the turn is the one it was running.
    if (message == PM_TURNDONE) {
        // postEvent takes ownership of the event, so it is not deleted here. Carrying turnCount_
        // inside it keeps the number right even if another turn starts before delivery.
        QCoreApplication::postEvent(this, new TurnDoneEvent(message, turnCount_));
        return;
    }
    QCoreApplication::postEvent(this, new QEvent(MessageType(message)));
}
void TPanoViewWin::SetCaption(const std::string& text) {
    caption = text;
    setWindowTitle(QString::fromStdString(text));
}
bool TPanoViewWin::TurnHeld(int direction) {
    // Negative means left, anything else right. A key held on this window and a button held on the
    // explore screen count alike.
    return keysDown_.contains(direction < 0 ? Qt::Key_Left : Qt::Key_Right) ||
           explore_->ButtonHeld(false, direction);
}
bool TPanoViewWin::TiltHeld(int direction) {
    return keysDown_.contains(direction < 0 ? Qt::Key_Up : Qt::Key_Down) ||
           explore_->ButtonHeld(true, direction);
}
// Brings the menu tick and the explore screen's button into line when a spin ends by itself; the
// motion flags are left alone.
void TPanoViewWin::AutoSpinEnded() {
    AutoSpin->setChecked(false);
    explore_->ShowAutoSpin(false);
}

bool TPanoViewWin::event(QEvent* e) {
    const int type = static_cast<int>(e->type());
    if (type >= PM_SPIN && type <= PM_TURNDONE) {
        // Messages may still be queued when the viewer closes. They are swallowed so that no
        // motion loop starts on an engine that has been shut down.
        if (closed_) return true;
        switch (type) {
            case PM_SPIN:
                motion_.SpinLoop();
                break;
            case PM_TILTKEY:
                motion_.KeyTiltLoop();
                break;
            case PM_TURNKEY:
                motion_.KeyTurnLoop();
                break;
            case PM_DRAG:
                motion_.DragLoop();
                if (!motion_.dragging) unsetCursor();
                break;
            case PM_TURNDONE:
                // Passes on the turn number that came with the event, which the receiver can
                // compare with the one StartOneTurnSpin returned to tell an old turn from the
                // current one.
                if (notifyWindow_ != nullptr && notifyMessage_ != 0) {
                    QCoreApplication::postEvent(
                        notifyWindow_, new TurnDoneEvent(notifyMessage_, TurnDoneEvent::TurnOf(e)));
                }
                break;
        }
        return true;
    }
    switch (e->type()) {
        case QEvent::WindowActivate:
            RestoreActivate();
            break;
        case QEvent::FocusOut:
        case QEvent::WindowDeactivate:  // also when the whole program loses the focus
            // A key let go while another window has the focus sends us no release.
            ReleaseHeldKeys();
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

// ---- operations ----

void TPanoViewWin::ShowFirstPanorama(const std::string& path, bool spin) {
    // Works for the first panorama alone: once the engine has started, the call does nothing.
    // initialising is set before show(), so that FormShow returns early instead of beginning a
    // second start.
    if (initialising || path.empty() || Started()) return;
    initialising = true;
    EnableViewer(false);
    engine_.PanoInit(this, width(), height());
    engine_.PanoSetStartFile(path);
    show();
    raise();
    wantSpin_ = spin;
    // The engine starts from a timer so that the event loop can run in between and the window gets
    // a chance to appear.
    InitTimer.start(50);
}

void TPanoViewWin::InitTimerTimer() {
    InitTimer.stop();
    RaiseViewerWindows();
    const QSize device = DDrawDisplay::DeviceSize(this);
    engine_.PanoStart(this, device.width(), device.height());
    if (closed_) {  // the program closed while the quality test ran
        initialising = false;
        return;
    }
    // A one-turn spin asked for before the engine was running, with post false, is waiting in this
    // flag and takes precedence over wantSpin_.
    if (motion_.oneTurn) {
        motion_.spinning = true;
        PostMessage(PM_SPIN);
    } else {
        SetAutoSpin(wantSpin_);
        // A spin draws its own frames; without one, nothing else would put up the first picture.
        if (!motion_.spinning) DrawFull();
    }
    EnableViewer(true);
    initialising = false;
    setFocus();
}

void TPanoViewWin::ResetPanoView(bool leaveFullScreen) {
    engine_.PanoCentreTilt();
    engine_.PanoSetFieldOfView(defaultFieldOfView);
    // FullScreen1Click toggles, so it is called only when full screen is on; otherwise it would
    // switch it on.
    if (leaveFullScreen && ViewFullScreen->isChecked()) FullScreen1Click();
    explore_->ShowZoomLimitState(engine_.ZoomLimitState());
}

int TPanoViewWin::StartOneTurnSpin(bool post, int speed, QObject* notifyWindow, int notifyMessage) {
    // The number goes up before anything is posted, so the turn-done event and the return value
    // agree. With post false the caller leaves the start to others: InitTimerTimer posts the
    // message if oneTurn is set.
    ++turnCount_;
    motion_.oneTurn = true;
    motion_.spinning = true;
    motion_.spinSpeed = speed;
    notifyWindow_ = notifyWindow;
    // Without a receiver the message becomes 0, which makes event() skip the notification.
    notifyMessage_ = notifyWindow != nullptr ? notifyMessage : 0;
    AutoSpin->setChecked(true);
    explore_->ShowAutoSpin(true);
    engine_.PanoCentreHeading();
    if (post) PostMessage(PM_SPIN);
    return turnCount_;
}

void TPanoViewWin::StopAutoSpin() {
    motion_.oneTurn = false;
    motion_.spinning = false;
    AutoSpin->setChecked(false);
    explore_->ShowAutoSpin(false);
}

void TPanoViewWin::SetAutoSpin(bool wanted) {
    // AutoSpinClick toggles, so it is called only if the tick differs from what is wanted.
    if (AutoSpin->isChecked() != wanted) AutoSpinClick();
}

void TPanoViewWin::RaiseViewerWindows() {
    raise();
}

// Returns the state before the call so that a caller can put it back. ResizeSteps does so, and a
// viewer that was disabled while starting therefore stays disabled.
bool TPanoViewWin::EnableViewer(bool state) {
    const bool previous = isEnabled();
    // Disabling passes the window's focus on; the keys (F2 back from full screen) must find
    // the viewer again when it is enabled. The window's focus widget, not hasFocus(): with
    // no window manager the window is never active, yet its focus widget takes the keys.
    if (!state && window()->focusWidget() == this) focusBeforeDisable_ = true;
    setEnabled(state);
    if (state && focusBeforeDisable_) {
        focusBeforeDisable_ = false;
        setFocus();
    }
    AutoSpin->setEnabled(state);
    ZoomIn->setEnabled(state);
    ZoomOut->setEnabled(state);
    return previous;
}

void TPanoViewWin::SetCloseHandler(std::function<void()> close) {
    close_ = std::move(close);
    // An empty handler hides the Close item and its separator again.
    CloseViewer->setVisible(static_cast<bool>(close_));
    closeSeparator_->setVisible(static_cast<bool>(close_));
}

void TPanoViewWin::HandlePanoramaKey(int key) {
    // handlingKey_ drops a key that arrives while another is being handled, which can happen
    // because FullScreen1Click pumps the event queue.
    if (initialising || !Started() || handlingKey_ || closed_) return;
    handlingKey_ = true;
    switch (key) {
        case Qt::Key_Escape:
            // Alone, Esc backs out as an image viewer does: out of full screen, then away.
            if (close_ && !ViewFullScreen->isChecked()) {
                // Cleared before the call, since nothing of this object is touched once close_ has
                // returned.
                handlingKey_ = false;
                close_();
                return;
            }
            // Reached with no close handler, or in full screen. With no handler Esc therefore
            // works in both directions, just like F2.
            FullScreen1Click();
            break;
        case Qt::Key_F2:
            FullScreen1Click();
            break;
        case Qt::Key_Left:
            motion_.StartTurn(-kKeySpeed);
            break;
        case Qt::Key_Right:
            motion_.StartTurn(kKeySpeed);
            break;
        case Qt::Key_Up:
            motion_.StartTilt(-kKeySpeed);
            break;
        case Qt::Key_Down:
            motion_.StartTilt(kKeySpeed);
            break;
        case Qt::Key_A:
            ZoomInClick();
            break;
        case Qt::Key_Z:
            ZoomOutClick();
            break;
        case Qt::Key_H:
            HelpHintOnClick();
            break;
        case Qt::Key_F1:
            explore_->ShowHelp();
            break;
        case Qt::Key_F3:
            AutoSpinClick();
            break;
        default:
            break;
    }
    handlingKey_ = false;
}

namespace {
// Must list the same keys as the switch in HandlePanoramaKey: one missing here goes to the explore
// screen and never gets there.
bool ViewerKey(int key) {
    switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_F1:
        case Qt::Key_F2:
        case Qt::Key_F3:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_A:
        case Qt::Key_Z:
        case Qt::Key_H:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool TPanoViewWin::ShowVisible() const {
    return show_ != nullptr && Shell().Windows.Visible(WindowId::ShowWin);
}

void TPanoViewWin::keyPressEvent(QKeyEvent* e) {
    // Recorded ahead of the early returns below, so TurnHeld and TiltHeld know about the key
    // whoever ends up handling it.
    if (!e->isAutoRepeat()) keysDown_.insert(e->key());
    // Q closes with or without Ctrl, but not together with Shift or Alt.
    if (close_ && e->key() == Qt::Key_Q && !(e->modifiers() & ~Qt::ControlModifier)) {
        close_();
        return;
    }
    if (ShowVisible()) {
        // Over a running show every key is the show's: Esc and Home leave it, and it hands
        // F1 and F2 back to HandlePanoramaKey.
        if (!e->isAutoRepeat()) show_->KeyDown(e);
        return;
    }
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        explore_->KeyDown(e);
        return;
    }
    if (ViewerKey(e->key())) {
        // Zooming advances one step per key event, so A and Z use the auto-repeat. Repeats of the
        // other keys are dropped; a toggle such as F2 would otherwise flip back and forth while
        // held.
        if (!e->isAutoRepeat() || e->key() == Qt::Key_A || e->key() == Qt::Key_Z)
            HandlePanoramaKey(e->key());
    } else {
        explore_->KeyDown(e);
    }
}

void TPanoViewWin::keyReleaseEvent(QKeyEvent* e) {
    // A held key can produce release events marked as auto-repeat; taking those as real would end
    // a turn while the key is still down.
    if (!e->isAutoRepeat()) keysDown_.remove(e->key());
    if (!ViewerKey(e->key()) && !ShowVisible()) explore_->KeyUp(e);
}

// ---- menu commands ----

QSize TPanoViewWin::WindowedSize(QSize screen) {
    // Adding 3 before rounding down lifts a remainder of 5 or more to the next multiple of 8. A
    // screen of 1024 by 768 gives 983 and 655, then 986 and 658, and finally 984 by 656; 800 by
    // 600 gives 768 by 512.
    return {DownTo8(screen.width() * 768 / 800 + 3), DownTo8(screen.height() * 512 / 600 + 3)};
}

QSize TPanoViewWin::FullScreenSize(QSize screen) {
    return {DownTo8(screen.width()), DownTo8(screen.height())};
}

void TPanoViewWin::FullScreen1Click() {
    if (initialising) return;
    // setGeometry sends a resize event, which would run ResizeSteps through FormResize. With the
    // handler detached the costly rebuild happens once, below.
    resizeAttached_ = false;
    if (ViewFullScreen->isChecked()) {
        setGeometry(QRect(QPoint(0, 0), windowedSize));
        ViewFullScreen->setChecked(false);
    } else {
        setGeometry(QRect(QPoint(0, 0), FullScreenSize(screen_)));
        ViewFullScreen->setChecked(true);
        raise();
    }
    if (isVisible()) ResizeSteps();
    // Delivers leftover resize events while the handler is still detached; after the next line
    // they would start another rebuild.
    QCoreApplication::processEvents();
    resizeAttached_ = true;
}

// The menu tick is the state that decides the direction. The flags are set before PM_SPIN is
// posted, so the loop finds them ready, and clearing oneTurn makes this an unlimited spin.
void TPanoViewWin::AutoSpinClick() {
    if (AutoSpin->isChecked()) {
        motion_.spinning = false;
        AutoSpin->setChecked(false);
    } else {
        motion_.spinSpeed = kAutoSpinSpeed;
        motion_.spinning = true;
        AutoSpin->setChecked(true);
        motion_.oneTurn = false;
        PostMessage(PM_SPIN);
    }
    explore_->ShowAutoSpin(AutoSpin->isChecked());
}

void TPanoViewWin::Zoom(int numerator, int denominator) {
    zooming = true;
    engine_.PanoZoomBy(numerator, denominator);
    // While something moves, the view is redrawn at the spin size to stay quick; a still view gets
    // full size.
    const bool moving = motion_.spinning || motion_.KeyOrDragRunning();
    engine_.PanoRender(moving ? SpinSize : FullSize, false);
    explore_->ShowZoomLimitState(engine_.ZoomLimitState());
    zooming = false;
    // Taken after the render, so the time spent drawing the zoomed view lies before the new frame
    // start.
    motion_.lastFrame = NowMs();
}

void TPanoViewWin::ZoomInClick() {
    Zoom(24, 25);
}

void TPanoViewWin::ZoomOutClick() {
    Zoom(25, 24);
}

void TPanoViewWin::SmoothPanoramaSpinClick() {
    const bool ticked = !SmoothPanoramaSpin->isChecked();
    SmoothPanoramaSpin->setChecked(ticked);
    // StepMode is the opposite of the tick: ticked means a smooth spin. The stored bit follows
    // StepMode, not the tick.
    engine_.StepMode = !ticked;
    settings_.WriteStateBit(kStepRound, !ticked, true);
}

void TPanoViewWin::PopupMenu1Popup() {
    SmoothPanoramaSpin->setChecked(!engine_.StepMode);
    SmoothPanoramaSpin->setEnabled(engine_.SpinAllowed);
}

void TPanoViewWin::HelpHintOnClick() {
    HelpHintOn->setChecked(!HelpHintOn->isChecked());
    const bool on = HelpHintOn->isChecked();
    explore_->ShowHintState(on);
    if (on) {
        // Forgets what has been shown and done, so that both hints appear again even to someone
        // who has already dragged or clicked.
        centreHintShown = edgeHintShown = edgeClicked = false;
        motion_.moved = false;
    } else {
        QToolTip::hideText();
    }
}

QImage TPanoViewWin::ViewImage() {
    const bool was = motion_.spinning;
    // The spin is halted so that the copied view keeps still, then started again with a new
    // message if it was running. A failed render gives a null image, which CopyPanoViewClick
    // checks so as to leave the clipboard as it was.
    motion_.spinning = false;
    QtPanoBitmap bitmap;
    if (!engine_.PanoRenderToBitmap(bitmap, width(), height())) bitmap.image = QImage();
    if (was) {
        motion_.spinning = true;
        PostMessage(PM_SPIN);
    }
    return bitmap.image;
}

void TPanoViewWin::CopyPanoViewClick() {
    const QImage view = ViewImage();
    if (!view.isNull()) QApplication::clipboard()->setImage(view);
}

void TPanoViewWin::LoadJPEG1Click() {
    const QString path =
        QFileDialog::getOpenFileName(this, "Load JPEG", QString(), "JPEG files (*.jpg *.JPG)");
    if (path.isEmpty()) return;
    if (engine_.PanoLoad(path.toStdString().c_str())) DrawFull();
}

void TPanoViewWin::SystemTest1Click() {
    // No real size or depth equals -1, and the records are emptied as well, so the quality
    // selection in ResizeSteps finds no earlier result to match.
    engine_.lastTestWidth = engine_.lastTestHeight = engine_.lastTestDepth = -1;
    engine_.qualityRecords.clear();
    ResizeSteps();
}

void TPanoViewWin::ToggleMemoryType1Click() {
    if (!engine_.display) return;
    // The flag is changed first because PanoSetupDisplay follows to set the display up again under
    // the new setting.
    engine_.display->SystemMemory = !engine_.display->SystemMemory;
    const QSize device = DDrawDisplay::DeviceSize(this);
    engine_.PanoSetupDisplay(this, device.width(), device.height(), false);
    DrawFull();
    SetCaption(engine_.display->SystemMemory ? "Now using System memory"
                                             : "Now using Video memory");
}

// ---- showing, sizing ----

void TPanoViewWin::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    PanoViewerVisible = true;
    FormShow();
}

void TPanoViewWin::FormShow() {
    centreHintShown = edgeHintShown = false;
    if (initialising || closed_) return;
    if (Started()) {
        auto* quality = static_cast<QtPanoQualityServices*>(engine_.QualityServices());
        const int depth = quality != nullptr ? quality->depth : engine_.screenDepth;
        // The colour depth has changed since the engine last used it. The new value is stored
        // before ResizeSteps selects the quality and sets up the display again.
        if (depth != engine_.screenDepth) {
            engine_.screenDepth = depth;
            engine_.PanoCancelPreload(true);
            engine_.PanoLoad(nullptr);
            motion_.RequestCalibrationRestart();
            ResizeSteps();
        }
        // Set by StopSpinRemembering when the viewer was hidden. The spin goes on from there, and
        // lastFrame is renewed so that the hidden time is not part of the next frame.
        if (motion_.resumeSpin) {
            motion_.resumeSpin = false;
            motion_.spinning = true;
            AutoSpin->setChecked(true);
            explore_->ShowAutoSpin(true);
            motion_.lastFrame = NowMs();
            PostMessage(PM_SPIN);
        } else {
            DrawFull();
        }
    } else if (!engine_.currentName.empty()) {
        // A panorama is known but the engine is not running: the same start as in
        // ShowFirstPanorama, but with wantSpin_ as it was.
        initialising = true;
        EnableViewer(false);
        engine_.PanoInit(this, width(), height());
        InitTimer.start(50);
    }
}

// A second call finds spinning already false and leaves resumeSpin set, so minimising and then
// hiding still remembers the spin. The menu tick stays on meanwhile.
void TPanoViewWin::StopSpinRemembering() {
    if (motion_.spinning) {
        motion_.resumeSpin = true;
        motion_.spinning = false;
    }
}

void TPanoViewWin::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    PanoViewerVisible = false;
    StopSpinRemembering();
    QToolTip::hideText();
}

bool TPanoViewWin::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::WindowStateChange && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isMinimized()) {
        StopSpinRemembering();
    }
    // The event is only observed; returning true would keep it from the window itself.
    return false;
}

void TPanoViewWin::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (resizeAttached_) FormResize();
}

void TPanoViewWin::FormResize() {
    // resize() below raises another resize event, which this flag turns away. A width of 1003 is
    // cut to 1000 and the steps then run once, with the corrected size.
    if (inResize_) return;
    const int w = DownTo8(width()), h = DownTo8(height());
    if (w != width() || h != height()) {
        inResize_ = true;
        resize(w, h);
        inResize_ = false;
    }
    if (initialising || !Started()) return;
    ResizeSteps();
}

// Rebuilds all that depends on the window's size: limits, calibration, quality choice and display
// surfaces, in that order, then draws. It is also the way to force a new quality test or apply a
// new colour depth.
void TPanoViewWin::ResizeSteps() {
    if (!Started()) return;
    engine_.PanoResetLimits(false);
    motion_.RequestCalibrationRestart();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the wait cursor and pending layout changes take effect before the long work. Handlers
    // can run here, while the viewer is still enabled.
    QCoreApplication::processEvents();
    // Input is shut out during the rebuild; the earlier state is kept and restored at the end.
    const bool enabled = EnableViewer(false);
    // The engine renders at device pixels; the layout stays in the window's own units.
    const QSize device = DDrawDisplay::DeviceSize(this);
    engine_.PanoSelectQuality(this, device.width(), device.height(),
                              engine_.currentName.empty() ? nullptr : engine_.currentName.c_str());
    engine_.PanoSetupDisplay(this, device.width(), device.height(), false);
    DrawFull();
    EnableViewer(enabled);
    QApplication::restoreOverrideCursor();
}

void TPanoViewWin::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // The display's strips are kept in screen coordinates, so a move changes them even when the
    // size stays the same.
    engine_.PanoWindowMoved();
}

// ---- pointer ----

bool TPanoViewWin::InCentre(QPoint p) const {
    // The centre is the middle half in both directions, borders included: in a window of 800 by
    // 600, x from 200 to 600 and y from 150 to 450.
    return p.x() >= width() / 4 && p.x() <= 3 * width() / 4 && p.y() >= height() / 4 &&
           p.y() <= 3 * height() / 4;
}

void TPanoViewWin::TrackRegion(QPoint p) {
    const bool centre = InCentre(p);
    // Within one region nothing is done, so small movements do not restart the hint delay. The
    // first move after creation passes, because the text is still kFormHint.
    if (centre == pointerInCentre && !hintText.isEmpty() && hintText != kFormHint) return;
    pointerInCentre = centre;
    if (centre) {
        setCursor(HandArrowsCursor());
        hintText = kCentreHint;
        // Entering the centre arms its hint again until the user has dragged once; the edge hint
        // works likewise until an edge is clicked.
        if (!motion_.moved) centreHintShown = false;
    } else {
        unsetCursor();
        hintText = kEdgeHint;
        if (!edgeClicked) edgeHintShown = false;
    }
    QToolTip::hideText();
    if (HelpHintOn->isChecked()) hintDelay_.start();
}

void TPanoViewWin::ShowRegionHint() {
    // Half a second has gone by since the delay began, so the conditions are tested again: the
    // viewer may be hidden or a drag under way.
    if (!isVisible() || !HelpHintOn->isChecked() || motion_.dragging) return;
    // A reference, so that setting shown below marks the hint of the region the pointer is in.
    bool& shown = pointerInCentre ? centreHintShown : edgeHintShown;
    if (shown) return;
    shown = true;
    const QPoint at = mapToGlobal(rect().center() + QPoint(-125, -10));
    QToolTip::showText(at, hintText, this, QRect(), 4000);
    // The tooltip is given 4000 ms of its own; this timer removes it at 4500 if it is still up.
    HideHintTimer.start(4500);
}

void TPanoViewWin::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (motion_.dragging) {
        // The button state goes along so that DragMove can tell when the button is no longer down.
        // If it ends the drag, the hand cursor is removed here, as no release handler will do it.
        motion_.DragMove(p.x(), p.y(), e->buttons() & Qt::LeftButton);
        if (!motion_.dragging) unsetCursor();
        return;
    }
    TrackRegion(p);
}

void TPanoViewWin::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || initialising || !Started() || closed_) return;
    const QPoint p = e->position().toPoint();
    if (!InCentre(p)) {
        // Noted before NextView, and from then on TrackRegion no longer brings the edge hint back.
        edgeClicked = true;
        explore_->NextView();
        return;
    }
    QToolTip::hideText();
    setCursor(HandCursor());
    motion_.StartDrag(p.x(), p.y());
}

void TPanoViewWin::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && motion_.dragging) {
        motion_.EndDrag();
        unsetCursor();
        pointerInCentre = !InCentre(e->position().toPoint());  // makes the tracker reset it
        TrackRegion(e->position().toPoint());
    }
}

void TPanoViewWin::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click in the centre toggles full screen.
    if (e->button() == Qt::LeftButton && Started() && !initialising &&
        InCentre(e->position().toPoint())) {
        // The first press of the double click has already begun a drag, which must end before the
        // window changes size.
        motion_.EndDrag();
        FullScreen1Click();
        return;
    }
    // Near the edge a fast second click counts as a normal press, so two quick clicks ask for the
    // next view twice.
    mousePressEvent(e);
}

void TPanoViewWin::wheelEvent(QWheelEvent* e) {
    if (initialising || !Started() || !isEnabled()) return;
    // Only the sign counts: one event is one zoom step however far the wheel turned, and a purely
    // sideways movement gives 0 and zooms nothing.
    const int delta = e->angleDelta().y();
    if (delta > 0) ZoomInClick();
    if (delta < 0) ZoomOutClick();
    e->accept();
}

void TPanoViewWin::contextMenuEvent(QContextMenuEvent* e) {
    // popup() returns at once, unlike exec(), so the calling code is not held up while the menu is
    // open.
    PopupMenu1->popup(e->globalPos());
}

void TPanoViewWin::ClosePanoramaViewer() {
    // A second call does nothing, so the settings are written and the engine shut down once.
    if (closed_) return;
    motion_.spinning = false;
    settings_.WriteStateBit(kPanoramaHintsOff, !HelpHintOn->isChecked(), true);
    motion_.keyTurnSpeed = motion_.keyTiltSpeed = 0;
    motion_.EndDrag();
    // Set before the queue is pumped below, so that event() discards any waiting motion message
    // and keys and presses are ignored from here on.
    closed_ = true;
    InitTimer.stop();
    HideHintTimer.stop();
    hintDelay_.stop();
    QCoreApplication::processEvents();
    // Comes after the motions and timers have been stopped and the queue has been drained, so none
    // of them calls into the engine while it shuts down.
    engine_.PanoShutdown();
    // No panorama worker outlives the engine, whatever the UI queue still holds.
    TBackgdOpen::JoinAll(OpenKind::Panorama);
}

}  // namespace tourview
