// The control screen's Search, Timeline, Tour and Slideshow tabs: their controls, their
// layout and their handlers. Each tab leaves its selection in the found set or the show
// list and flashes it on the mini map; a click on the map then starts from there.
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

#include "Datatables.h"
#include "ExploreLinks.h"
#include "Files.h"
#include "MessageBoxes.h"
#include "SlideshowState.h"
#include "Texts.h"
#include "TimelineSteps.h"
#include "TwHome.h"

namespace tourview {

namespace {

// The two colours alternate by index parity. The tour grid has five columns, so a panel and the
// one below it differ by 5 and get different colours, which gives a chequered grid. The
// slideshow's two columns differ by 2 from row to row, so each column keeps one colour.
constexpr int kEvenPanel = 15527148;
constexpr int kOddPanel = 13553358;

// The tours in the order of their tags, as their panels show them.
constexpr const char* kTourNames[kTourCount] = {
    "Artwork",
    "Beautiful Britain",
    "Big Industry",
    "Business Centres",
    "Castles",
    "Coast",
    "Crime and Punishment",
    "Distant Views",
    "Famous Sights",
    "Festivals",
    "Film, TV and Press",
    "Gardens and Parks",
    "Government",
    "Great Artists",
    "Historic Monuments",
    "Historic Towns",
    "Hospitals",
    "Hotels + Restaurants",
    "Landscape Views",
    "Mazes",
    "Museums + Exhibitions",
    "Old Transport",
    "Oxford and Cambridge Universities",
    "Police and the Military",
    "Record Breakers",
    "Royal Connections",
    "Shops and Markets",
    "Sporting Centres",
    "Stately Homes",
    "Theatres, Cinemas and Concert Halls",
    "Transport",
    "Universities and Schools",
    "Worship",
    "Zoos",
};

// The index is the period number used all through the timeline, in order of time. Each of these
// arrays is read with the same index as the widgets made from it, so a period can't be added or
// moved here alone.
constexpr const char* kPeriodNames[kPeriodCount] = {
    "Stone, bronze and iron ages",
    "Roman Britain",
    "Anglo-Saxon kingdoms",
    "Norman knights rule",
    "Medieval duty and worship",
    "Tudor changes",
    "Civil war and renewal",
    "Georgian elegance",
    "Industrial power",
    "Dash for technology",
};
// Label k names the boundary between period k and period k + 1, hence one entry fewer than the
// periods. For example, index 2, "1066", stands between "Anglo-Saxon kingdoms" and "Norman knights
// rule".
constexpr const char* kBoundaryLabels[kPeriodCount - 1] = {
    "55BC", "410", "1066", "1154", "1485", "1603", "1714", "1811", "1902",
};

// The caption is drawn on the panel and may hold line breaks; the hint becomes the panel's tool
// tip.
struct ShowPanelText {
    const char* caption;
    const char* hint;
};
// The index is the tag that a panel sends to ChooseShow and that BuildShow hands on as the show
// type, so the order here must agree with the kShow constants.
constexpr ShowPanelText kShowPanels[4] = {
    {"Beautiful Britain", "Sample Britain's many and varied beautiful scenes"},
    {"Round-Coast Trip", "Move clockwise around the entire coast"},
    {"Everywhere", "See images of over 3,000 places"},
    {"Last set found by\nSearch, Timeline\nor Tour", "See the last found set as a slideshow"},
};

// Used for the timeline's periods. The tour and slideshow panels pass the same two numbers
// straight to ChoicePanel instead.
QColor PanelColour(int tag) {
    return ColourOfBgr(tag % 2 == 0 ? kEvenPanel : kOddPanel);
}

// A panel's dark text on its light colour, whatever the screen's palette says.
void DarkText(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    w->setPalette(pal);
}

// Makes a field that exists to own the keyboard focus for a group of panels. It is moved outside
// its parent rather than hidden, because Qt gives no focus to a hidden widget.
QLineEdit* FocusHolder(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setGeometry(-40, -40, 8, 8);  // out of sight, yet able to hold the focus
    return edit;
}

}  // namespace

// ---- creating the tabs ----

void TTwHomeWin::CreateSearchSheet() {
    // The sheet starts without a parent, so nothing owns it until it is put into the window. The
    // controls below are its children or those of its two boxes, and they are deleted with it.
    SearchSheet = new QWidget;
    SearchSheet->setObjectName("SearchSheet");
    TextBox = new QGroupBox("Text to find:", SearchSheet);
    auto edit = [this](const char* name, const char* hint) {
        auto* e = new QLineEdit(TextBox);
        e->setObjectName(name);
        e->setToolTip(hint);
        return e;
    };
    FText0 = edit("FText0", "Text to search for");
    OR1 = new QLabel("OR", TextBox);
    FText1 = edit("FText1", "Alternative text");
    AND1 = new QLabel("AND", TextBox);
    FText2 = edit("FText2", "Text that must also be found");
    OR2 = new QLabel("OR", TextBox);
    FText3 = edit("FText3", "Alternative extra text");
    for (QLabel* l : {OR1, AND1, OR2})
        l->setAlignment(Qt::AlignCenter);

    WhereBox = new QGroupBox("Where to look:", SearchSheet);
    auto check = [this](const char* name, const char* caption, const char* hint) {
        auto* c = new QCheckBox(caption, WhereBox);
        c->setObjectName(name);
        c->setToolTip(hint);
        return c;
    };
    CaseCheckBox = check("CaseCheckBox", "Case sensitive match",
                         "Match only capital-capital and lower-lower case letters");
    WholeCheckBox = check("WholeCheckBox", "Whole words only",
                          "Match only words without extra letters, eg Cam would not match "
                          "Cambridge");
    AllTextButton = new QRadioButton("All caption text", WhereBox);
    AllTextButton->setObjectName("AllTextButton");
    // The two radio buttons exclude each other because they share WhereBox as parent; a third one
    // added to that box would join the same choice.
    AllTextButton->setChecked(true);
    TitleOnlyButton = new QRadioButton("Titles only", WhereBox);
    TitleOnlyButton->setObjectName("TitleOnlyButton");
    SearchImageCheckBox =
        check("SearchImageCheckBox", "Image captions", "Search captions of images");
    SearchImageCheckBox->setChecked(true);
    SearchPanoramaCheckBox =
        check("SearchPanoramaCheckBox", "Panorama captions", "Search captions of panoramas");
    SearchPanoramaCheckBox->setChecked(true);
    FSetCheckBox = check("FSetCheckBox", "Only search in last found set",
                         "Search only in last search, timeline or tour set");
    // Nothing has been found yet, so there is no set to search in. SearchButtonClick,
    // ClearButtonClick and SearchSheetShow each set this state anew from FoundSetNonEmpty.
    FSetCheckBox->setEnabled(false);
    // The signal is clicked and not toggled, because the handlers tick the other box with
    // setChecked. That call emits toggled but not clicked, so one handler doesn't set off the
    // other.
    connect(SearchImageCheckBox, &QCheckBox::clicked, this, [this] { SearchImageCheckBoxClick(); });
    connect(SearchPanoramaCheckBox, &QCheckBox::clicked, this,
            [this] { SearchPanoramaCheckBoxClick(); });

    SearchButton = new QPushButton("Search", SearchSheet);
    SearchButton->setObjectName("SearchButton");
    SearchButton->setToolTip("Run search");
    connect(SearchButton, &QPushButton::clicked, this, [this] { SearchButtonClick(); });
    ClearButton = new QPushButton("New search", SearchSheet);
    ClearButton->setObjectName("ClearButton");
    ClearButton->setToolTip("Clear search settings");
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
    FoundReport = new QLabel(QString::asprintf("%d places found", 0), SearchSheet);
    FoundReport->setObjectName("FoundReport");
    SearchMapLabel = new QLabel("Click map to explore found set...", SearchSheet);
}

// Builds a wide strip of ten pictures inside a scroll area whose own bars are off. The visible
// TimeScrollBar is a separate control: its handler moves the strip through MoveStrip and also
// decides when a period counts as chosen. Positions and sizes are left to LayoutTimeSheet.
void TTwHomeWin::CreateTimeSheet() {
    TimeSheet = new QWidget;
    TimeSheet->setObjectName("TimeSheet");
    TimeTitleLabel = new QLabel("Scroll through time", TimeSheet);
    TimeScrollBox = new QScrollArea(TimeSheet);
    TimeScrollBox->setObjectName("TimeScrollBox");
    TimeScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TimeScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TimeScrollBox->setFrameShape(QFrame::NoFrame);
    TimeScrollBox->setFocusPolicy(Qt::NoFocus);
    TimeStrip = new QWidget;
    TimeStrip->setObjectName("TimeStrip");
    TimeStrip->setAutoFillBackground(true);
    QPalette stripPal = TimeStrip->palette();
    stripPal.setColor(QPalette::Window, ColourOfBgr(4204544));
    TimeStrip->setPalette(stripPal);
    for (int k = 0; k < kPeriodCount; ++k) {
        QWidget* holder = TimeStrip;
        // The first nine periods have a frame that holds the picture; the tenth picture lies
        // directly on the strip and so paints its own background. LayoutTimeSheet makes the same
        // distinction, since a framed picture is placed relative to its frame and the tenth
        // relative to the strip.
        if (k < 9) {
            auto* panel = new QFrame(TimeStrip);
            panel->setObjectName(QString("TimePanel%1").arg(k + 1));
            panel->setAutoFillBackground(true);
            QPalette pal = panel->palette();
            pal.setColor(QPalette::Window, PanelColour(k));
            panel->setPalette(pal);
            TimePanel[static_cast<std::size_t>(k)] = panel;
            holder = panel;
        }
        auto* image = new QLabel(holder);
        image->setObjectName(QString("TimeImage%1").arg(k + 1));
        image->setAutoFillBackground(k == 9);
        if (k == 9) {
            QPalette pal = image->palette();
            pal.setColor(QPalette::Window, PanelColour(k));
            image->setPalette(pal);
        }
        TimeImage[static_cast<std::size_t>(k)] = image;
        // The name is a child of the strip and not of the frame, so it is a sibling of the frame
        // it covers. LayoutTimeSheet raises it to keep it on top.
        auto* label = new QLabel(kPeriodNames[k], TimeStrip);
        label->setObjectName(QString("TimeLabel%1").arg(k + 1));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        // The alpha of 190 out of 255 lets the picture show faintly through the name's background.
        pal.setColor(QPalette::Window, QColor(0, 40, 64, 190));
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
        TimeLabel[static_cast<std::size_t>(k)] = label;
    }
    for (int k = 0; k < kPeriodCount - 1; ++k) {
        auto* date = new QLabel(kBoundaryLabels[k], TimeStrip);
        date->setObjectName(QString("TimeDate%1").arg(k + 1));
        date->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QPalette pal = date->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        date->setPalette(pal);
        TimeDate[static_cast<std::size_t>(k)] = date;
    }
    // The scroll area takes ownership of the strip here.
    TimeScrollBox->setWidget(TimeStrip);

    TimeScrollBar = new QScrollBar(Qt::Horizontal, TimeSheet);
    TimeScrollBar->setObjectName("TimeScrollBar");
    TimeScrollBar->setToolTip("Scroll to choose a period");
    TimeScrollBar->setRange(0, kTimelineMaxPosition);
    TimeScrollBar->setPageStep(321);  // the thumb's size; a page step moves 200
    TimeScrollBar->setSingleStep(20);
    TimeScrollBar->setValue(timePosition);
    TimeScrollBar->setFocusPolicy(Qt::StrongFocus);
    TimeScrollBar->setInvertedControls(false);  // Left goes back in time
    // Qt emits actionTriggered after it has moved sliderPosition but before value follows. That is
    // why value() still gives the old position here, and why a handler may correct the move with
    // setSliderPosition before it takes effect.
    connect(TimeScrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        const int old = TimeScrollBar->value();
        ScrollCode code;
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
            case QAbstractSlider::SliderSingleStepSub:
                code = ScrollCode::LineStep;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                // Qt has already moved the slider by the page step of 321; this replaces that with
                // 200, the width of one period. From 500 the slider goes to 700 instead of 821,
                // and it stops at the end of the range.
                TimeScrollBar->setSliderPosition(std::min(kTimelineMaxPosition, old + 200));
                code = ScrollCode::PageStep;
                break;
            case QAbstractSlider::SliderPageStepSub:
                // The same correction backwards: from 500 to 300, and from 100 to 0 rather than
                // below it.
                TimeScrollBar->setSliderPosition(std::max(0, old - 200));
                code = ScrollCode::PageStep;
                break;
            case QAbstractSlider::SliderToMinimum:
                code = ScrollCode::Top;
                break;
            case QAbstractSlider::SliderToMaximum:
                code = ScrollCode::Bottom;
                break;
            case QAbstractSlider::SliderMove:
                // The thumb held down is a drag; otherwise the move is a wheel step, which
                // selects as an arrow step does.
                code = TimeScrollBar->isSliderDown() ? ScrollCode::Track : ScrollCode::LineStep;
                break;
            default:
                return;
        }
        // The new position is passed from sliderPosition, because value() is not yet up to date at
        // this moment.
        TimeScrollBarScroll(code, TimeScrollBar->sliderPosition());
    });
    // Ends a drag. The Track calls made during it stop short of the dates and the search, so this
    // call with Position is what brings both up to date.
    connect(TimeScrollBar, &QAbstractSlider::sliderReleased, this,
            [this] { TimeScrollBarScroll(ScrollCode::Position, TimeScrollBar->sliderPosition()); });

    FromToPanel = new QFrame(TimeSheet);
    FromToPanel->setObjectName("FromToPanel");
    // LayoutTimeSheet finds this label and the "- to -" label by their object names and uses the
    // result without a null check, so the names must stay the same in both places.
    auto* viewFrom = new QLabel("View from", FromToPanel);
    viewFrom->setObjectName("ViewFromLabel");
    auto* to = new QLabel("- to -", FromToPanel);
    to->setObjectName("ToLabel");
    to->setAlignment(Qt::AlignCenter);
    DateFrom = new QLabel(FromToPanel);
    DateFrom->setObjectName("DateFrom");
    DateFrom->setToolTip("Start of chosen period");
    DateTo = new QLabel(FromToPanel);
    DateTo->setObjectName("DateTo");
    DateTo->setToolTip("End of chosen period");
    // The background and the text colour are set together, so that the dates stay readable under a
    // dark palette.
    for (QLabel* l : {DateFrom, DateTo}) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(pal);
    }
    TimeMapLabel = new QLabel("Then click map to explore...", TimeSheet);
}

