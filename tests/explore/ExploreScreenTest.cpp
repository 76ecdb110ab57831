// The explore screen in-process: layout per screen size, captions and their links, the tab
// strip, how views are shown, and moving between views and places.
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolTip>

#include "ExploreFixture.h"

namespace tourview {
namespace {

using test::ExploreFixture;

QRect Q(int left, int top, int width, int height) {
    return {left, top, width, height};
}

// ---- layout ----

TEST_F(ExploreFixture, LayoutScalesTheDesignToTheScreen) {
    AddPlace("Bath", 1700, 3900, Pictures(32));
    AddPlace("Wells", 1650, 3950, Pictures(2));
    struct Case {
        QSize screen;
        int lanW, lanH, margin, columnWidth, gap, tabHeight, visibleTabs;
        QRect sShow, nextP, tabPanel, mapButton, portPicture;
        int spacing10, spacing11;
    } cases[] = {
        {{800, 600},
         768,
         512,
         2,
         30,
         4,
         16,
         24,
         Q(762, 561, 36, 36),
         Q(762, 521, 36, 36),
         Q(768, 72, 32, 440),
         Q(768, 35, 31, 33),
         Q(104, 0, 400, 600),
         1,
         0},
        // Tabs 21 high: every tab keeps its caption spacing.
        {{1024, 768},
         984,
         656,
         2,
         38,
         12,
         21,
         24,
         Q(983, 729, 39, 36),
         Q(983, 681, 39, 36),
         Q(984, 91, 40, 565),
         Q(984, 46, 39, 33),
         Q(133, 0, 512, 768),
         1,
         1},
        // Wide: a wider margin, the column one narrower, the portrait area by the height.
        {{1280, 720},
         1224,
         616,
         4,
         51,
         9,
         16,
         30,
         Q(1224, 679, 52, 36),
         Q(1224, 634, 52, 36),
         Q(1224, 80, 53, 536),
         Q(1224, 38, 52, 33),
         Q(246, 0, 480, 720),
         3,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width());
        ASSERT_NO_FATAL_FAILURE(Open(c.screen));
        EXPECT_EQ(explore->geometry(), QRect(QPoint(0, 0), c.screen));
        EXPECT_EQ(explore->LanPicture->geometry(), Q(0, 0, c.lanW, c.lanH));
        EXPECT_EQ(explore->LanPicture->bitmap.Width(), c.lanW);
        EXPECT_EQ(explore->LanPicture->bitmap.Height(), c.lanH);
        EXPECT_EQ(explore->PortPicture->geometry(), c.portPicture);
        EXPECT_EQ(st.margin, c.margin);
        EXPECT_EQ(st.columnWidth, c.columnWidth);
        EXPECT_EQ(explore->L.gap, c.gap);
        EXPECT_EQ(st.tabHeight, c.tabHeight);
        EXPECT_EQ(st.visibleTabs, c.visibleTabs);
        EXPECT_EQ(st.firstTabTop, 20 + c.tabHeight / 2);
        EXPECT_EQ(explore->CloseBtn->geometry(), Q(c.lanW, 0, c.screen.width() - c.lanW, 29));
        EXPECT_EQ(explore->SShowButton->geometry(), c.sShow);
        EXPECT_EQ(explore->NextPButton->geometry(), c.nextP);
        EXPECT_EQ(explore->PicTabPanel->geometry(), c.tabPanel);
        EXPECT_EQ(explore->MapButton->geometry(), c.mapButton);
        EXPECT_EQ(explore->EyeDownButton->geometry(),
                  Q(0, 20 + (c.visibleTabs + 1) * c.tabHeight, c.columnWidth + 1, 20));
        EXPECT_EQ(Tab(10)->spacing, c.spacing10);
        EXPECT_EQ(Tab(11)->spacing, c.spacing11);

        ShowAt(Place("Bath"));
        EXPECT_EQ(st.viewCount, 32);
        EXPECT_EQ(Tab(1)->geometry(), Q(0, 20 + c.tabHeight / 2, c.columnWidth, c.tabHeight));
        EXPECT_TRUE(Tab(c.visibleTabs)->isVisible());
        EXPECT_TRUE(Tab(c.visibleTabs)->isEnabled());
        // Further tabs are reached by scrolling.
        EXPECT_FALSE(Tab(c.visibleTabs + 1)->isVisible());
        EXPECT_FALSE(Tab(c.visibleTabs + 1)->isEnabled());
        EXPECT_TRUE(explore->EyeDownButton->isEnabled());
        EXPECT_EQ(Tab(5)->toolTip(), "See view 5 (image)");
        Close();
    }
}

// ---- captions ----

// The caption's blocks, each as its text with the bold characters in brackets.
std::vector<std::string> MarkedBlocks(QTextEdit* edit) {
    std::vector<std::string> blocks;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        std::string text;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const bool bold = f.charFormat().fontWeight() >= QFont::Bold;
            text += (bold ? "[" : "") + f.text().toStdString() + (bold ? "]" : "");
        }
        blocks.push_back(text);
    }
    return blocks;
}

