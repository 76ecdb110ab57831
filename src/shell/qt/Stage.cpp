#include "Stage.h"

#include <QCloseEvent>
#include <QEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace tourview {

Stage::Stage(QSize size, bool windowed) : QWidget(nullptr), size_(size), windowed_(windowed) {
    setObjectName("Stage");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    setPalette(pal);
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
    if (current_ != nullptr && current_ != page) current_->hide();
    current_ = page;
    page->setGeometry(rect());
    page->show();
    page->lower();  // overlays stay above every page
    if (!isVisible()) ShowStage();
    raise();
    activateWindow();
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

void Stage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QObject* child : children()) {
        auto* page = qobject_cast<QWidget*>(child);
        if (page != nullptr && page->property("stagePage").toBool()) page->setGeometry(rect());
    }
}

void Stage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized) &&
        restoreHandler_) {
        restoreHandler_();
    }
}

}  // namespace tourview

namespace tourview {

void Stage::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (closeHandler_) QTimer::singleShot(0, this, closeHandler_);
}

}  // namespace tourview
