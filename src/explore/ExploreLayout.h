// Where every control of the explore screen goes on a screen of a given size: the 800 x 600
// design scaled by the program's rule, with the screen's own rules for the picture areas,
// the right-hand column of tabs and buttons, and the two panels under the picture.
#pragma once

namespace tourview {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool operator==(const Rect&) const = default;
};

struct ExploreLayout {
    int screenWidth = 0;
    int screenHeight = 0;
    bool wideScreen = false;

    Rect lanPicture;  // landscape picture area
    Rect portPicture;
    Rect titlePanel;
    int titleFontHeight = 0;  // InfoLabel and TitleLabel, pixels
    int peFontHeight = 0;     // PELabel
    int infoLabelHeight = 0;

    int margin = 0;
    int columnWidth = 0;
    Rect closeBtn;
    Rect nextPButton;
    Rect sShowButton;
    int gap = 0;
    Rect iconImage;

    int tabHeight = 0;
    int visibleTabs = 0;
    int firstTabTop = 0;  // inside PicTabPanel
    Rect picTabPanel;
    Rect mapButton;
    int mapGlyphMargin = 0;
    Rect eyeUpButton;  // inside PicTabPanel
    Rect eyeDownButton;
    Rect stripe;

    int unit = 0;  // u, the step panel's unit
    Rect stepPanel;
    Rect backButton;  // inside the step panel
    Rect withinSet;
    Rect northButton, southButton, eastButton, westButton;
    Rect clockButton, aClockButton;
    Rect panoControlPanel;
    Rect fullScreenButton, helpHintButton, zoomInButton, zoomOutButton;  // inside the panel
    Rect tiltUpButton, tiltDownButton, turnLeftButton, turnRightButton, autoSpinButton;
    Rect panoControlLabel;

    int captionFontHeight = 0;  // pixels
    Rect lanCap;
    Rect portCap;

    // Tab n (1-based) in slot `slot` (0 = the first visible slot), inside PicTabPanel.
    Rect TabRect(int slot) const {
        return {0, slot * tabHeight + firstTabTop, columnWidth, tabHeight};
    }
    // Pixels between a tab's glyph and its number.
    int TabSpacing(int n) const;
};

// homeIconLeft: the control screen's icon button left edge, which the screen's own icon
// (shown only for printing) shares.
ExploreLayout LayoutFor(int screenWidth, int screenHeight, bool wideScreen, int homeIconLeft);

}  // namespace tourview
