// The explore screen's state record and the two small interfaces between the explore
// screen and the maps laid over it. Header only, so the maps build without the screen.
#pragma once

#include <array>
#include <cstdint>

class QImage;
class QKeyEvent;

namespace tourview {

// What follows arrival at a place or a return to the screen.
enum class ArrivalMode : int {
    Fresh = 0,         // entered from another screen at a newly chosen place
    Stay = 1,          // the map stays until the user acts
    AutoView = 2,      // after the pause, the next view (tab 1 on arrival)
    AutoShow = 3,      // after the pause, the local slideshow from tab 1
    PeekFromShow = 4,  // left for the map while the local slideshow ran
    PeekFromView = 5,  // left for the map while a view was shown
};

struct SavedView {
    int place = -1;
    int tab = 0;
    bool withinSet = false;
    int setId = 0;
};

inline constexpr int kViewTabCount = 125;

// The explore screen's picture area for a screen of w x h (the map window covers it).
inline int PictureAreaWidth(int w) {
    return (w * 768 / 800 + 3) / 8 * 8;
}
inline int PictureAreaHeight(int h) {
    return (h * 512 / 600 + 3) / 8 * 8;
}

struct ExploreState {
    ArrivalMode arrivalMode = ArrivalMode::Fresh;
    bool withinSet = false;
    int currentPlace = -1;
    int viewCount = 77;
    int currentTab = 0;  // 1-based; 0 = no view selected, the map shows
    int currentView = -1;
    int showInterval = 6000;  // ms
    int showStartTab = 1;
    bool showStopped = true;
    int showLaps = 0;
    std::array<std::uint16_t, kViewTabCount + 1> foundViews{};
    SavedView savedView;
    bool londonPrevious = false;
    bool londonWanted = false;
    int prefetchView = -1;
    bool busy = false;
    bool panelButtonHeld = false;
    // Tab metrics, set by the layout.
    int tabHeight = 16;
    int visibleTabs = 0;
    int firstVisibleTab = 1;
    int firstTabTop = 0;
    int columnWidth = 0;
    int margin = 0;
    int captionFontHeight = 0;
};

// The one instance; lives as long as the program.
inline ExploreState& TheExploreState() {
    static ExploreState state;
    return state;
}

// What the explore screen asks of the maps (map window, map key, London inset). The
// default does nothing, for a table of one place and for tests of the screen alone.
class MapLink {
  public:
    virtual ~MapLink() = default;
    // Marks the place, updates the key's "Now at: " line, scrolls the map to it.
    virtual void ShowPlaceOnMap(int /*place*/) {}
    virtual void ShowMapWindow() {}
    virtual void HideMapWindow() {}
    virtual bool MapWindowVisible() const { return false; }
    virtual void HideLondonInset() {}
    virtual void MarkLondonInset(bool /*withinSet*/) {}
    virtual void RepaintMap() {}
    virtual void PrintMap() {}
    virtual void PrinterSetup() {}
    // Shows the map key beside a visible map.
    virtual void ShowMapKey() {}
    // For the slideshow: map input off while a show runs, and what its zoom draws over
    // (the composed map, presented at once by UpdateMap, with the flashing stopped).
    virtual void EnableMapInput(bool /*enabled*/) {}
    virtual int MapScrollX() const { return 0; }
    virtual int MapScrollY() const { return 0; }
    virtual void StopMapFlash() {}
    virtual QImage* OverlayCanvas() { return nullptr; }
    virtual void UpdateMap() {}
};

// What the maps ask of the explore screen.
class ExploreLink {
  public:
    virtual ~ExploreLink() = default;
    virtual void GoToPlace(int /*place*/, bool /*push*/) {}
    // A click of the Next view button when it is enabled.
    virtual void ClickNextView() {}
    virtual void FormKeyDown(QKeyEvent* /*event*/) {}
    virtual void FormKeyUp(QKeyEvent* /*event*/) {}
    // The shared pop-up menu items.
    virtual void Minimise() {}
    virtual void ShowHelp() {}
    virtual void ShowAbout() {}
};

}  // namespace tourview