void TTwHomeWin::CreateTourSheet() {
    TourSheet = new QWidget;
    TourSheet->setObjectName("TourSheet");
    TourTitleLabel = new QLabel("Choose a tour", TourSheet);
    TourBox = new QScrollArea(TourSheet);
    TourBox->setObjectName("TourBox");
    TourBox->setToolTip("Click a topic to choose a tour");
    TourBox->setFocusPolicy(Qt::NoFocus);
    auto* grid = new QWidget;
    grid->setObjectName("TourGrid");
    // The size follows from the 152-pixel spacing of 150-pixel panels: five columns give 5 * 152 -
    // 2 = 758, and the 34 tours fill seven rows, 7 * 152 - 2 = 1062. More than 35 tours would need
    // a taller grid.
    grid->resize(758, 1062);
    for (int t = 0; t < kTourCount; ++t) {
        auto* panel = new ChoicePanel(t, t % 2 == 0 ? kEvenPanel : kOddPanel, grid);
        panel->setObjectName(QString("TP%1").arg(t));
        panel->Caption->setText(kTourNames[t]);
        DarkText(panel->Caption);
        // The remainder gives the column and the quotient the row: tour 5, "Coast", starts the
        // second row at (0, 152), and tour 33 lies at (456, 912). TabToDummyKeyDown relies on the
        // same five columns.
        panel->setGeometry(t % 5 * 152, t / 5 * 152, 150, 150);
        connect(panel, &ChoicePanel::chosen, this, [this](int tag) { TourPanelClick(tag); });
        TP[static_cast<std::size_t>(t)] = panel;
    }
    TourBox->setWidget(grid);
    // Holds the focus for the whole grid, so that the arrow keys can move the selection from tour
    // to tour while the panels need no focus of their own.
    TabToDummy = FocusHolder(TourSheet, "TabToDummy");
    TourMapLabel = new QLabel("Then click map to start it...", TourSheet);
}

