/*
 * Connects the platform services to Qt. Box requests become modal dialogs whose button is
 * translated back to a MsgResult, beeps go to the application, and posted tasks enter its event
 * queue. One install call sets all three handlers, replacing whatever was there.
 */
#include "QtPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

#include "Clock.h"
#include "MessageBoxes.h"

namespace tourview {

namespace {

QMessageBox::Icon ToQtIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::None:
            return QMessageBox::NoIcon;
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

MsgResult ShowQtMessageBox(const MessageBoxRequest& request) {
    // Unattended runs of the program answer in place of the dialog.
    if (MessageBoxesPrinted()) return PrintMessageBox(request);
    // The button set offered here limits which results the switch after exec can see, so a new
    // MsgButtons value needs a case in both places and in UnattendedAnswer.
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (request.buttons) {
        case MsgButtons::Ok:
            buttons = QMessageBox::Ok;
            break;
        case MsgButtons::RetryCancel:
            buttons = QMessageBox::Retry | QMessageBox::Cancel;
            break;
        case MsgButtons::YesNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
    }
    // Owned by the application, not by a window, and above the stay-on-top overlays.
    QMessageBox box(ToQtIcon(request.icon), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), buttons);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    // exec runs a nested event loop until the box closes, so queued UI tasks can run while the
    // caller is still waiting here.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return MsgResult::Ok;
        case QMessageBox::Retry:
            return MsgResult::Retry;
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        case QMessageBox::Cancel:
            return MsgResult::Cancel;
        default:
            return UnattendedAnswer(request.buttons);  // closed by the window manager
    }
}

}  // namespace

void InstallQtPlatformServices() {
    SetMessageBoxHandler(ShowQtMessageBox);
    SetBeepHandler([] { QApplication::beep(); });
    // A queued connection makes the task run later on the application object's thread, even when
    // posted from that thread, so PostToUiThread returns before the task starts. It needs qApp to
    // exist.
    SetUiPoster([](UiTask task) {
        QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    });
}

}  // namespace tourview
