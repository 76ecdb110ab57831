// Setup: installs tourview from the unpacked download, or removes it when started with the
// four arguments of its menu entry.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <exception>

#include "MainWin.h"
#include "MessageBoxes.h"
#include "QtPlatform.h"
#include "Registry.h"
#include "SetupTexts.h"

int main(int argc, char* argv[]) {
    using namespace tourview;
    QApplication app(argc, argv);
    // The name only: a display name would be appended to every caption.
    QApplication::setApplicationName(setup::kApplicationTitle);
    InstallQtPlatformServices();
    try {
        setup::TMain Main(setup::SetupPlaces::FromEnvironment(Registry::Default()),
                          QApplication::arguments().mid(1));
        if (Main.Terminated) return 0;
        // Maximised also where no window manager does it.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            Main.setGeometry(screen->availableGeometry());
        }
        Main.showMaximized();
        return QApplication::exec();
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), setup::kApplicationTitle, MsgButtons::Ok, MsgIcon::Error);
        return 1;
    }
}
