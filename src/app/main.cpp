// tourview: the panorama guide's viewer.
#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

#include "Application.h"
#include "MessageBoxes.h"
#include "QtPlatform.h"
#include "Texts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tourview");
    QApplication::setApplicationVersion(TOURVIEW_VERSION);
    QApplication::setApplicationDisplayName(tourview::texts::kApplicationTitle);
    // With this off, the event loop keeps running when the last visible window closes or hides, so
    // the program has to end the loop itself.
    QApplication::setQuitOnLastWindowClosed(false);

    QString error;
    auto options = tourview::ParseAppOptions(QApplication::arguments(), error,
                                             QApplication::applicationFilePath());
    if (!options) {
        // The version text comes back through the same string as an error and is recognised by
        // comparing the whole string; it then goes to standard output with exit code 0.
        const bool version = error == QApplication::applicationName() + " " TOURVIEW_VERSION;
        std::fprintf(version ? stdout : stderr, "%s\n", qPrintable(error));
        return version || error.startsWith("Usage:") ? 0 : 2;
    }

    tourview::InstallQtPlatformServices();
    // Declared outside the try block so that it lives through exec(), and after app so that it is
    // destroyed first, while the QApplication its widgets need still exists.
    std::unique_ptr<tourview::TourviewApp> tourview;
    try {
        tourview = std::make_unique<tourview::TourviewApp>(
            *options, QApplication::applicationFilePath().toStdString());
        if (!tourview->Start()) return tourview->ExitCode();
    } catch (const std::exception& e) {
        // What escapes the set-up is shown rather than lost.
        tourview::ShowMessageBox(e.what(), tourview::texts::kApplicationTitle,
                                 tourview::MsgButtons::Ok, tourview::MsgIcon::Error);
        return 1;
    }
    const int code = QApplication::exec();
    // Once the shell is quitting, its own exit code replaces whatever exec() returned.
    return tourview->Shell().Quitting ? tourview->ExitCode() : code;
}
