// The slideshow's state record, which the control screen fills before it shows the
// slideshow. Header only, so the control screen builds without the slideshow window.
#pragma once

namespace tourview {

enum class TitleMode { Captions, ScrollingTitles, ProductText };

struct SlideshowState {
    int currentPlace = -1;
    int nextView = -1;
    int shownView = -1;
    int mapPlace = -1;
    TitleMode titleMode = TitleMode::Captions;
    bool stopping = false;
    int titleTicks = -1;  // -1: not measured yet
    bool musicOn = false;
    bool showImages = true;
    bool showPanoramas = true;
    int scrollStep = 2;
    int productPhase = 0;
};

// The one instance; lives as long as the program.
inline SlideshowState& TheSlideshowState() {
    static SlideshowState state;
    return state;
}

}  // namespace tourview
