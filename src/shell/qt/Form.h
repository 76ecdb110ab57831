// Ties a Qt widget to the shell's view of a window. A form is either a page of the stage
// (showing it makes it the current page) or a window of its own.
#pragma once

#include <QWidget>

#include "AppWindows.h"
#include "Stage.h"

namespace tourview {

template <class Widget = QWidget>
class Form : public Widget, public AppWindow {
  public:
    using Widget::Widget;

    // Makes this form a page of the stage.
    void PlaceOnStage(Stage* stage) {
        stage_ = stage;
        stage->AddPage(this);
    }
    Stage* StageOf() const { return stage_; }

    void ShowWindow() override {
        if (stage_ != nullptr) {
            stage_->ShowPage(this);
            return;
        }
        this->show();
        this->raise();
        this->activateWindow();
        // Held on the stage, a window that takes keys takes them as a window would.
        if (Stage::IsHeldWindow(this) && this->focusPolicy() != Qt::NoFocus)
            this->setFocus(Qt::ActiveWindowFocusReason);
    }
    void HideWindow() override { this->hide(); }
    void SetWindowEnabled(bool enabled) override { this->setEnabled(enabled); }
    bool IsWindowVisible() const override { return this->isVisible(); }
    void BringToFront() override { this->raise(); }

  private:
    Stage* stage_ = nullptr;
};

}  // namespace tourview
