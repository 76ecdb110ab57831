// Qt realisations of the platform services: real message boxes, the beep, and posting to
// the UI thread through the application's event queue.
#pragma once

namespace tourview {

// Call once after the QApplication exists.
void InstallQtPlatformServices();

}  // namespace tourview