void TTwHomeWin::CreateShowSheet() {
    ShowSheet = new QWidget;
    ShowSheet->setObjectName("ShowSheet");
    ShowPanel = new QWidget(ShowSheet);
    ShowPanel->setObjectName("ShowPanel");
    // The loop index becomes the panel's tag and its place in ShowPanels, so the tag, kShowPanels
    // and the selection in selectedShow all use one numbering.
    for (int s = 0; s < 4; ++s) {
        auto* panel = new ChoicePanel(s, s % 2 == 0 ? kEvenPanel : kOddPanel, ShowPanel);
        panel->setObjectName(QString("ShowPanel%1").arg(s));
        panel->Caption->setText(kShowPanels[s].caption);
        panel->setToolTip(kShowPanels[s].hint);
        DarkText(panel->Caption);
        connect(panel, &ChoicePanel::chosen, this, [this](int tag) { ShowPanelClick(tag); });
        ShowPanels[static_cast<std::size_t>(s)] = panel;
    }
    TabToDummy2 = FocusHolder(ShowSheet, "TabToDummy2");

    OptionsBox = new QGroupBox("Options:", ShowSheet);
    OptionsBox->setObjectName("OptionsBox");
    auto radio = [this](const char* name, const char* caption, const char* hint) {
        auto* r = new QRadioButton(caption, OptionsBox);
        r->setObjectName(name);
        r->setToolTip(hint);
        return r;
    };
    RadioButton3 = radio("RadioButton3", "Captions", "See small static view titles");
    RadioButton2 = radio("RadioButton2", "Scrolling titles", "See large scrolling view titles");
    RadioButton1 = radio("RadioButton1", "Product text", "See large scrolling product text");
    // The three buttons share OptionsBox as parent, so ticking this one leaves the other two
    // clear.
    RadioButton3->setChecked(true);
    auto check = [this](const char* name, const char* caption, const char* hint) {
        auto* c = new QCheckBox(caption, OptionsBox);
        c->setObjectName(name);
        c->setToolTip(hint);
        c->setChecked(true);
        return c;
    };
    ShowImages = check("ShowImages", "Images", "Show images in slideshow");
    ShowPanoramas = check("ShowPanoramas", "Panoramas", "Show panoramas in slideshow");
    MusicOn = check("MusicOn", "Music", "Play music in slideshow");
    // As on the search tab, clicked is used so that setChecked calls in BuildShow and
    // ShowOptionBoxClick don't come back here and build the show again.
    connect(ShowImages, &QCheckBox::clicked, this, [this] { ShowImagesClick(); });
    connect(ShowPanoramas, &QCheckBox::clicked, this, [this] { ShowPanoramasClick(); });

    auto spin = [this](const char* name, const char* hint, int low, int high, int value) {
        auto* s = new QSpinBox(OptionsBox);
        s->setObjectName(name);
        s->setToolTip(hint);
        s->setRange(low, high);
        s->setValue(value);
        if (auto* line = s->findChild<QLineEdit*>()) line->setReadOnly(true);  // arrows only
        return s;
    };
    // A value of 0 is allowed and is turned into half a second by CSpinEdit1Change.
    CSpinEdit1 = spin("CSpinEdit1", "Time each image shows for", 0, 20, 6);
    PanoSpeedSpinEdit =
        spin("PanoSpeedSpinEdit", "Time each panorama shows for to complete a spin", 12, 120, 45);
    // The signals are connected after the starting values are set, so creating the sheet doesn't
    // run either change handler.
    connect(CSpinEdit1, &QSpinBox::valueChanged, this, [this] { CSpinEdit1Change(); });
    connect(PanoSpeedSpinEdit, &QSpinBox::valueChanged, this,
            [this] { PanoSpeedSpinEditChange(); });
    ImageTimeLabel = new QLabel("Seconds\nper image", OptionsBox);
    PanoTimeLabel = new QLabel("Seconds per\npanorama", OptionsBox);

    SpeedButton1 = new QToolButton(OptionsBox);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setToolTip("Load new music for slideshows");
    SpeedButton1->setText(QString::fromUtf8("\u266B"));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    // The menu opens when the button goes down, not when it is let go; popup returns at once, so
    // the handler doesn't wait for a choice.
    connect(SpeedButton1, &QToolButton::pressed, this, [this] { SpeedButton1MouseDown(); });

    MusicPopupMenu = new QMenu(this);
    MusicPopupMenu->setObjectName("MusicPopupMenu");
    MusicPopupMenu->setToolTipsVisible(true);
    // A QActionGroup is exclusive by default, so ticking one kind of music clears the other. The
    // load entry stays outside the group, as it is a command and not a choice.
    auto* group = new QActionGroup(MusicPopupMenu);
    StandardMusic = MusicPopupMenu->addAction("&Standard Music");
    StandardMusic->setToolTip("Play standard music during slideshows");
    MusicIHaveLoaded = MusicPopupMenu->addAction("&Music I Have Loaded");
    MusicIHaveLoaded->setToolTip("Play music I loaded during slideshows");
    for (QAction* a : {StandardMusic, MusicIHaveLoaded}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    StandardMusic->setChecked(true);
    MusicPopupMenu->addSeparator();
    LoadNewMusicFile = MusicPopupMenu->addAction("&Load New Slideshow Music");
    LoadNewMusicFile->setToolTip("Load a midi file of new slideshow music");
    connect(StandardMusic, &QAction::triggered, this, [this] { StandardMusicClick(); });
    connect(MusicIHaveLoaded, &QAction::triggered, this, [this] { MusicIHaveLoadedClick(); });
    connect(LoadNewMusicFile, &QAction::triggered, this, [this] { LoadNewMusicFileClick(); });
    // The check for the user's music runs before each opening, whichever way the menu was called
    // up.
    connect(MusicPopupMenu, &QMenu::aboutToShow, this, [this] { MusicPopupMenuPopup(); });
    // A right click on either of these boxes opens the same menu as the music button. The box is
    // captured by value, as the loop variable is gone by the time the lambda runs.
    for (QCheckBox* box : {MusicOn, ShowImages}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, box](QPoint at) { MusicPopupMenu->popup(box->mapToGlobal(at)); });
    }
    ShowMapLabel = new QLabel("Then click place to start on map...", ShowSheet);
}

