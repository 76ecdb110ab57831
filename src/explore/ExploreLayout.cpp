/*
 * Works out the control rectangles and font sizes in one pass of integer arithmetic, without
 * touching a widget. The order matters: the picture area fixes the column width and the gap
 * between the buttons, and the gap helps decide how many tabs fit and how high their panel is. The
 * unit u then sizes the controls of the panels below the picture. Products are formed before
 * dividing, since a quotient taken first would lose its fraction.
 */
#include "ExploreLayout.h"

#include "ExploreLinks.h"

namespace tourview {

int ExploreLayout::TabSpacing(int n) const {
    if (tabHeight <= 18 && n >= 11) return 0;  // two digits and a glyph fill a small tab
    return screenWidth > 1279 ? 3 : 1;
}

ExploreLayout LayoutFor(int W, int H, bool wide, int homeIconLeft) {
    ExploreLayout l;
    l.screenWidth = W;
    l.screenHeight = H;
    l.wideScreen = wide;

    const int lanW = PictureAreaWidth(W);
    const int lanH = PictureAreaHeight(H);
    l.lanPicture = {0, 0, lanW, lanH};
    const int portW = wide ? H * 400 / 600 : W / 2;
    // Centred on 304/800 of the width: at 800 x 600, not wide, 304 - 200 = 104, just right of the
    // title panel.
    l.portPicture = {W * 304 / 800 - portW / 2, 0, portW, H};

    l.titlePanel = {0, lanH, W * 104 / 800, H * 46 / 600};
    l.titleFontHeight = 12 * H / 600;
    l.peFontHeight = 9 * H / 600;
    // Two separate roundings: for H 768 this is 23 - 2 = 21, where 16/600 in one step would give
    // 20.
    l.infoLabelHeight = H * 18 / 600 - H * 2 / 600;

    l.margin = W > 1100 ? W * 3 / 800 : W * 2 / 800;
    l.columnWidth = W - lanW - l.margin - (W > 1100 ? 1 : 0);
    l.closeBtn = {lanW, 0, W - lanW, 29};

    const int buttonSize = l.columnWidth >= 36 ? l.columnWidth + 1 : 36;
    l.sShowButton = {W - buttonSize - l.margin, 0, buttonSize, 36};
    l.sShowButton.top = H - l.sShowButton.height - l.margin - 1;
    // What the two 36-pixel buttons leave below the picture, in three parts: at 800 x 600 (561 -
    // 512 - 36) / 3 = 4.
    l.gap = (l.sShowButton.top - lanH - 36) / 3;
    l.nextPButton = {l.sShowButton.left, l.sShowButton.top - l.gap - 36, buttonSize, 36};

    const int iconH = H * 36 / 600;
    l.iconImage = {homeIconLeft, H - iconH - 12, H * 68 / 600, iconH};

    l.tabHeight = 16;
    if (H > 767) l.tabHeight = 21;
    if (H > 1099) l.tabHeight = (H - 600) / 100 + 16;
    const int mapH = 33;
    const int eyeH = 20;
    // One row is held back and added again in panelH, giving about half a row of space above and
    // below the tabs. At 800 x 600: 402 / 16 - 1 = 24.
    l.visibleTabs = (lanH - l.closeBtn.height - mapH - eyeH - eyeH - 2 * l.gap) / l.tabHeight - 1;
    if (l.visibleTabs < 1) l.visibleTabs = 1;
    const int panelH = eyeH + (l.visibleTabs + 1) * l.tabHeight + eyeH;
    l.picTabPanel = {lanW, lanH - panelH, l.columnWidth + 2, panelH};
    l.mapButton = {lanW, l.picTabPanel.top - l.gap - mapH, l.columnWidth + 1, mapH};
    l.mapGlyphMargin = (l.columnWidth - 27) / 2;
    l.eyeUpButton = {0, 0, l.columnWidth + 1, eyeH};
    l.eyeDownButton = {0, eyeH + (l.visibleTabs + 1) * l.tabHeight, l.columnWidth + 1, eyeH};
    l.stripe = {0, 19, 3, (l.visibleTabs + 1) * l.tabHeight + 2};
    l.firstTabTop = eyeH + l.tabHeight / 2;

    // The step panel: Back and the found-set box on the left, the compass cross (or the two
    // coast buttons in its place) at the right end.
    const int u = H * 11 / 600 + 14;
    // Only part of u scales with the screen: it is 25 at a height of 600 and 36 at 1200.
    l.unit = u;
    const int panelLeft = W * 506 / 800;
    l.stepPanel = {panelLeft, lanH, lanW - panelLeft, H - lanH};
    const int inner = W * 4 / 800;
    l.backButton = {inner, H * 8 / 600, 3 * u, u};
    // 107/25 of u is the width of the compass cross, two arms of 41/25 and the middle; at 800 x
    // 600 this leaves 262 - 107 - 12 = 143.
    l.withinSet = {inner, l.backButton.Bottom() + H * 8 / 600,
                   l.stepPanel.width - 107 * u / 25 - 3 * inner, u};
    const int weW = u * 41 / 25;
    const int nsH = u * 39 / 25;
    const int crossW = 2 * weW + u;
    const int crossLeft = l.stepPanel.width - inner - crossW;
    // The row of West and East across the middle; North above and South below meet at the
    // row's centre line in the column between them.
    const int rowTop = (l.stepPanel.height - u) / 2;
    const int centre = rowTop + u / 2;
    l.westButton = {crossLeft, rowTop, weW, u};
    l.eastButton = {crossLeft + weW + u, rowTop, weW, u};
    l.northButton = {crossLeft + weW, centre - nsH, u, nsH};
    l.southButton = {crossLeft + weW, centre, u, nsH};
    const int step = W * 2 / 800;
    l.clockButton = {l.eastButton.left + step, l.eastButton.Bottom() - 36, 36, 36};
    l.aClockButton = {l.clockButton.left - 2 * step - 36, l.clockButton.top, 36, 36};

    l.panoControlPanel = l.stepPanel;
    const int rowY = H * 16 / 600;
    const int rowX = H * 16 / 600;
    l.fullScreenButton = {rowX, rowY, u, u};
    l.helpHintButton = {rowX + u + step, rowY, u, u};
    l.zoomInButton = {rowX + 2 * (u + step), rowY, u, u};
    l.zoomOutButton = {rowX + 3 * (u + step), rowY, u, u};
    l.panoControlLabel = {rowX, rowY + u + H * 4 / 600, 4 * u + 3 * step + u, H * 18 / 600};
    // A 3 x 3 grid of squares of side u, with empty corners and the spin button in the middle.
    const int pcLeft = l.panoControlPanel.width - inner - 3 * u;
    const int pcTop = (l.panoControlPanel.height - 3 * u) / 2;
    l.tiltUpButton = {pcLeft + u, pcTop, u, u};
    l.turnLeftButton = {pcLeft, pcTop + u, u, u};
    l.autoSpinButton = {pcLeft + u, pcTop + u, u, u};
    l.turnRightButton = {pcLeft + 2 * u, pcTop + u, u, u};
    l.tiltDownButton = {pcLeft + u, pcTop + 2 * u, u, u};

    l.captionFontHeight = 13 * W / 800;
    l.lanCap = {l.titlePanel.width + 2, lanH, W / 2 - 2, H - lanH};
    l.portCap = {l.portPicture.Right() + u * 6 / 25, l.picTabPanel.top, W * 235 / 800,
                 H * 320 / 600};
    return l;
}

}  // namespace tourview