TEST_F(ExploreFixture, CaptionsShowTheTitleBoldAndTheBodyRegular) {
    AddPlace("Bath", 1700, 3900,
             {Picture("Roman baths."), Picture("Pulteney Bridge.", true), Panorama("The Circus.")});
    AddPlace("Wells", 1650, 3950, Pictures(2));
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowAt(Place("Bath"));

    explore->ShowView(1, false);
    EXPECT_TRUE(explore->LanCap->isVisible());
    EXPECT_TRUE(explore->LanCap->isEnabled());
    EXPECT_FALSE(explore->PortCap->isVisible());
    EXPECT_FALSE(explore->PortCap->isEnabled());
    EXPECT_EQ(MarkedBlocks(explore->LanCap),
              (std::vector<std::string>{"[Bath, Somerset, England]", "Roman baths."}));
    for (QTextBlock b = explore->LanCap->document()->begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_FALSE(explore->LanCap->textCursor().hasSelection());
    EXPECT_EQ(st.currentView, FirstView(Place("Bath")));

    // Portrait: name and first separator character, region, an empty line, all bold.
    explore->ShowView(2, false);
    EXPECT_TRUE(explore->PortCap->isVisible());
    EXPECT_TRUE(explore->PortCap->isEnabled());
    EXPECT_FALSE(explore->LanCap->isVisible());
    EXPECT_FALSE(explore->LanCap->isEnabled());
    EXPECT_EQ(MarkedBlocks(explore->PortCap),
              (std::vector<std::string>{"[Bath,]", "[Somerset, England]", "", "Pulteney Bridge."}));
    for (QTextBlock b = explore->PortCap->document()->begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(st.currentView, FirstView(Place("Bath")) + 1);
    // The captions carry their hint without displaying it.
    EXPECT_EQ(explore->PortCap->toolTip(), "Double-click a placename to go there");
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), explore->PortCap->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(explore->PortCap->viewport(), &help);
    EXPECT_FALSE(QToolTip::isVisible());

    // A panorama has a landscape caption.
    explore->ShowView(3, false);
    EXPECT_TRUE(explore->LanCap->isVisible());
    EXPECT_FALSE(explore->PortCap->isVisible());
    EXPECT_EQ(MarkedBlocks(explore->LanCap),
              (std::vector<std::string>{"[Bath, Somerset, England]", "The Circus."}));
}

// Selects `word` in the caption as a double click would.
void SelectWord(QTextEdit* edit, const QString& word) {
    const int at = edit->toPlainText().indexOf(word);
    ASSERT_GE(at, 0) << word.toStdString();
    QTextCursor c = edit->textCursor();
    c.setPosition(at);
    c.setPosition(at + static_cast<int>(word.size()), QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

TEST_F(ExploreFixture, SelectingAPlaceNameInACaptionGoesThere) {
    AddPlace("Bath", 1700, 3900,
             {Picture("Trains run from Bath to london daily."),
              Picture("Trains run from Bath to London.", true)});
    AddPlace("London Gov", 2375, 3893, Pictures(2), "London");
    ASSERT_NO_FATAL_FAILURE(Open());
    const int bath = Place("Bath");
    ShowAt(bath);

    // The current place's own name: the selection collapses and nothing moves.
    explore->ShowView(1, false);
    const int hidesBefore = map.hides;
    SelectWord(explore->LanCap, "Bath");
    EXPECT_EQ(st.currentPlace, bath);
    EXPECT_EQ(st.currentTab, 1);
    EXPECT_FALSE(explore->LanCap->textCursor().hasSelection());
    EXPECT_EQ(explore->LanCap->textCursor().position(), 0);
    EXPECT_FALSE(explore->BackButton->isEnabled());
    EXPECT_EQ(map.hides, hidesBefore);

    // London in a landscape caption, in any case: the place titled "London Gov...".
    SelectWord(explore->LanCap, "london");
    EXPECT_EQ(st.currentPlace, ThePlaceTable().FindPlaceByName("London Gov"));
    EXPECT_EQ(st.currentTab, 0);
    EXPECT_EQ(map.placesShown.back(), st.currentPlace);
    EXPECT_TRUE(explore->BackButton->isEnabled());

    // Back, then the same word in a portrait caption is a whole name, which no place has.
    explore->BackButton->click();
    ASSERT_EQ(st.currentPlace, bath);
    EXPECT_FALSE(explore->BackButton->isEnabled());
    explore->ShowView(2, false);
    ASSERT_TRUE(explore->PortCap->isVisible());
    SelectWord(explore->PortCap, "London");
    EXPECT_EQ(st.currentPlace, bath);
    EXPECT_EQ(st.currentTab, 2);
    EXPECT_FALSE(explore->PortCap->textCursor().hasSelection());
    EXPECT_FALSE(explore->BackButton->isEnabled());
}

// ---- view display ----

TEST_F(ExploreFixture, StillPicturesFillTheirAreaPanoramasShowTheirPanel) {
    AddPlace("Bath", 1700, 3900,
             {Picture("Landscape."), Picture("Portrait.", true), Panorama("Round.")});
    AddPlace("Wells", 1650, 3950, Pictures(2));
    struct Case {
        QSize screen;
        QSize landscape, portrait;  // what the picture controls draw
    } cases[] = {
        // Pictures as large as the areas are assigned as they are.
        {{800, 600}, {768, 512}, {400, 600}},
        // Smaller than the areas: enlarged into the controls' bitmaps.
        {{1024, 768}, {984, 656}, {512, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width());
        ASSERT_NO_FATAL_FAILURE(Open(c.screen));
        ShowAt(Place("Bath"));
        EXPECT_EQ(st.currentTab, 0);
        EXPECT_TRUE(map.visible);

        // A view shown from the map hides the map.
        explore->TabBtnClick(1);
        EXPECT_EQ(st.currentTab, 1);
        EXPECT_FALSE(map.visible);
        EXPECT_TRUE(explore->LanPicture->isVisible());
        EXPECT_FALSE(explore->PortPicture->isVisible());
        EXPECT_EQ(explore->LanPicture->image.size(), c.landscape);
        EXPECT_TRUE(explore->StepPanel->isVisible());
        EXPECT_FALSE(explore->PanoControlPanel->isVisible());
        EXPECT_EQ(Tab(1)->width(), st.columnWidth + 2);  // the selected tab stands out
        EXPECT_EQ(Tab(1)->fontColour, QColor(0, 0, 255));

        explore->TabBtnClick(2);
        EXPECT_FALSE(explore->LanPicture->isVisible());
        EXPECT_TRUE(explore->PortPicture->isVisible());
        EXPECT_EQ(explore->PortPicture->image.size(), c.portrait);
        EXPECT_EQ(Tab(1)->width(), st.columnWidth);
        EXPECT_EQ(Tab(1)->fontColour, QColor(Qt::black));

        explore->TabBtnClick(3);
        EXPECT_EQ(st.currentTab, 3);
        EXPECT_FALSE(explore->LanPicture->isVisible());
        EXPECT_FALSE(explore->PortPicture->isVisible());
        EXPECT_TRUE(explore->PanoControlPanel->isVisible());
        EXPECT_FALSE(explore->StepPanel->isVisible());
        EXPECT_FALSE(Tab(3)->glyph.isNull());
        EXPECT_TRUE(Tab(1)->glyph.isNull());
        EXPECT_EQ(Tab(3)->toolTip(), "See view 3 (panorama)");
        Close();
    }
}

TEST_F(ExploreFixture, ASquarePictureIsShownAsLandscape) {
    AddPlace("Bath", 1700, 3900, Pictures(2));
    AddPlace("Wells", 1650, 3950, Pictures(2));
    ASSERT_NO_FATAL_FAILURE(Open());
    const int bath = Place("Bath");
    ShowAt(bath);
    // The data only holds 768 x 512 and 400 x 600 pictures, so the cache is handed a
    // square one directly.
    const int view = FirstView(bath);
    ASSERT_TRUE(WaitIdle());
    cache->InitPictureCache();
    cache->bitmaps[0].SetFormat(300, 300, 24);
    cache->bitmapView = {view, -1};

    explore->TabBtnClick(1);
    EXPECT_TRUE(explore->LanPicture->isVisible());
    EXPECT_FALSE(explore->PortPicture->isVisible());
    EXPECT_TRUE(explore->LanCap->isVisible());
    EXPECT_EQ(explore->LanPicture->image.size(), QSize(768, 512));  // enlarged
}

// ---- tab strip ----

// Tabs first .. first + visibleTabs - 1 are shown in their slots; all others are not.
void ExpectStrip(ExploreFixture& f, int first) {
    ASSERT_EQ(f.st.firstVisibleTab, first);
    for (int n = 1; n <= kViewTabCount; ++n) {
        SCOPED_TRACE(n);
        const bool shown = n >= first && n < first + f.st.visibleTabs && n <= f.st.viewCount;
        ASSERT_EQ(f.Tab(n)->isVisible(), shown);
        ASSERT_EQ(f.Tab(n)->isEnabled(), shown);
        if (shown) {
            ASSERT_EQ(f.Tab(n)->y(), f.st.firstTabTop + (n - first) * f.st.tabHeight);
        }
    }
}

TEST_F(ExploreFixture, TabStripKeepsTheSelectedTabInView) {
    AddPlace("Bath", 1700, 3900, Pictures(32));
    AddPlace("Wells", 1650, 3950, Pictures(2));
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowAt(Place("Bath"));
    ASSERT_EQ(st.visibleTabs, 24);
    ExpectStrip(*this, 1);

    // The tab just below the strip scrolls it by one.
    explore->ShowView(25, false);
    ExpectStrip(*this, 2);
    // A tab further away becomes the last visible going down ...
    explore->ShowView(32, false);
    ExpectStrip(*this, 9);
    // ... and the first visible going up; the tab just above scrolls by one.
    explore->ShowView(7, false);
    ExpectStrip(*this, 7);
    explore->ShowView(6, false);
    ExpectStrip(*this, 6);
    EXPECT_EQ(st.currentTab, 6);

    // Keys 1..9 click only the tabs in the strip.
    QTest::keyClick(explore.get(), Qt::Key_3);
    EXPECT_EQ(st.currentTab, 6);
    QTest::keyClick(explore.get(), Qt::Key_9, Qt::KeypadModifier);
    EXPECT_EQ(st.currentTab, 9);
    ExpectStrip(*this, 6);

    // Page Up and Page Down scroll by one within the place's tabs.
    QTest::keyClick(explore.get(), Qt::Key_PageUp);
    ExpectStrip(*this, 5);
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(explore.get(), Qt::Key_PageDown);
    ExpectStrip(*this, 9);  // 32 - 24 + 1: the last tab is at the bottom
    EXPECT_EQ(st.currentTab, 9);

    // Next view after the last tab shows the map; the next one tab 1, scrolled back.
    explore->ShowView(32, false);
    explore->NextView();
    EXPECT_EQ(st.currentTab, 0);
    EXPECT_TRUE(map.visible);
    explore->NextView();
    EXPECT_EQ(st.currentTab, 1);
    ExpectStrip(*this, 1);

    // Arriving at a place resets the strip.
    explore->ShowView(30, false);
    explore->GoToPlace(Place("Wells"), true);
    EXPECT_EQ(st.viewCount, 2);
    EXPECT_FALSE(explore->EyeDownButton->isEnabled());
    ExpectStrip(*this, 1);
}

// ---- places: Back, peeks, leaving and returning, the found set ----

TEST_F(ExploreFixture, BackReturnsThroughTheLast512PlacesOnly) {
    AddPlace("Bath", 1700, 3900, Pictures(2));
    AddPlace("Wells", 1800, 3900, Pictures(2));  // due east
    ASSERT_NO_FATAL_FAILURE(Open());
    const int bath = Place("Bath");
    const int wells = Place("Wells");
    ShowAt(bath);
    EXPECT_FALSE(explore->BackButton->isEnabled());

    // Step k leaves Bath when k is odd: 513 steps end at Wells.
    for (int k = 1; k <= 513; ++k) {
        QPushButton* step = k % 2 == 1 ? explore->EastButton : explore->WestButton;
        ASSERT_TRUE(step->isEnabled()) << k;
        step->click();
        ASSERT_EQ(st.currentPlace, k % 2 == 1 ? wells : bath) << k;
    }
    // Back j returns to the place left by step 514 - j: Bath when j is odd.
    for (int j = 1; j <= 512; ++j) {
        ASSERT_TRUE(explore->BackButton->isEnabled()) << j;
        QTest::keyClick(explore.get(), Qt::Key_Backspace);
        ASSERT_EQ(st.currentPlace, j % 2 == 1 ? bath : wells) << j;
    }
    EXPECT_FALSE(explore->BackButton->isEnabled());
    // The 513th Back does nothing: the place left by step 1 was overwritten.
    explore->BackButtonClick();
    EXPECT_EQ(st.currentPlace, wells);
    EXPECT_FALSE(explore->BackButton->isEnabled());
}

TEST_F(ExploreFixture, ShiftPeeksAtTheMapAndReturnsToTheView) {
    AddPlace("Bath", 1700, 3900, Pictures(4));
    AddPlace("Wells", 1800, 3900, Pictures(3));
    ASSERT_NO_FATAL_FAILURE(Open());
    const int bath = Place("Bath");
    ShowAt(bath);

    // With the map showing, Shift does nothing.
    QTest::keyPress(explore.get(), Qt::Key_Shift);
    QTest::keyRelease(explore.get(), Qt::Key_Shift);
    EXPECT_EQ(st.currentTab, 0);
    EXPECT_EQ(st.arrivalMode, ArrivalMode::Fresh);

    explore->TabBtnClick(3);
    ASSERT_TRUE(WaitIdle());
    QTest::keyPress(explore.get(), Qt::Key_Shift);
    EXPECT_EQ(st.currentTab, 0);
    EXPECT_TRUE(map.visible);
    EXPECT_EQ(st.arrivalMode, ArrivalMode::PeekFromView);
    QTest::keyRelease(explore.get(), Qt::Key_Shift);
    EXPECT_EQ(st.currentPlace, bath);
    EXPECT_EQ(st.currentTab, 3);
    EXPECT_FALSE(map.visible);
    EXPECT_EQ(st.arrivalMode, ArrivalMode::AutoView);
}

TEST_F(ExploreFixture, PeekWithAMapClickInBetweenShowsTab1OfTheNewPlace) {
    AddPlace("Bath", 1700, 3900, Pictures(4));
    AddPlace("Wells", 1800, 3900, Pictures(3));
    ASSERT_NO_FATAL_FAILURE(Open());
    const int bath = Place("Bath");
    const int wells = Place("Wells");
    ShowAt(bath);
    explore->TabBtnClick(3);
    ASSERT_TRUE(WaitIdle());

    QTest::keyPress(explore.get(), Qt::Key_Shift);
    explore->GoToPlace(wells, true);  // what a click on the map does
    EXPECT_EQ(st.currentTab, 0);
    ASSERT_TRUE(WaitIdle());
    QTest::keyRelease(explore.get(), Qt::Key_Shift);
    // At once, not after an arrival pause.
    EXPECT_EQ(st.currentPlace, wells);
    EXPECT_EQ(st.currentTab, 1);
    EXPECT_EQ(st.currentView, FirstView(wells));
    EXPECT_EQ(st.arrivalMode, ArrivalMode::AutoView);
    EXPECT_FALSE(map.visible);
    EXPECT_TRUE(explore->BackButton->isEnabled());
}

TEST_F(ExploreFixture, HomeAndReturnRestoresTheTabUnlessTheFoundSetChanged) {
    AddPlace("Bath", 1700, 3900,
             {Picture("Baths."), Picture("Abbey."), Picture("Bridge."), Picture("Circus."),
              Picture("Crescent and castle."), Picture("Park.")});
    AddPlace("Wells", 1800, 3900, Pictures(2));
    ASSERT_NO_FATAL_FAILURE(Open());
    const int bath = Place("Bath");
    ShowAt(bath);

    explore->TabBtnClick(5);
    QTest::keyClick(explore.get(), Qt::Key_Home);
    EXPECT_FALSE(explore->isVisible());
    EXPECT_EQ(st.arrivalMode, ArrivalMode::PeekFromView);
    EXPECT_EQ(st.savedView.place, bath);
    EXPECT_EQ(st.savedView.tab, 5);

    explore->ShowWindow();
    EXPECT_EQ(st.currentPlace, bath);
    EXPECT_EQ(st.currentTab, 5);
    EXPECT_TRUE(explore->LanPicture->isVisible());
    EXPECT_FALSE(map.visible);

    // A new search meanwhile: the map shows the place instead.
    QTest::keyClick(explore.get(), Qt::Key_Home);
    EXPECT_FALSE(explore->isVisible());
    SearchRequest castles;
    castles.texts[0] = "castle";
    ASSERT_EQ(RunSearch(castles), 1);
    explore->ShowWindow();
    EXPECT_EQ(st.currentPlace, bath);
    EXPECT_EQ(st.currentTab, 0);
    EXPECT_TRUE(map.visible);
    EXPECT_FALSE(explore->LanPicture->isVisible());
    EXPECT_TRUE(explore->WithinSet->isEnabled());
}

TEST_F(ExploreFixture, FoundSetToggleMovesToTheNearestFoundPlaceAndEmptiesBack) {
    AddPlace("Avebury", 1900, 3800, {Picture("Stones.")});
    AddPlace("Bath", 1700, 3900, {Picture("Baths."), Picture("A castle."), Picture("Park.")});
    AddPlace("York", 2300, 2600, {Picture("Minster."), Picture("Castle museum.")});
    ASSERT_NO_FATAL_FAILURE(Open());
    const int avebury = Place("Avebury");
    const int bath = Place("Bath");
    SearchRequest castles;
    castles.texts[0] = "castle";
    ASSERT_EQ(RunSearch(castles), 2);
    ShowAt(Place("York"));
    EXPECT_TRUE(explore->WithinSet->isEnabled());
    EXPECT_FALSE(explore->WithinSet->isChecked());

    explore->GoToPlace(avebury, true);
    ASSERT_TRUE(explore->BackButton->isEnabled());
    ASSERT_FALSE(IsFoundPlace(avebury));

    explore->WithinSet->click();
    EXPECT_TRUE(st.withinSet);
    EXPECT_EQ(st.currentPlace, bath);
    EXPECT_EQ(map.placesShown.back(), bath);
    EXPECT_FALSE(explore->BackButton->isEnabled());
    EXPECT_EQ(explore->back->Count(), 0);
    EXPECT_EQ(map.londonMarks.back(), true);
    // Only the found view has a tab.
    EXPECT_EQ(st.viewCount, 1);
    EXPECT_EQ(explore->TabView(1), FirstView(bath) + 1);
    EXPECT_FALSE(Tab(2)->isVisible());
    // The compass counts found places only: York lies north.
    EXPECT_TRUE(explore->NorthButton->isEnabled());
    EXPECT_FALSE(explore->EastButton->isEnabled());
}

}  // namespace
}  // namespace tourview