// ---- laying out the tabs ----

void TTwHomeWin::LayoutSearchSheet(int pw, int ph) {
    const Environment& env = Shell().env;
    const int H = env.screenHeight;
    // The gaps are given for a screen 600 pixels high and grow with it, in whole pixels: at 768
    // they are 8 and 17, at 1200 they are 14 and 28. Row heights follow the font instead, so that
    // text is not cut off.
    const int g7 = H * 7 / 600, g14 = H * 14 / 600;
    const int mx = env.ScaleX(8);
    const int rowH = fontMetrics().height() + 8;
    const int groupTop = fontMetrics().height() + 6;
    const int gw = pw - 2 * mx;
    int y = g7;

    // "AND" is the wider word, so one width serves all three labels. With gw = 300 and orW = 40 a
    // field is (300 - 16 - 40) / 2 = 122 wide; the right one starts at 170 and ends at 292, 8
    // short of the box's edge.
    const int orW = fontMetrics().horizontalAdvance("AND") + 12;
    const int ew = (gw - 16 - orW) / 2;
    int gy = groupTop;
    FText0->setGeometry(8, gy, ew, rowH);
    OR1->setGeometry(8 + ew, gy, orW, rowH);
    FText1->setGeometry(8 + ew + orW, gy, ew, rowH);
    gy += rowH + 2;
    AND1->setGeometry((gw - orW) / 2, gy, orW, rowH);
    gy += rowH + 2;
    FText2->setGeometry(8, gy, ew, rowH);
    OR2->setGeometry(8 + ew, gy, orW, rowH);
    FText3->setGeometry(8 + ew + orW, gy, ew, rowH);
    gy += rowH + g7;
    // The running gy has become the height the contents need, so the box is sized after its
    // controls are placed. WhereBox is done the same way.
    TextBox->setGeometry(mx, y, gw, gy);
    y += gy + g7;

    gy = groupTop;
    const int half = (gw - 16) / 2;
    CaseCheckBox->setGeometry(8, gy, gw - 16, rowH);
    gy += rowH + g7 / 2;
    WholeCheckBox->setGeometry(8, gy, gw - 16, rowH);
    gy += rowH + g7 / 2;
    AllTextButton->setGeometry(8, gy, half, rowH);
    TitleOnlyButton->setGeometry(8 + half, gy, half, rowH);
    gy += rowH + g7 / 2;
    SearchImageCheckBox->setGeometry(8, gy, half, rowH);
    SearchPanoramaCheckBox->setGeometry(8 + half, gy, half, rowH);
    gy += rowH + g7 / 2;
    FSetCheckBox->setGeometry(8, gy, gw - 16, rowH);
    gy += rowH + g7;
    WhereBox->setGeometry(mx, y, gw, gy);
    y += gy + g14;

    const int bw = env.ScaleX(100);
    SearchButton->setGeometry(mx, y, bw, rowH + 4);
    ClearButton->setGeometry(pw - mx - bw, y, bw, rowH + 4);
    y += rowH + 4 + g14;
    QFont bold = font();
    bold.setBold(true);
    FoundReport->setFont(bold);
    FoundReport->setGeometry(mx, y, gw, rowH);
    y += rowH + g7;
    // On a low sheet the prompt gets only the height that is left.
    SearchMapLabel->setGeometry(mx, y, gw, std::min(rowH, ph - y));
}

