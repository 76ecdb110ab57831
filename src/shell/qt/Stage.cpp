#include "Stage.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace tourview {

namespace {

constexpr char kHeldProperty[] = "stageHeldWindow";
// How long a window manager has to minimise the stage, and how often it is asked again.
constexpr int kMinimiseCheckMs = 500;
constexpr int kMinimiseRetries = 8;

// What a window frame gives a captioned window held on the stage: its title, a close
// button, and moving it by dragging.
class CaptionBar : public QWidget {
  public:
    static constexpr int kHeight = 22;

    explicit CaptionBar(QWidget* window) : QWidget(window), window_(window) {
        setObjectName("CaptionBar");
        setGeometry(0, 0, window->width(), kHeight);
        auto* close = new QToolButton(this);
        close->setObjectName("CaptionClose");
        close->setText(QStringLiteral("\u00D7"));
        close->setFocusPolicy(Qt::NoFocus);
        close->setToolTip("Close");
        close->setGeometry(width() - kHeight + 2, 2, kHeight - 4, kHeight - 4);
        connect(close, &QToolButton::clicked, window, &QWidget::close);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient ground(0, 0, width(), 0);
        ground.setColorAt(0.0, QColor(10, 60, 110));
        ground.setColorAt(1.0, QColor(60, 110, 160));
        p.fillRect(rect(), ground);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(Qt::white);
        const QRect text = rect().adjusted(6, 0, -kHeight, 0);
        p.drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft,
            p.fontMetrics().elidedText(window_->windowTitle(), Qt::ElideRight, text.width()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) grip_ = e->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        // The caption stays within the stage, where it can be taken again.
        const QWidget* stage = window_->parentWidget();
        QPoint to = window_->mapToParent(e->position().toPoint() - grip_);
        if (stage != nullptr) {
            to.setX(qBound(kHeight - window_->width(), to.x(), stage->width() - kHeight));
            to.setY(qBound(0, to.y(), stage->height() - kHeight));
        }
        window_->move(to);
    }

  private:
    QWidget* window_;
    QPoint grip_;
};

// The first default button of a box, which takes the keys as it would in a window.
QWidget* DefaultButtonOf(QWidget* box) {
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->isDefault()) return b;
    return box;
}

}  // namespace

Stage::Stage(QSize size, bool windowed) : QWidget(nullptr), size_(size), windowed_(windowed) {
    setObjectName("Stage");
    setAutoFillBackground(true);
    SetGround(kDarkBlue);
    if (windowed_)
        setFixedSize(size_);
    else
        resize(size_);
}

void Stage::AddPage(QWidget* page) {
    page->setProperty("stagePage", true);
    page->setParent(this);
    page->setGeometry(rect());
    page->hide();
}

void Stage::ShowPage(QWidget* page) {
    if (bare_) {
        bare_ = false;
        SetGround(kDarkBlue);
    }
    if (current_ != nullptr && current_ != page) current_->hide();
    current_ = page;
    page->setGeometry(rect());
    page->show();
    page->lower();  // overlays stay above every page
    if (!isVisible()) ShowStage();
    raise();
    activateWindow();
    // Where no window manager keeps them above the stage (bare X), its windows (help,
    // boxes) come up again over it.
    for (QObject* child : children()) {
        auto* window = qobject_cast<QWidget*>(child);
        if (window != nullptr && window->isWindow() && window->isVisible()) window->raise();
    }
}

void Stage::ShowStage() {
    // Full screen through the window system: a decorated window of the screen's size
    // would reach past the screen's edges.
    if (windowed_)
        show();
    else
        showFullScreen();
}

void Stage::AddOverlay(QWidget* overlay) {
    overlay->setParent(this);
    overlay->hide();
}

void Stage::SetGround(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

bool Stage::WindowSystemPlacesWindows() {
    // A Wayland client cannot position its top-level windows; the compositor does.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void Stage::ShowBare() {
    bare_ = true;
    SetGround(Qt::black);
    ShowStage();
}

bool Stage::IsHeld(const QObject* child) {
    return child->property(kHeldProperty).toBool();
}

void Stage::HoldWindow(QWidget* window) {
    const QPoint at = window->pos();
    const bool captioned = !window->windowFlags().testFlag(Qt::FramelessWindowHint);
    window->setProperty(kHeldProperty, true);
    window->setParent(this, Qt::Widget);
    window->move(at);
    window->installEventFilter(this);
    if (captioned) {
        // The inside keeps its size and look; the caption goes above it.
        const QSize inside = window->size();
        if (window->layout() != nullptr) {
            QMargins margins = window->contentsMargins();
            margins.setTop(margins.top() + CaptionBar::kHeight);
            window->setContentsMargins(margins);
        } else {
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!child->isWindow()) child->move(child->pos() + QPoint(0, CaptionBar::kHeight));
        }
        window->setFixedSize(inside.width(), inside.height() + CaptionBar::kHeight);
        new CaptionBar(window);
    }
    window->hide();
    if (modalShield_ == nullptr) {
        // Takes the mouse for a modal box from whatever lies under it.
        modalShield_ = new QWidget(this);
        modalShield_->setObjectName("ModalShield");
        modalShield_->setProperty(kHeldProperty, true);
        modalShield_->setGeometry(rect());
        modalShield_->hide();
    }
    KeepHeldOnTop();
}

