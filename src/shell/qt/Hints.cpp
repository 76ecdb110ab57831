/*
 * Switches the application's tooltips on or off through one event filter on the application
 * object, created the first time either function is called.
 */
#include "Hints.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QToolTip>

namespace tourview {

namespace {

class HintFilter : public QObject {
  public:
    using QObject::QObject;
    bool on = true;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true ends the event here, so no widget gets to show its tip.
        if (!on && event->type() == QEvent::ToolTip) return true;
        return QObject::eventFilter(watched, event);
    }
};

HintFilter* Filter() {
    static HintFilter* filter = [] {
        auto* f = new HintFilter(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    return filter;
}

}  // namespace

void SetApplicationHints(bool on) {
    Filter()->on = on;
    if (!on) QToolTip::hideText();
}

bool ApplicationHintsOn() {
    return Filter()->on;
}

}  // namespace tourview