void TTwHomeWin::LayoutTimeSheet(int pw, int ph) {
    const Environment& env = Shell().env;
    const int H = env.screenHeight;
    const int g7 = H * 7 / 600, g14 = H * 14 / 600;
    const int side = env.ScaleX(2);
    const int mx = env.ScaleX(8);
    const int rowH = fontMetrics().height() + 8;
    int y = g7;
    TimeTitleLabel->setGeometry(mx, y, pw - 2 * mx, rowH);
    y += rowH + g7;

    const int stripW = pw - 2 * side;
    const int dateH = fontMetrics().height() + 4;
    const int stripH = 200 + dateH;
    // L is the margin that puts a 200-pixel period in the middle of the view. Period k starts at L
    // + 200 * k, so at scroll position 200 * k its left edge appears at L.
    const int L = (stripW - 200) / 2;
    TimeScrollBox->setGeometry(side, y, stripW, stripH);
    // This width fixes how far the strip can scroll. With stripW = 600, L is 200 and the strip
    // 2377 wide, which leaves 2377 - 600 = 1777 positions. The visible bar uses
    // kTimelineMaxPosition, so a change to either number has to consider the other.
    TimeStrip->resize(2 * L + 1977, stripH);
    // Room for two lines, since the longer period names wrap.
    const int labelH = 2 * fontMetrics().height() + 6;
    for (int k = 0; k < kPeriodCount; ++k) {
        const int left = L + 200 * k;
        if (k < 9) {
            TimePanel[static_cast<std::size_t>(k)]->setGeometry(left, 0, 200, 200);
            TimeImage[static_cast<std::size_t>(k)]->setGeometry(0, 0, 200, 200);
        } else {
            TimeImage[static_cast<std::size_t>(k)]->setGeometry(left, 0, 200, 200);
        }
        TimeLabel[static_cast<std::size_t>(k)]->setGeometry(left + 6, 200 - labelH - 6, 188,
                                                            labelH);
        TimeLabel[static_cast<std::size_t>(k)]->raise();
    }
    // Each date is 80 wide and starts 40 to the left of its boundary, so it is centred on it: the
    // first runs from L + 160 to L + 240, around the edge at L + 200. The top of 202 puts it just
    // under the pictures.
    for (int k = 0; k < kPeriodCount - 1; ++k)
        TimeDate[static_cast<std::size_t>(k)]->setGeometry(L + 200 * (k + 1) - 40, 202, 80, dateH);
    y += stripH + 2;
    TimeScrollBar->setGeometry(side, y, stripW, std::max(16, H * 18 / 600));
    y += TimeScrollBar->height() + g14;

    const int panelH = rowH + 8;
    FromToPanel->setGeometry(mx, y, pw - 2 * mx, panelH);
    const int fw = FromToPanel->width();
    const int dateW = fw * 30 / 100;
    const int fromW = fontMetrics().horizontalAdvance("View from") + 8;
    // The "- to -" label takes what the others leave. With fw = 300 and fromW = 80 each date gets
    // 90 and this label 300 - 80 - 180 = 40.
    const int toW = fw - fromW - 2 * dateW;
    FromToPanel->findChild<QLabel*>("ViewFromLabel")->setGeometry(0, 4, fromW, rowH);
    DateFrom->setGeometry(fromW, 4, dateW, rowH);
    FromToPanel->findChild<QLabel*>("ToLabel")->setGeometry(fromW + dateW, 4, toW, rowH);
    DateTo->setGeometry(fromW + dateW + toW, 4, dateW, rowH);
    y += panelH + g14;
    TimeMapLabel->setFont(PromptFont());
    TimeMapLabel->setGeometry(mx, y, pw - 2 * mx, std::min(rowH + 4, ph - y));
    // Done last, because the inner bar limits its value to a range that depends on the sizes of
    // the strip and its box.
    MoveStrip(timePosition);
}

void TTwHomeWin::LayoutTourSheet(int pw, int ph) {
    const Environment& env = Shell().env;
    const int H = env.screenHeight;
    const int g7 = H * 7 / 600;
    const int mx = env.ScaleX(6);
    const int rowH = fontMetrics().height() + 8;
    int y = g7;
    TourTitleLabel->setGeometry(mx, y, pw - 2 * mx, rowH);
    y += rowH + g7;
    // The list gets all the height except the title above and the prompt row with its gaps below.
    // The grid inside keeps its fixed size and scrolls when it doesn't fit.
    const int boxH = ph - y - rowH - 2 * g7;
    TourBox->setGeometry(mx, y, pw - 2 * mx, boxH);
    y += boxH + g7;
    TourMapLabel->setFont(PromptFont());
    TourMapLabel->setGeometry(mx, y, pw - 2 * mx, rowH);
}

void TTwHomeWin::LayoutShowSheet(int pw, int ph) {
    const Environment& env = Shell().env;
    const int H = env.screenHeight;
    const int g7 = H * 7 / 600;
    const int mx = env.ScaleX(6);
    const int rowH = fontMetrics().height() + 8;
    const int groupTop = fontMetrics().height() + 6;

    // The options first, from the bottom up; the panels take what is left above them.
    const int spinRowH = 2 * fontMetrics().height() + 6;
    // This sum must match the steps of gy further down: title, three rows with two small gaps, a
    // gap, the spin row and a last gap. 2 * (g7 / 2) is not the same as g7 in whole numbers: for 7
    // it gives 6, as the two separate steps do.
    const int groupH = groupTop + 3 * rowH + 2 * (g7 / 2) + g7 + spinRowH + g7;
    const int labelY = ph - rowH - g7;
    const int groupY = labelY - g7 - groupH;
    const int panelsH = groupY - 2 * g7;
    const int gw = pw - 2 * mx;
    ShowPanel->setGeometry(mx, g7, gw, panelsH);
    // Two columns and two rows with 4 pixels between them; the same arrangement is written into
    // TabToDummy2KeyDown.
    const int cw = (gw - 4) / 2;
    const int chH = (panelsH - 4) / 2;
    for (int s = 0; s < 4; ++s)
        ShowPanels[static_cast<std::size_t>(s)]->setGeometry(s % 2 * (cw + 4), s / 2 * (chH + 4),
                                                             cw, chH);

    OptionsBox->setGeometry(mx, groupY, gw, groupH);
    const int col = (gw - 16) / 2;
    int gy = groupTop;
    for (QRadioButton* r : {RadioButton3, RadioButton2, RadioButton1}) {
        r->setGeometry(8, gy, col, rowH);
        gy += rowH + g7 / 2;
    }
    gy = groupTop;
    // The music button's width is kept free in all three rows, though only the last one has the
    // button, so the check boxes come out nearly equally wide.
    const int sbW = rowH + 4;
    ShowImages->setGeometry(8 + col, gy, col - sbW, rowH);
    gy += rowH + g7 / 2;
    ShowPanoramas->setGeometry(8 + col, gy, col - sbW, rowH);
    gy += rowH + g7 / 2;
    MusicOn->setGeometry(8 + col, gy, col - sbW - 4, rowH);
    SpeedButton1->setGeometry(8 + 2 * col - sbW, gy, sbW, rowH);
    gy += rowH + g7;
    // "120" is the widest number that either spin box can show; the 36 pixels leave room for the
    // arrows and the frame.
    const int spinW = fontMetrics().horizontalAdvance("120") + 36;
    CSpinEdit1->setGeometry(8, gy + (spinRowH - rowH) / 2, spinW, rowH);
    ImageTimeLabel->setGeometry(12 + spinW, gy, col - spinW - 4, spinRowH);
    PanoSpeedSpinEdit->setGeometry(8 + col, gy + (spinRowH - rowH) / 2, spinW, rowH);
    PanoTimeLabel->setGeometry(12 + col + spinW, gy, col - spinW - 4, spinRowH);

    ShowMapLabel->setFont(PromptFont());
    ShowMapLabel->setGeometry(mx, labelY, gw, rowH);
}