// Held windows stay above the pages and overlays, in their own order among themselves.
void Stage::KeepHeldOnTop() {
    if (raisingHeld_) return;
    const QObjectList stack = children();  // bottom to top
    bool heldBelowOthers = false;
    bool seenHeld = false;
    for (QObject* child : stack) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow()) continue;
        if (IsHeld(widget))
            seenHeld = true;
        else if (seenHeld)
            heldBelowOthers = true;
    }
    if (!heldBelowOthers) return;  // a raise repaints; most come with nothing to change
    raisingHeld_ = true;
    for (QObject* child : stack) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && !widget->isWindow() && IsHeld(widget)) widget->raise();
    }
    raisingHeld_ = false;
}

void Stage::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (!holdsWindows_ || event->type() != QEvent::ChildAdded) return;
    auto* widget = qobject_cast<QWidget*>(event->child());
    if (widget == nullptr || widget->isWindow()) return;
    // Pages and overlays tell when they come up in front; a new child starts on top.
    widget->installEventFilter(this);
    if (!IsHeld(widget)) KeepHeldOnTop();
}

bool Stage::eventFilter(QObject* watched, QEvent* event) {
    if (!holdsWindows_ || watched->parent() != this) return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    const QEvent::Type type = event->type();
    if (widget == nullptr || widget->isWindow()) return QWidget::eventFilter(watched, event);
    if (!IsHeld(widget)) {
        if (type == QEvent::ZOrderChange || type == QEvent::Show) KeepHeldOnTop();
    } else if (widget != modalShield_ && modalShield_ != nullptr) {
        QWidget* focus = focusWidget();
        const bool hasFocus = focus != nullptr && (focus == widget || widget->isAncestorOf(focus));
        if (type == QEvent::Show) {
            if (!hasFocus) focusBefore_[widget] = focus;
            if (widget->testAttribute(Qt::WA_ShowModal)) {
                modalBox_ = widget;
                modalShield_->setGeometry(rect());
                modalShield_->show();
                modalShield_->raise();
                widget->raise();
                if (!hasFocus) DefaultButtonOf(widget)->setFocus(Qt::ActiveWindowFocusReason);
            }
        } else if (type == QEvent::ZOrderChange && modalBox_ != nullptr && widget != modalBox_ &&
                   modalShield_->isVisible()) {
            // A window brought forward during a modal box stays behind the box's shield.
            modalShield_->raise();
            modalBox_->raise();
        } else if (type == QEvent::Hide) {
            if (widget == modalBox_) {
                modalBox_ = nullptr;
                modalShield_->hide();
            }
            // The keys go back to where they went before, as to the window beneath a
            // closed one.
            const QPointer<QWidget> back = focusBefore_.take(widget);
            if (hasFocus && back != nullptr && back->isVisible())
                back->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Stage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (modalShield_ != nullptr) modalShield_->setGeometry(rect());
    for (QObject* child : children()) {
        auto* page = qobject_cast<QWidget*>(child);
        if (page != nullptr && page->property("stagePage").toBool()) page->setGeometry(rect());
    }
}

void Stage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || correctingState_) return;
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool was = change->oldState() & Qt::WindowMinimized;
    const bool is = windowState() & Qt::WindowMinimized;
    if (!was && is && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Qt takes a minimise as done when it asks; an X window manager may not do it, or
        // undo it for an activation still on its way (the stage raises itself when a page
        // shows). Qt would then refuse every later minimise of a stage it thinks minimised.
        minimiseSettling_ = true;
        QTimer::singleShot(kMinimiseCheckMs, this, [this] { CheckMinimised(); });
    }
    if (was && !is) {
        // The window manager's answer to that activation can also report the stage back
        // before the minimise arrives: not the user's restore, and bringing the windows
        // back for it would undo the minimise. The check settles it.
        if (minimiseSettling_) return;
        minimiseRetries_ = 0;
        if (restoreHandler_) restoreHandler_();
    }
}

void Stage::CheckMinimised() {
    if (!minimiseSettling_) return;
    const QWindow* handle = windowHandle();
    // Iconified, the window is unmapped; still on the screen, it was not minimised.
    if (handle == nullptr || !handle->isExposed()) {
        minimiseSettling_ = false;
        minimiseRetries_ = 0;
        if (!isMinimized()) {
            // Minimised after all: Qt must know, or it sees no restore later.
            correctingState_ = true;
            setWindowState(windowState() | Qt::WindowMinimized);
            correctingState_ = false;
        }
        return;
    }
    correctingState_ = true;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    correctingState_ = false;
    if (minimiseRetries_ < kMinimiseRetries) {
        ++minimiseRetries_;
        showMinimized();  // checked again from changeEvent
    } else {
        minimiseSettling_ = false;
        minimiseRetries_ = 0;  // no window manager to minimise it: it stays as it is
    }
}

}  // namespace tourview

namespace tourview {

void Stage::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (closeHandler_) QTimer::singleShot(0, this, closeHandler_);
}

}  // namespace tourview
