// tourview: the panorama guide's viewer.
#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <memory>

#include "Application.h"
#include "MessageBoxes.h"
#include "QtPlatform.h"
#include "Texts.h"

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName("tourview");
    QCoreApplication::setApplicationVersion(TOURVIEW_VERSION);
    // Help, version and a bad command line need no window system, so they are answered
    // before the application object connects to one (there may be no display at all).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto answer =
            tourview::AnswerCommandLine(tourview::WithoutQtOptions(arguments),
                                        QFileInfo("/proc/self/exe").canonicalFilePath())) {
        std::fprintf(answer->exitCode == 0 ? stdout : stderr, "%s\n", qPrintable(answer->text));
        return answer->exitCode;
    }

    QApplication app(argc, argv);
    // No display name: it would be appended to every window's caption.
    QApplication::setQuitOnLastWindowClosed(false);

    QString error;
    auto options = tourview::ParseAppOptions(QApplication::arguments(), error,
                                             QApplication::applicationFilePath());
    if (!options) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    tourview::InstallQtPlatformServices();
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
    return tourview->Shell().Quitting ? tourview->ExitCode() : code;
}