// ---- Search ----

void TTwHomeWin::SearchButtonClick() {
    // Gathers the settings into one request and lets RunSearch fill the found set. The map is
    // redrawn before the flashing starts, and the flashing starts only when something was found.
    SearchRequest request;
    QLineEdit* edits[4] = {FText0, FText1, FText2, FText3};
    // The texts are passed on as Latin-1, one byte a character. A character outside that set can't
    // be carried over as it was typed.
    for (int i = 0; i < 4; ++i)
        request.texts[i] = edits[i]->text().toLatin1().toStdString();
    request.caseSensitive = CaseCheckBox->isChecked();
    request.wholeWords = WholeCheckBox->isChecked();
    request.titlesOnly = TitleOnlyButton->isChecked();
    request.imageCaptions = SearchImageCheckBox->isChecked();
    request.panoramaCaptions = SearchPanoramaCheckBox->isChecked();
    request.onlyLastFoundSet = FSetCheckBox->isEnabled() && FSetCheckBox->isChecked();
    const int found = RunSearch(request);
    // -1 means that no search was run, unlike 0, which is a search without a match. The report,
    // the count and the map are left as they were.
    if (found == -1) {
        Beep();
        return;
    }
    RedrawMiniMap();
    // The search may have left the set empty, in which case the box is also unticked, so that it
    // doesn't come back ticked when it is enabled later.
    FSetCheckBox->setEnabled(FoundSetNonEmpty());
    if (!FSetCheckBox->isEnabled()) FSetCheckBox->setChecked(false);
    FoundReport->setText(QString::asprintf("%d places found", found));
    lastSearchCount = found;
    if (found > 0) StartFlashing(false);
}

// Puts the controls back to the state CreateSearchSheet gives them, but doesn't empty the found
// set. That is why the last box is enabled by asking FoundSetNonEmpty and not simply switched off.
void TTwHomeWin::ClearButtonClick() {
    for (QLineEdit* e : {FText0, FText1, FText2, FText3})
        e->clear();
    CaseCheckBox->setChecked(false);
    WholeCheckBox->setChecked(false);
    AllTextButton->setChecked(true);
    SearchImageCheckBox->setChecked(true);
    SearchPanoramaCheckBox->setChecked(true);
    FSetCheckBox->setChecked(false);
    FSetCheckBox->setEnabled(FoundSetNonEmpty());
    FoundReport->setText(QString::asprintf("%d places found", 0));
    lastSearchCount = 0;
    RedrawMiniMap();
    FText0->setFocus();
}

// Together with its counterpart below, keeps at least one kind of caption ticked: clearing images
// while panoramas are already clear ticks panoramas.
void TTwHomeWin::SearchImageCheckBoxClick() {
    if (!SearchImageCheckBox->isChecked()) SearchPanoramaCheckBox->setChecked(true);
}

void TTwHomeWin::SearchPanoramaCheckBoxClick() {
    if (!SearchPanoramaCheckBox->isChecked()) SearchImageCheckBox->setChecked(true);
}

// The found set may have changed on another tab, so the box that depends on it is set again. The
// report restarts at 0, while the typed texts and the other choices stay.
void TTwHomeWin::SearchSheetShow() {
    FSetCheckBox->setEnabled(FoundSetNonEmpty());
    if (!FSetCheckBox->isEnabled()) FSetCheckBox->setChecked(false);
    FoundReport->setText(QString::asprintf("%d places found", 0));
    lastSearchCount = 0;
    UncheckMarkBox();
}

void TTwHomeWin::SearchSheetHide() {
    RedrawMiniMap();
}

// ---- Timeline ----

void TTwHomeWin::MoveStrip(int position) {
    // The area's own bar is hidden but still does the scrolling, and it limits the position to its
    // range.
    TimeScrollBox->horizontalScrollBar()->setValue(position);
}

// Brings the dates into line with the slider and returns whether the step changed or a refresh was
// forced. TimeScrollBarScroll uses the answer to skip the search while the slider moves within one
// step.
bool TTwHomeWin::UpdateDateTexts() {
    const int b = TimelineStep(TimeScrollBar->sliderPosition());
    if (b == timeStep && !timeForceRefresh) return false;
    timeStep = b;
    timeForceRefresh = false;
    const int now = ThePlaceTable().NowYear;
    const TimelineSpan span = TimelineSpanOfStep(b, now);
    DateFrom->setText(QString::fromStdString(DateFromText(span.from)));
    DateTo->setText(QString::fromStdString(DateToText(span.to, now)));
    return true;
}

// Moves the strip, then decides whether to search. The strip moves at once when the block timer is
// idle; while it runs, later moves are only noted and ScrollBlockTimerTimer makes up for them. A
// drag thus costs a limited number of redraws.
void TTwHomeWin::TimeScrollBarScroll(ScrollCode code, int position) {
    if (ScrollBlockTimer.isActive()) {
        stripUpdatePending = true;
    } else {
        MoveStrip(position);
        ScrollBlockTimer.start();
        stripUpdatePending = false;
    }
    // Recorded for drags too, since LayoutTimeSheet and TimeSheetShow restore the strip from it.
    timePosition = position;
    if (code == ScrollCode::Track) return;  // while dragging only the strip follows
    // Track calls never get this far, so on release the step is compared with the one before the
    // drag. A drag that ends in the same step starts no search unless a refresh was forced.
    if (!UpdateDateTexts()) return;
    // Each arrow step starts the wait again, so a quick run of steps leads to one search after the
    // last. For the other moves SearchTimerTimer is called directly, and as it stops the timer
    // first, no second search follows.
    SearchTimer.start();
    if (code != ScrollCode::LineStep) SearchTimerTimer();
}

// Uses the slider's position at this moment, so of several postponed moves just the latest is
// carried out. The timer is not started again here, so the next scroll moves the strip without
// delay.
void TTwHomeWin::ScrollBlockTimerTimer() {
    ScrollBlockTimer.stop();
    if (!stripUpdatePending) return;
    stripUpdatePending = false;
    MoveStrip(TimeScrollBar->sliderPosition());
}

