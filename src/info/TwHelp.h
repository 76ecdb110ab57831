// The help window: a small stay-on-top window with the user guide, shown at the end of the
// intro unless the user turned that off, and toggled with F1. It never holds the keyboard
// for itself: keys typed while it is active go on to the screen beneath.
#pragma once

#include <QCheckBox>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>

#include "Form.h"

class QKeyEvent;

namespace tourview {

class TTwHelpWin : public Form<QWidget> {
    Q_OBJECT
  public:
    // `origin`: the screen's top-left corner on the desktop (the stage's, with --screen).
    // `stage`: the full-screen window it stands over, which a window manager then keeps
    // it above (a stay-on-top window alone goes behind a focused full-screen one).
    explicit TTwHelpWin(QPoint origin, QWidget* stage = nullptr);

    // The screen beneath: keys and key releases the window does not use.
    std::function<void(QKeyEvent*)> passKeyDown;
    std::function<void(QKeyEvent*)> passKeyUp;

    bool HelpVisible = false;

    QWidget* ToolBar = nullptr;
    QToolButton* PrintBtn = nullptr;
    QCheckBox* NoHelpBox = nullptr;
    QTextEdit* HelpText = nullptr;

    void NoHelpBoxClick();
    void PrintBtnMouseDown();
    void FormKeyDown(QKeyEvent* event);
    void FormKeyUp(QKeyEvent* event);

    // Bold, larger title lines and section headings; the caret back at the start.
    void FormatGuide();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tourview
