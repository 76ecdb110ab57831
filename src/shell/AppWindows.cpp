/*
 * Translates a window's id into its class name through a plain switch that keeps no state. The
 * switch has no default, so a compiler that checks enum switches can report an enumerator added
 * without a name.
 */
#include "AppWindows.h"

namespace tourview {

const char* WindowClassName(WindowId id) {
    switch (id) {
        case WindowId::StartWin:
            return "TTwStartWin";
        case WindowId::HomeWin:
            return "TTwHomeWin";
        case WindowId::Explore:
            return "TTwExplore";
        case WindowId::MapWin:
            return "TMapWin";
        case WindowId::MapKey:
            return "TMapKey";
        case WindowId::London:
            return "TTwLondon";
        case WindowId::ShowWin:
            return "TTwShowWin";
        case WindowId::ExitInfoDlg:
            return "TExitInfoDlg";
        case WindowId::AnimWin:
            return "TTwAnimWin";
        case WindowId::HelpWin:
            return "TTwHelpWin";
        case WindowId::AboutBox:
            return "TTwAboutBox";
        case WindowId::PanoViewWin:
            return "TPanoViewWin";
        case WindowId::UpgradeBox:
            return "TUpgradeBox";
    }
    // Reached only by a value outside the enumerators, such as 13 cast to WindowId; the result is
    // then an empty string, not null.
    return "";
}

}  // namespace tourview