// Runs the search for the chosen step, either when the wait is over or when called directly.
// Stopping the timer first cancels a wait that this call has made needless.
void TTwHomeWin::SearchTimerTimer() {
    SearchTimer.stop();
    if (Shell().Quitting || ThePlaceTable().PlaceCount == 0) return;
    // A negative timeStep means that no dates have been shown yet, so the step is worked out from
    // the slider.
    const int b = timeStep >= 0 ? timeStep : TimelineStep(TimeScrollBar->sliderPosition());
    const TimelineSpan span = TimelineSpanOfStep(b, ThePlaceTable().NowYear);
    const int found = RunTimeline(span.from, span.to);
    timelineGeneration = FoundSetId();
    RedrawMiniMap();
    if (found > 0) StartFlashing(false);
}

// Searches for the current step even if the slider hasn't moved, which puts the timeline's result
// back as the found set.
void TTwHomeWin::TimeScrollBarEnter() {
    SearchTimerTimer();
}

void TTwHomeWin::TimeSheetShow() {
    UncheckMarkBox();
    {
        // The slider is set silently, so that restoring it is not taken for a scroll; the strip is
        // moved by hand below instead.
        const QSignalBlocker block(TimeScrollBar);
        TimeScrollBar->setValue(timePosition);
    }
    MoveStrip(timePosition);
    UpdateDateTexts();
    // Set after UpdateDateTexts, which clears it. The first move after the tab appears then counts
    // as a change even within the same step, and so runs a search, as another tab may have
    // replaced the found set meanwhile.
    timeForceRefresh = true;
}

// ---- Tour ----

void TTwHomeWin::TourPanelClick(int tag) {
    ChooseTour(tag);
}

// The one way in which a tour is chosen, by mouse, key or return to the tab. Choosing the selected
// tour again is allowed and runs it anew. A number out of range or a disabled panel changes
// nothing.
void TTwHomeWin::ChooseTour(int t) {
    if (t < 0 || t >= kTourCount) return;
    ChoicePanel* panel = TP[static_cast<std::size_t>(t)];
    if (!panel->isEnabled()) return;
    if (selectedTour >= 0 && selectedTour != t)
        TP[static_cast<std::size_t>(selectedTour)]->SetSelected(false);
    panel->SetSelected(true);
    // Set before the focus moves, so that code run by the focus change already sees the new tour
    // and not the earlier one.
    selectedTour = t;
    TabToDummy->setFocus();
    // Scrolls the list when an arrow key has led to a panel out of view; the margin of 2 equals
    // the gap between panels.
    TourBox->ensureWidgetVisible(panel, 2, 2);
    const int found = RunTourTag(t);  // ordered along the coast for "Coast"
    // Remembers which found set came from this tour; the id read here belongs to the set that
    // RunTourTag has just left.
    tourGeneration = FoundSetId();
    RedrawMiniMap();
    if (found > 0) StartFlashing(false);
}

// Moves through the grid without wrapping: Left and Right stop at the ends of a row. If the
// neighbour is disabled, ChooseTour refuses it and the selection stays where it is.
void TTwHomeWin::TabToDummyKeyDown(int key) {
    const int s = selectedTour;
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (s >= 0) ChooseTour(s);
        return;
    }
    if (!arrow) return;
    // Without a selection, whichever arrow is pressed picks the first tour.
    if (s < 0) {
        ChooseTour(0);
        return;
    }
    if (key == Qt::Key_Left && s % 5 != 0) ChooseTour(s - 1);
    if (key == Qt::Key_Up && s > 4) ChooseTour(s - 5);
    if (key == Qt::Key_Right && s < kTourCount - 1 && s % 5 != 4) ChooseTour(s + 1);
    // With 34 tours, Down works up to tour 28, which leads to 33. From 29 there is nothing below,
    // so the key does nothing.
    if (key == Qt::Key_Down && s < kTourCount - 5) ChooseTour(s + 5);
}

void TTwHomeWin::TabToDummyEnter() {
    ChooseTour(selectedTour >= 0 ? selectedTour : 0);
}

void TTwHomeWin::TourSheetShow() {
    UncheckMarkBox();
    // The tour is run again and not just highlighted, because a search or the timeline may have
    // replaced the found set since.
    if (selectedTour >= 0) ChooseTour(selectedTour);
}

void TTwHomeWin::TourSheetHide() {
    RedrawMiniMap();
}

// ---- Slideshow ----

void TTwHomeWin::ShowPanelClick(int tag) {
    ChooseShow(tag);
}

// Selects a show and builds its list. The last panel is refused while the found set is empty,
// whatever way it was asked for, so the earlier selection stays. selectedShow must be set before
// BuildShow, which reads it.
void TTwHomeWin::ChooseShow(int t) {
    if (t < 0 || t > 3) return;
    if (t == kShowLastFoundSet && !FoundSetNonEmpty()) return;
    if (selectedShow >= 0 && selectedShow != t)
        ShowPanels[static_cast<std::size_t>(selectedShow)]->SetSelected(false);
    ShowPanels[static_cast<std::size_t>(t)]->SetSelected(true);
    selectedShow = t;
    TabToDummy2->setFocus();
    BuildShow();
}

void TTwHomeWin::BuildShow() {
    if (selectedShow < 0) return;
    // The last found set of the "Coast" tour is shown as the round-coast trip.
    const int type =
        selectedShow == kShowLastFoundSet && IsCoastTour() ? kShowRoundCoast : selectedShow;
    // -1 means that the list can't be made from the ticked kinds alone. Both boxes are then
    // ticked, to show the user what is really used, and the list is built once more with both.
    if (BuildShowList(type, ShowImages->isChecked(), ShowPanoramas->isChecked()) == -1) {
        ShowImages->setChecked(true);
        ShowPanoramas->setChecked(true);
        BuildShowList(type, true, true);
    }
    RedrawMiniMap();
    // true flashes the show list, where the other tabs pass false for the found set.
    StartFlashing(true);
}

// Keeps at least one kind ticked, then rebuilds the selected show with the new choice.
void TTwHomeWin::ShowOptionBoxClick(QCheckBox* clicked) {
    QCheckBox* other = clicked == ShowImages ? ShowPanoramas : ShowImages;
    if (!clicked->isChecked()) other->setChecked(true);
    // Saved before BuildShow, which may tick the boxes again. If the user clears Images and the
    // show can't do without them, chosen is false but the box ends up ticked, and the beep reports
    // it.
    const bool chosen = clicked->isChecked();
    if (selectedShow >= 0) BuildShow();
    if (clicked->isChecked() != chosen) Beep();  // the show needs the kind refused
}

