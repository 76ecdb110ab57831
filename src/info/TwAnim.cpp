/*
 * Plays the intro's title as a chain of phases driven by the one shared ticker. StartGrow captures
 * the background into canvas_, and GrowStep paints the widening frame into it until the screen is
 * filled. StartTitle and TitleStep then move the first line and the second in turn, after which
 * the third line is shown. Each phase must stop the ticker before the next starts it, because
 * StartTicker ignores a call while running. The tick handlers also stop it once the intro is done
 * or the program is quitting.
 */
#include "TwAnim.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include <algorithm>

#include "Stage.h"
#include "Startup.h"
#include "Ticker.h"

namespace tourview {

namespace {

// Start's tick count and Step's movement both rest on this; they must agree for the line to stop
// centred.
constexpr int kStepPixels = 2;

const char kLine1[] = "Tarnwick Software Ltd presents...";
const char kLine2[] = "Rondavue Panoramas";
const char kThirdLine[] = "technology demo";

}  // namespace

// ---- GrowFrame ----

void GrowFrame::Start(QRect logo, QSize screen) {
    frame = logo;
    leftMargin = logo.left();
    topMargin = logo.top();
    // Top and bottom margins are kept apart, so the logo may sit off centre vertically. The right
    // margin is taken to equal the left, which expects a logo centred across the screen.
    bottomMargin = screen.height() - logo.top() - logo.height();
    stepsLeft = kSteps;
}

QRect GrowFrame::Step(QSize screen) {
    if (stepsLeft <= 0) return frame;
    const int e = --stepsLeft;
    // Edges are worked out from the starting margins, so rounding never builds up. With a left
    // margin of 240 on a screen 800 wide, the first step has e = 79, l = 237 and r = 563; at e = 0
    // the frame is exactly the screen.
    const int l = leftMargin * e / kSteps;
    const int r = screen.width() - l;
    const int t = topMargin * e / kSteps;
    const int b = screen.height() - bottomMargin * e / kSteps;
    // QRect includes both corner points, hence the - 1 on the exclusive right and bottom edges.
    frame = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
    return frame;
}

// ---- TitleLine ----

TitleLine::TitleLine(QWidget* parent, const QFont& font, const QString& text) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(font);
    const QFontMetrics metrics(font);
    const int tw = std::max(1, metrics.horizontalAdvance(text));
    const int screenWidth = parent != nullptr ? parent->width() : 800;
    const int h = std::max(1, metrics.height());
    image_ = QImage(tw, h, QImage::Format_RGB32);
    image_.fill(kDarkBlue);
    QPainter p(&image_);
    p.setFont(font);
    p.setPen(Qt::white);
    // The offset cuts off the font's top leading, but never the letters themselves.
    const int baseline = std::max(screenWidth * -7 / 800 + metrics.ascent(),
                                  1 - metrics.tightBoundingRect(text).top());
    // On a screen 800 wide, with ascent 31 and letters reaching 24 above the baseline, the choice
    // is max(24, 25) = 25, which leaves one row free above the letters.
    p.drawText(0, baseline, text);
    hide();
}

void TitleLine::Start() {
    // The line moves (tw + box width) / 2 pixels in all, which leaves it centred.
    ticksNeeded_ = (TextWidth() + width()) / (2 * kStepPixels);
    // A text 500 wide in a box 800 wide needs 1300 / 4 = 325 ticks: it travels 650 pixels, from
    // 800 to 150, with 150 left free on each side.
    textLeft_ = width();
    ticks_ = 0;
    show();
    update();
}

bool TitleLine::Step() {
    // textLeft_ must shift by as much as the scrolled pixels, or the strip painted next would not
    // join the text already shown.
    textLeft_ -= kStepPixels;
    scroll(-kStepPixels, 0);  // only the strip uncovered on the right is painted
    return ++ticks_ >= ticksNeeded_;
}

void TitleLine::paintEvent(QPaintEvent* e) {
    if (e->rect().isEmpty()) return;
    QPainter p(this);
    p.fillRect(e->rect(), kDarkBlue);
    p.drawImage(textLeft_, 0, image_);
}

// ---- TTwAnimWin ----

