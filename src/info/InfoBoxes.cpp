/*
 * Loads built-in texts and supplies the parts from which the information boxes are made and run.
 * InfoText yields an empty string when a resource can't be opened. RunInfoBox places a box and
 * clears a leftover minimised state before its modal loop shows it. A LinkLabel only passes a left
 * click to onClick; Follow does the actual leaving, in a fixed order.
 */
#include "InfoBoxes.h"

#include <QFile>
#include <QMouseEvent>

#include "MessageBoxes.h"
#include "Stage.h"
#include "Texts.h"

// Resources of a static library are registered by hand, outside any namespace.
static void RegisterInfoTexts() {
    Q_INIT_RESOURCE(InfoTexts);
}

namespace tourview {

QString InfoText(const QString& name) {
    // The static initialiser registers the texts once, on the first call, so before the file below
    // is opened.
    static const bool registered = (RegisterInfoTexts(), true);
    (void)registered;
    QFile file(":/texts/" + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString TextForPlaceCount(const QString& text, int placeCount) {
    static const QString one = "[one place] ";
    static const QString many = "[many places] ";
    QStringList kept;
    for (const QString& line : text.split('\n')) {
        if (line.startsWith(one)) {
            if (placeCount <= 1) kept << line.mid(one.size());
        } else if (line.startsWith(many)) {
            // With a count of 3, "[many places] %1 views" becomes "3 views", while a "[one place]
            // " line goes without leaving a blank line.
            if (placeCount > 1) kept << line.mid(many.size()).arg(placeCount);
        } else {
            kept << line;
        }
    }
    return kept.join('\n');
}

QString LinkCaption(const std::string& address) {
    QString text = QString::fromStdString(address);
    if (const qsizetype at = text.indexOf("://"); at >= 0) text = text.mid(at + 3);
    return text;
}

LinkLabel::LinkLabel(const QString& text, const QString& hint, QWidget* parent)
    : QLabel(text, parent) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setToolTip(hint);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick) {
        onClick();
        return;
    }
    QLabel::mousePressEvent(event);
}

void WebLinkHooks::Follow(const std::string& address,
                          const std::function<void()>& beforeLeaving) const {
    // The check precedes every change of state; an empty browserFor skips it.
    if (browserFor && !browserFor(address)) {
        ShowMessageBox(QString(kNoWebBrowser).arg(QString::fromStdString(address)).toStdString(),
                       texts::kErrorCaption, MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    if (beforeLeaving) beforeLeaving();
    if (minimiseApplication) minimiseApplication();
    if (openWebLink) openWebLink(address, kShowNormal);
}

void ClearStaleMinimised(QWidget* box) {
    if (box->isHidden() && (box->windowState() & Qt::WindowMinimized))
        box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
}

void CentreOnStage(QWidget* box) {
    QWidget* stage = box->parentWidget();
    if (stage == nullptr) return;
    // A box held on the stage is placed in the stage's own coordinates.
    const QRect screen = box->isWindow() ? stage->geometry() : stage->rect();
    // A 368 by 368 box on a 1024 by 768 stage at the origin moves to x = 511 - 183 = 328 and y =
    // 383 - 183 = 200.
    box->move(screen.center() - box->rect().center());
}

MsgResult RunInfoBox(QDialog* box) {
    if (box->isVisible()) {
        box->raise();
        return MsgResult::Cancel;
    }
    CentreOnStage(box);
    ClearStaleMinimised(box);
    return box->exec() == QDialog::Accepted ? MsgResult::Ok : MsgResult::Cancel;
}

void PaintDarkBlue(QWidget* widget) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Base, kDarkBlue);
    pal.setColor(QPalette::Text, Qt::white);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

}  // namespace tourview
