// The animated title of the intro: 12 seconds into the tune a dark blue frame grows from
// the logo out to the whole screen, then two title lines glide in from the right and stop
// centred, and a small third line appears. Every step is a tick of the program's ticker and
// ends at once when the intro is over.
#pragma once

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QWidget>

#include <functional>

#include "Form.h"

namespace tourview {

// The frame's growth from the logo's rectangle to the screen's, in whole steps.
struct GrowFrame {
    static constexpr int kSteps = 80;
    // Milliseconds between steps.
    static constexpr int kPeriodMs = 18;

    QRect frame;  // the area painted so far
    int leftMargin = 0;
    int topMargin = 0;
    int bottomMargin = 0;
    int stepsLeft = kSteps;

    // Starts at `logo` on a screen of `screen` size.
    void Start(QRect logo, QSize screen);
    // One step: the new frame, whose band outside the old one is to be painted.
    QRect Step(QSize screen);
};

// One line of the title, moving left two pixels a tick until it rests centred.
class TitleLine : public QWidget {
  public:
    TitleLine(QWidget* parent, const QFont& font, const QString& text);
    // Places the text just beyond the right edge of a box `width` wide.
    void Start();
    // Moves one step; true when the line has arrived.
    bool Step();
    int TicksNeeded() const { return ticksNeeded_; }
    int TextLeft() const { return textLeft_; }
    int TextWidth() const { return image_.width(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    int textLeft_ = 0;
    int ticks_ = 0;
    int ticksNeeded_ = 0;
};

class TTwAnimWin : public Form<QWidget> {
  public:
    // The title starts this long after the logo, while the tune still plays.
    static constexpr int kStartAfterMs = 12000;

    // `origin`: the screen's top-left corner on the desktop (the stage's, with --screen).
    TTwAnimWin(QPoint origin, QSize screen);

    // The start window's click (left button) and bringing it forward (right button).
    std::function<void()> onLeftClick;
    std::function<void()> onRightClick;
    // Run when the frame has grown to the whole screen (the logo window repaints).
    std::function<void()> onFrameGrown;

    // Shows the window over what the screen shows now and grows the frame from `logo`
    // (in the window's coordinates).
    void StartGrow(QRect logo);
    void GrowStep();
    void StartTitle(int line);
    void TitleStep();

    GrowFrame grow;
    TitleLine* TextScrollBox = nullptr;   // first line
    TitleLine* TextScrollBox2 = nullptr;  // second line
    QLabel* PELabel = nullptr;
    int titlePeriodMs = 19;
    int movingLine = 0;  // 0 none, 1 or 2
    bool titleDone = false;
    const QImage& Canvas() const { return canvas_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    bool IntroOver() const;

    QPoint origin_;
    QSize screen_;
    QImage canvas_;
};

}  // namespace tourview