TTwAnimWin::TTwAnimWin(QPoint origin, QSize screen)
    : Form<QWidget>(nullptr), origin_(origin), screen_(screen) {
    setObjectName("TwAnimWin");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(QRect(origin, screen));
    const int W = screen.width();
    const int H = screen.height();
    // Two pixels a tick make about 154 pixels a second at 13 ms and 105 at 19 ms, so the longer
    // way on a wide screen does not slow the title.
    titlePeriodMs = W > 800 ? 13 : 19;

    QFont font("Comic Sans MS");
    // Vertical measures are scaled from a height of 600: at 768 the font is 768 * 33 / 600 = 42
    // pixels.
    font.setPixelSize(std::max(1, H * 33 / 600));
    TextScrollBox = new TitleLine(this, font, kLine1);
    TextScrollBox->setGeometry(0, H * 396 / 600, W, H * 42 / 600);
    font.setBold(true);
    TextScrollBox2 = new TitleLine(this, font, kLine2);
    TextScrollBox2->setGeometry(0, H * 456 / 600, W, H * 42 / 600);

    PELabel = new QLabel(kThirdLine, this);
    QFont small("Comic Sans MS");
    small.setPixelSize(std::max(1, H * 20 / 600));
    small.setItalic(true);
    PELabel->setFont(small);
    QPalette pal = PELabel->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    PELabel->setPalette(pal);
    PELabel->setAttribute(Qt::WA_TranslucentBackground);
    PELabel->setGeometry(W / 2, TextScrollBox2->y() + TextScrollBox2->height(),
                         PELabel->sizeHint().width() + 32, PELabel->sizeHint().height());
    PELabel->hide();
}

bool TTwAnimWin::IntroOver() const {
    const AppShell& shell = Shell();
    return shell.IntroDone || shell.Quitting;
}

void TTwAnimWin::StartGrow(QRect logo) {
    // The window's ground is what the screen shows now; the frame is painted over it.
    canvas_ = QImage(screen_, QImage::Format_RGB32);
    canvas_.fill(Qt::black);
    if (QWidget* stage = parentWidget()) {
        // Held on the stage, the title stands on what the stage shows.
        QPainter p(&canvas_);
        p.drawPixmap(0, 0, stage->grab(QRect(QPoint(0, 0), screen_)));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The grab must come before show(), or the window could appear in its own background. If
        // it yields nothing, the canvas stays black.
        const QPixmap under =
            screen->grabWindow(0, origin_.x(), origin_.y(), screen_.width(), screen_.height());
        if (!under.isNull()) {
            QPainter p(&canvas_);
            p.drawPixmap(0, 0, under);
        }
    }
    grow.Start(logo, screen_);
    // Undoes the disabling in hideEvent, without which a window shown again would take no clicks.
    setEnabled(true);
    show();
    if (!IntroOver()) StartTicker(GrowFrame::kPeriodMs, [this] { GrowStep(); });
}

void TTwAnimWin::GrowStep() {
    if (IntroOver()) {
        StopTicker();
        return;
    }
    const QRect before = grow.frame;
    const QRect after = grow.Step(screen_);
    // Just the ring between the old and new frames is painted, which keeps each tick's work small.
    const QRegion band = QRegion(after).subtracted(QRegion(before));
    {
        QPainter p(&canvas_);
        for (const QRect& r : band)
            p.fillRect(r, kDarkBlue);
    }
    repaint(band);
    if (grow.stepsLeft > 0) return;
    StopTicker();
    // The rings never cover the logo's own rectangle, where the growth began; this fill does.
    canvas_.fill(kDarkBlue);
    repaint();
    if (onFrameGrown) onFrameGrown();
    // Asked again because onFrameGrown may have ended the intro.
    if (!IntroOver()) StartTitle(1);
}

void TTwAnimWin::StartTitle(int line) {
    movingLine = line;
    TitleLine* box = line == 1 ? TextScrollBox : TextScrollBox2;
    box->Start();
    if (!IntroOver()) StartTicker(titlePeriodMs, [this] { TitleStep(); });
}

void TTwAnimWin::TitleStep() {
    if (IntroOver()) {
        StopTicker();
        return;
    }
    TitleLine* box = movingLine == 1 ? TextScrollBox : TextScrollBox2;
    if (!box->Step()) return;
    StopTicker();
    if (movingLine == 1) {
        StartTitle(2);
        return;
    }
    movingLine = 0;
    titleDone = true;
    PELabel->show();
}

void TTwAnimWin::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (canvas_.isNull()) {
        p.fillRect(e->rect(), kDarkBlue);
        return;
    }
    // The canvas matches the window pixel for pixel, so the exposed rectangle serves as both
    // source and target.
    p.drawImage(e->rect().topLeft(), canvas_, e->rect());
}

void TTwAnimWin::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onLeftClick) onLeftClick();
    if (e->button() == Qt::RightButton && onRightClick) onRightClick();
}

void TTwAnimWin::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!e->spontaneous()) setEnabled(false);
}

}  // namespace tourview