void TTwHomeWin::ShowImagesClick() {
    ShowOptionBoxClick(ShowImages);
}

void TTwHomeWin::ShowPanoramasClick() {
    ShowOptionBoxClick(ShowPanoramas);
}

// The panels stand as 0 and 1 above 2 and 3, so Left and Right change the number by 1 and Up and
// Down by 2. Down from 1 asks for 3, which ChooseShow refuses when there is no found set.
void TTwHomeWin::TabToDummy2KeyDown(int key) {
    const int s = selectedShow;
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!arrow) return;
    if (s < 0) {
        ChooseShow(0);
        return;
    }
    if (key == Qt::Key_Left && (s == 1 || s == 3)) ChooseShow(s - 1);
    if (key == Qt::Key_Up && s > 1) ChooseShow(s - 2);
    if (key == Qt::Key_Right && (s == 0 || s == 2)) ChooseShow(s + 1);
    if (key == Qt::Key_Down && (s == 0 || s == 1)) ChooseShow(s + 2);
}

// A list that is already there is only flashed again, not rebuilt. With neither a list nor a
// selection the round-coast trip is chosen, unlike the arrow keys, which begin with the first
// panel.
void TTwHomeWin::TabToDummy2Enter() {
    if (ShowListNotEmpty()) {
        StartFlashing(true);
        return;
    }
    ChooseShow(selectedShow >= 0 ? selectedShow : kShowRoundCoast);
}

void TTwHomeWin::ShowSheetShow() {
    UncheckMarkBox();
    const PlaceTable& table = ThePlaceTable();
    // A show of the last found set goes stale when a search, period or tour makes a new set. The
    // list remembers the id of the set it was built for, so a different id means that it must be
    // built again.
    if (selectedShow == kShowLastFoundSet &&
        table.showList.builtForGeneration != table.FoundSetId()) {
        // The other shows don't depend on the found set, so they are rebuilt only if the list is
        // empty; otherwise the existing list is just flashed.
        BuildShow();
    } else if (!table.ShowListNotEmpty() && selectedShow >= 0) {
        BuildShow();
    } else {
        StartFlashing(true);
    }
    ShowPanels[kShowLastFoundSet]->setEnabled(table.PlaceCount > 0 && table.FoundSetNonEmpty());
}

void TTwHomeWin::ShowSheetHide() {
    RedrawMiniMap();
}

void TTwHomeWin::CSpinEdit1Change() {
    const int ms = CSpinEdit1->value() * 1000;
    // Zero seconds would leave no time at all, so it becomes 500 ms; 6 seconds give 6000. The same
    // value goes to the explore state, so the two stay equal.
    imageTime = ms > 0 ? ms : 500;
    TheExploreState().showInterval = imageTime;
    TheSlideshowState().titleTicks = -1;  // the slideshow measures its titles anew
}

// Turns seconds per turn into a speed, so a longer time gives a smaller number: 45 seconds give
// 38000 / 45 = 844, and 12 give 3166. Beyond 120 the result stays at 316, which is also what 38000
// / 120 gives, so there is no jump at the limit.
int TTwHomeWin::PanoramaSpinSpeed() const {
    const int seconds = std::max(12, PanoSpeedSpinEdit->value());
    return seconds > 120 ? 316 : 38000 / seconds;
}

void TTwHomeWin::PanoSpeedSpinEditChange() {
    // The callback is optional; without a receiver the change has no effect here, and
    // PanoramaSpinSpeed still works out the current value when asked.
    if (panoramaSpinSpeedChanged) panoramaSpinSpeedChanged(PanoramaSpinSpeed());
}

// ---- music ----

std::string TTwHomeWin::UserMusicPath() const {
    return Shell().UserMusicPath();
}

void TTwHomeWin::SpeedButton1MouseDown() {
    MusicPopupMenu->popup(SpeedButton1->mapToGlobal(QPoint(0, SpeedButton1->height())));
}

// The file can come or go between two openings, so it is looked for each time. The choice falls
// back to the standard music before the entry is disabled; otherwise a missing file would stay
// chosen.
void TTwHomeWin::MusicPopupMenuPopup() {
    const bool exists = FileReadable(UserMusicPath());
    if (!exists) StandardMusic->setChecked(true);
    MusicIHaveLoaded->setEnabled(exists);
}

void TTwHomeWin::StandardMusicClick() {
    StandardMusic->setChecked(true);
}

void TTwHomeWin::MusicIHaveLoadedClick() {
    MusicIHaveLoaded->setChecked(true);
}

// Lets the user pick a file and copies it to the one place that UserMusicPath names. A cancelled
// choice, or one that is not a file, ends here without a message or a change.
void TTwHomeWin::LoadNewMusicFileClick() {
    QString folder;
    if (!lastMusicFile.empty()) {
        // Keeps the text up to and including the last slash: "/home/music/tune.mid" gives
        // "/home/music/". Without a slash, rfind returns npos, npos + 1 wraps to 0, and the folder
        // is empty.
        folder = QString::fromStdString(lastMusicFile.substr(0, lastMusicFile.rfind('/') + 1));
    } else {
        // The "drive" of the data folder: on this system, the root it hangs from.
        const std::string& data = Shell().DataFolder;
        // Works from the first slash instead, so an absolute path such as "/opt/data" gives "/".
        folder = QString::fromStdString(data.substr(0, data.find('/') + 1));
    }
    const QString chosen = chooseMusicFile ? chooseMusicFile(folder) : QString();
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile()) return;
    // Stored before the copy is tried, so the next dialog opens in this folder even if the copy
    // fails.
    lastMusicFile = chosen.toStdString();
    // The copy replaces the earlier music as a whole or not at all.
    const std::string destination = UserMusicPath();
    std::string bytes;
    // The user's own folder may not be there yet; the data folder always is.
    QDir().mkpath(QFileInfo(QString::fromStdString(destination)).absolutePath());
    // The whole file is in memory before anything is written, and a failed read skips the write,
    // so the earlier music is left as it was.
    if (ReadWholeFile(lastMusicFile, bytes) == FileRead::Ok &&
        WriteFileAtomically(destination, bytes)) {
        // The entry may still be disabled from when the menu was opened, before the copy existed,
        // so it is enabled here along with being chosen.
        MusicIHaveLoaded->setEnabled(true);
        MusicIHaveLoaded->setChecked(true);
        return;
    }
    ShowMessageBox("Error: failed to copy music file to destination " + destination +
                       " - check this directory is not write-protected, then try again.\n",
                   texts::kErrorCaption, MsgButtons::Ok, MsgIcon::Error);
}

}  // namespace tourview
