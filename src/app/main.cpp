// tourview: the panorama guide's viewer.
#include <QApplication>

#include <cstdio>

#include "Application.h"
#include "QtPlatform.h"
#include "Texts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tourview");
    QApplication::setQuitOnLastWindowClosed(false);

    QString error;
    auto options = tourview::ParseAppOptions(QApplication::arguments(), error);
    if (!options) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return error.startsWith("Usage:") ? 0 : 2;
    }

    tourview::InstallQtPlatformServices();
    tourview::TourviewApp tourview(*options, QApplication::applicationFilePath().toStdString());
    if (!tourview.Start()) return tourview.ExitCode();
    const int code = QApplication::exec();
    return tourview.Shell().Quitting ? tourview.ExitCode() : code;
}
