// The control screen as a whole: creation and the application-wide initialisation, the
// layout, the mini map with its marks and flashing, the Go To tab, the keys and the menu.
// The other four tabs are in TwHomeTabs.cpp.
#include "TwHome.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "Datatables.h"
#include "ExploreLinks.h"
#include "FormPictures.h"
#include "KeyStream.h"
#include "MapTiles.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "SlideshowState.h"
#include "State.h"
#include "Texts.h"
#include "TimelineSteps.h"

namespace tourview {

namespace {

// The colours here are integers with red in the lowest byte, read by ColourOfBgr: 4204544 is
// 0x402800, which gives red 0, green 40 and blue 64.
constexpr int kScreenColour = 4204544;  // the dark blue
constexpr int kMarkColour = 0x80FFFF;   // light yellow
constexpr int kFlashGreen = 0x008000;
// 9252 is 0x2424, so subtracting it takes 36 off both red and green. A panel colour needs at least
// 36 in each of those bytes, or the subtraction borrows from the next byte and changes the hue.
constexpr int kSelectedShade = 9252;
// Where the explore button starts when nothing was explored yet: the middle of the map.
constexpr int kMiddleX = 1476;
constexpr int kMiddleY = 2510;

}  // namespace

// Qt takes red, green, blue, while these integers hold red lowest: 0x80FFFF becomes red 255, green
// 255, blue 128.
QColor ColourOfBgr(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// ---- the mini map control ----

void MiniMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The canvas is null until LayoutControlScreen creates it; an early paint shows the plain
    // screen colour instead.
    if (canvas.isNull()) {
        painter.fillRect(rect(), ColourOfBgr(kScreenColour));
        return;
    }
    painter.drawImage(0, 0, canvas);
}

void MiniMapView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    // Sent on the press, ahead of clicked(), so that the click handler finds the position already
    // stored. A click therefore counts where the button went down, not where it came up.
    emit mouseDown(e->position().toPoint());
}

// A click is a press and a release on the map: the release of a click that ended the
// intro over it is not one.
void MiniMapView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // Dragging off the map before letting go cancels the click; pressed_ has been cleared by then
    // in either case.
    if (rect().contains(e->position().toPoint())) emit clicked();
}

// ---- panels of the Tour and Slideshow tabs ----

ChoicePanel::ChoicePanel(int t, int bgr, QWidget* parent) : QFrame(parent), tag(t), colour(bgr) {
    setProperty("Tag", t);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(4);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    Picture = new QLabel(this);
    Picture->setProperty("Tag", t);
    Picture->setAlignment(Qt::AlignCenter);
    Caption = new QLabel(this);
    Caption->setProperty("Tag", t);
    Caption->setAlignment(Qt::AlignCenter);
    Caption->setWordWrap(true);
    // The labels cover most of the panel and would receive the mouse presses themselves. With one
    // filter on the panel and both labels, a press on the picture or the caption chooses the panel
    // too.
    for (QObject* o : {static_cast<QObject*>(this), static_cast<QObject*>(Picture),
                       static_cast<QObject*>(Caption)})
        o->installEventFilter(this);
    SetSelected(false);
}

// Works from the stored base colour each time and not from the current palette, so repeated calls
// do not darken the panel further.
void ChoicePanel::SetSelected(bool selected) {
    selected_ = selected;
    setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColourOfBgr(selected ? colour - kSelectedShade : colour));
    setPalette(pal);
}

void ChoicePanel::SetPicture(const QImage& image) {
    image_ = image;
    ShowPicture();
}

void ChoicePanel::ShowPicture() {
    // A picture may arrive before the panel has been laid out. It is then only kept in image_, and
    // LayoutParts calls this again once the label has a size. Scaling starts from the stored image
    // each time, so resizing does not lose quality step by step.
    if (image_.isNull() || Picture->width() <= 0 || Picture->height() <= 0) return;
    const QImage scaled =
        image_.scaled(Picture->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    Picture->setPixmap(QPixmap::fromImage(scaled.copy((scaled.width() - Picture->width()) / 2,
                                                      (scaled.height() - Picture->height()) / 2,
                                                      Picture->width(), Picture->height())));
}

bool ChoicePanel::eventFilter(QObject* watched, QEvent* e) {
    // Any of the three watched widgets can be the source, but the signal carries the panel's own
    // tag. Returning true consumes the press; other buttons and a disabled panel fall through to
    // the normal handling.
    if (e->type() == QEvent::MouseButtonPress && isEnabled()) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            emit chosen(tag);
            return true;
        }
    }
    return QFrame::eventFilter(watched, e);
}

void ChoicePanel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        // A panel that cannot be chosen shows its caption grey and lets its picture go.
        QPalette pal = Caption->palette();
        pal.setColor(QPalette::WindowText, isEnabled() ? Qt::black : ColourOfBgr(12632256));
        pal.setColor(QPalette::Disabled, QPalette::WindowText,
                     isEnabled() ? Qt::black : ColourOfBgr(12632256));
        Caption->setPalette(pal);
        Picture->setVisible(isEnabled());
    }
    // The caption's height is measured with the font, so a new font moves the border between
    // picture and caption.
    if (e->type() == QEvent::FontChange) LayoutParts();
    QFrame::changeEvent(e);
}

void ChoicePanel::resizeEvent(QResizeEvent* e) {
    LayoutParts();
    QFrame::resizeEvent(e);
}

void ChoicePanel::LayoutParts() {
    // The margin clears the frame and leaves 2 pixels more: a line width of 4 gives 6.
    const int m = lineWidth() + 2;
    // One or two lines, as the name needs at this width.
    const int captionH = fontMetrics()
                             .boundingRect(QRect(0, 0, width() - 2 * m, 1000),
                                           Qt::AlignCenter | Qt::TextWordWrap, Caption->text())
                             .height() +
                         2;
    // The picture gets what the caption leaves. A panel 162 wide and 130 high with margin 6 and a
    // caption height of 20 gives a picture of 150 by 98. A panel too low for its caption gives
    // height 0, which ShowPicture skips.
    Picture->setGeometry(m, m, width() - 2 * m, std::max(0, height() - 2 * m - captionH));
    Caption->setGeometry(m, height() - m - captionH, width() - 2 * m, captionH);
    ShowPicture();
}

// ---- creation ----

TTwHomeWin::TTwHomeWin(Stage* stage) : Form<QWidget>(nullptr) {
    setObjectName("TwHomeWin");
    setWindowTitle("Tarnwick Britain Home/Control Screen");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColourOfBgr(kScreenColour));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    PlaceOnStage(stage);
    setFocusPolicy(Qt::StrongFocus);

    // The flash timer repeats until stopped; the other two are single-shot and fire once for each
    // start.
    MMFlashTimer.setInterval(700);
    connect(&MMFlashTimer, &QTimer::timeout, this, [this] { MMFlashTimerTimer(); });
    ScrollBlockTimer.setInterval(50);
    ScrollBlockTimer.setSingleShot(true);
    connect(&ScrollBlockTimer, &QTimer::timeout, this, [this] { ScrollBlockTimerTimer(); });
    SearchTimer.setInterval(1000);
    SearchTimer.setSingleShot(true);
    connect(&SearchTimer, &QTimer::timeout, this, [this] { SearchTimerTimer(); });
    chooseMusicFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(this,
                                            "Load MIDI file of new music for Tarnwick slideshows",
                                            folder, "MIDI music file (*.MID *.mid)");
    };

    // The controls come first because both later steps use them: FocusChanged looks inside
    // GoToCombo, and FormCreate lays everything out and fills the list.
    CreateControls();
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
    FormCreate();
}

TTwHomeWin::~TTwHomeWin() {
    // The controls go after this destructor, and their focus with them: nothing of this
    // screen may hear of it.
    disconnect(focusWatch_);
    // The reset joins the worker thread, so it can wait for the picture being read. The delivery
    // callback writes to this screen's labels, which still exist at this point.
    pictures_.reset();  // no picture arrives for a screen that is gone
}

void TTwHomeWin::CreateControls() {
    MiniMap = new MiniMapView(this);
    MiniMap->setObjectName("MiniMap");
    MiniMap->setCursor(Qt::PointingHandCursor);
    connect(MiniMap, &MiniMapView::mouseDown, this, [this](QPoint p) { MiniMapMouseDown(p); });
    connect(MiniMap, &MiniMapView::clicked, this, [this] { MiniMapClick(); });

    ProdTitle = new QLabel(this);
    ProdTitle->setObjectName("ProdTitle");
    ProdTitle->setAlignment(Qt::AlignCenter);
    CloseBtn = new QPushButton("Exit", this);
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setToolTip("Exit Rondavue Demo");
    // Without this a click would take the focus away from the control in use, and with it the
    // keys.
    CloseBtn->setFocusPolicy(Qt::NoFocus);
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
    IconImage = new QToolButton(this);
    IconImage->setObjectName("IconImage");
    IconImage->setText("Explore");
    IconImage->setToolTip("Go to explore screen (Home key)");
    IconImage->setFocusPolicy(Qt::NoFocus);
    connect(IconImage, &QToolButton::clicked, this, [this] { IconImageClick(); });
    LeftBBar = new QFrame(this);
    LeftBBar->setObjectName("LeftBBar");
    RightBBar = new QFrame(this);
    RightBBar->setObjectName("RightBBar");

    HomeTabs = new QTabWidget(this);
    HomeTabs->setObjectName("HomeTabs");
    CreateGoToSheet();
    CreateSearchSheet();
    CreateTimeSheet();
    CreateTourSheet();
    CreateShowSheet();
    HomeTabs->addTab(GoToSheet, "Go To");
    HomeTabs->addTab(SearchSheet, "Search");
    HomeTabs->addTab(TimeSheet, "Timeline");
    HomeTabs->addTab(TourSheet, "Tour");
    HomeTabs->addTab(ShowSheet, "Slideshow");
    // Connected after the pages are in, because adding the first page already changes the current
    // index. FormCreate calls HomeTabsChange itself once the data is loaded.
    connect(HomeTabs, &QTabWidget::currentChanged, this, [this](int i) { HomeTabsChange(i); });

    HomeMenu = new QMenu(this);
    HomeMenu->setObjectName("HomeMenu");
    About = HomeMenu->addAction("&About...", this, [this] { AboutClick(); });
    HomeHelp = HomeMenu->addAction("&Help...", this, [this] { HomeHelpClick(); });
    HomeHelp->setShortcut(Qt::Key_F1);
    HomePrintSetup =
        HomeMenu->addAction("Printer Set&up...", this, [this] { HomePrintSetupClick(); });

    // This has to stay last: it puts the filter on the children that exist now, and a control
    // created later would not pass its keys through this screen. The sheets are included because
    // addTab has made them descendants by this point.
    InstallKeyPreview(this);
}

// The form sees every key before its controls.
void TTwHomeWin::InstallKeyPreview(QWidget* widget) {
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TTwHomeWin::CreateGoToSheet() {
    // Created without a parent; addTab in CreateControls hands it to the tab widget, which then
    // owns it.
    GoToSheet = new QWidget;
    GoToSheet->setObjectName("GoToSheet");
    MarkCheckBox = new QCheckBox("Mark all places on map", GoToSheet);
    MarkCheckBox->setObjectName("MarkCheckBox");
    connect(MarkCheckBox, &QCheckBox::clicked, this, [this] { MarkCheckBoxClick(); });
    ClickMapLabel = new QLabel("Click map to explore...", GoToSheet);
    EnterNameLabel = new QLabel("Or enter a place name and Go", GoToSheet);
    GoToCombo = new QWidget(GoToSheet);
    GoToCombo->setObjectName("GoToCombo");
    GoToCombo->setToolTip("Choose place");
    GoToEdit = new QLineEdit(GoToCombo);
    GoToEdit->setObjectName("GoToEdit");
    GoToEdit->setToolTip("Choose place");
    GoToList = new QListWidget(GoToCombo);
    GoToList->setObjectName("GoToList");
    GoToList->setToolTip("Choose place");
    connect(GoToEdit, &QLineEdit::textChanged, this, [this] { GoToComboChange(); });
    // The edit line shows the list's choice, by click or by keys; the list follows the edit
    // with its signals blocked.
    connect(GoToList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { GoToEdit->setText(item->text()); });
    // The item is null when the list loses its current item. This signal stays silent when the
    // item that is already current is clicked again, a case that the itemClicked connection
    // handles.
    connect(GoToList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr) GoToEdit->setText(item->text());
    });
    connect(GoToList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        GoToEdit->setText(item->text());
        GoButtonClick();
    });
    GoButton = new QPushButton("Go", GoToSheet);
    GoButton->setObjectName("GoButton");
    connect(GoButton, &QPushButton::clicked, this, [this] { GoButtonClick(); });
}

// Runs the start-up in a fixed order and gives up at the first step that fails: checks, layout,
// stored options, hooks, place table, map pictures, names, first drawing, panel pictures. Each
// early return leaves the later parts unfilled, so the other methods test for an empty place table
// or a null picture.
void TTwHomeWin::FormCreate() {
    AppShell& shell = Shell();
    if (!shell.NotYetInitialised || shell.Quitting) return;
    shell.RunStartupChecks();
    if (shell.Quitting) return;
    // Must come before LoadMiniMap and RedrawMiniMap: it sets miniMapWidth, to which the map
    // picture is scaled, and creates the canvas on which it is drawn.
    LayoutControlScreen();
    // The stored options: "Captions" first, then the stored radio choice over it.
    const SettingsStore& settings = shell.Settings;
    // The stored bit means music off, so it is inverted here and inverted back in CurrentOptions.
    MusicOn->setChecked(!settings.ReadStateBit(kMusicOff));
    RadioButton3->setChecked(true);
    if (settings.ReadStateBit(kScrollingTitles)) RadioButton2->setChecked(true);
    if (settings.ReadStateBit(kProductText)) RadioButton1->setChecked(true);
    (settings.ReadStateBit(kUserMusicChosen) ? MusicIHaveLoaded : StandardMusic)->setChecked(true);
    shell.Hooks.controlOptions = [this] { return CurrentOptions(); };
    shell.Hooks.releasePlaceTable = [] { ReleasePlaceTable(); };
    if (!LoadPlaceTable()) return;  // the loader has shown its message and shut down
    PlaceTable& table = ThePlaceTable();
    // With one place or none, the map pictures, the name list and the panel pictures are all
    // skipped, and the map keeps its plain colour.
    if (table.PlaceCount > 1) {
        if (!LoadMiniMap()) return;
        if (!VerifyMapTiles()) return;
        std::vector<std::string> names;
        FillPlaceNameList(names);
        for (const std::string& name : names)
            GoToList->addItem(QString::fromStdString(name));
    }
    RedrawMiniMap();
    // The tab signal was not connected when the first page became current, so the sheet logic is
    // run once by hand for the tab in front.
    HomeTabsChange(HomeTabs->currentIndex());
    if (table.PlaceCount > 1) StartPanelPictures();
}

// The panels' pictures: views of the guide that carry each tour's topic or fall in each
// period, read in the background.
void TTwHomeWin::StartPanelPictures() {
    const PlaceTable& table = ThePlaceTable();
    std::vector<FormPictureRequest> requests;
    // The slot number tells the delivery callback which widget the picture is for: tours from 0,
    // periods from 100, slideshow panels from 200. A negative view means that nothing matched; no
    // request is made and the panel keeps its look.
    auto request = [&](int slot, int view, QSize size) {
        if (view < 0) return;
        const std::string relative = PicturePath(table, view);
        requests.push_back(
            {slot, DataFilePath(relative), std::string(FileNameOfPath(relative)), size});
    };
    // Collects the still views that satisfy the condition, in table order, and takes the middle
    // one: of five matches the third, of four also the third, of one that one. The choice is the
    // same on every run with the same table. Without a match it returns -1.
    auto middleStill = [&](auto&& wanted) {
        std::vector<int> matches;
        for (int v = 0; v < table.ViewCount; ++v)
            if (!table.View(v).IsPanorama() && wanted(table.View(v))) matches.push_back(v);
        return matches.empty() ? -1 : matches[matches.size() / 2];
    };
    for (int t = 0; t < kTourCount; ++t) {
        const TourMasks m = TourMasksForTag(t);
        request(t, middleStill([&](const ViewRecord& v) {
                    return (v.topics1 & m.mask1) != 0 || (v.Topics2Word() & m.mask2) != 0;
                }),
                QSize(150, 110));
    }
    for (int k = 0; k < kPeriodCount; ++k) {
        // The range includes its start and excludes its end, so each year falls in one period: a
        // view of 1066 belongs to the period 1066 to 1154 and not to the one before it. The last
        // period ends one past the present-day year so that this year still counts.
        const int from = kPeriodStart[static_cast<std::size_t>(k)];
        const int to = k + 1 < kPeriodCount ? kPeriodStart[static_cast<std::size_t>(k + 1)]
                                            : kPresentDayYear + 1;
        request(100 + k,
                middleStill([&](const ViewRecord& v) { return v.year >= from && v.year < to; }),
                QSize(200, 200));
    }
    // One entry for each slideshow panel, in panel order. The values are tour tags whose topic
    // masks select the views; the negative entry has no topic and takes the middle one of all
    // stills.
    const int showTopics[4] = {1, kCoastTourTag, -1, 8};
    for (int s = 0; s < 4; ++s) {
        if (showTopics[s] < 0) {
            request(200 + s, middleStill([](const ViewRecord&) { return true; }), QSize(170, 110));
            continue;
        }
        const TourMasks m = TourMasksForTag(showTopics[s]);
        request(200 + s, middleStill([&](const ViewRecord& v) {
                    return (v.topics1 & m.mask1) != 0 || (v.Topics2Word() & m.mask2) != 0;
                }),
                QSize(170, 110));
    }
    // Undoes the slot numbering used by the requests above, so the two must change together. Tour
    // slots are tested first, which works as long as there are no more than 100 tours. The period
    // pictures are set as they come, while the choice panels keep the image and rescale it to fit.
    pictures_ = std::make_unique<FormPictures>([this](int slot, const QImage& image) {
        if (slot < kTourCount) {
            TP[static_cast<std::size_t>(slot)]->SetPicture(image);
        } else if (slot >= 100 && slot < 100 + kPeriodCount) {
            TimeImage[static_cast<std::size_t>(slot - 100)]->setPixmap(QPixmap::fromImage(image));
        } else if (slot >= 200 && slot < 204) {
            ShowPanels[static_cast<std::size_t>(slot - 200)]->SetPicture(image);
        }
    });
    pictures_->Start(std::move(requests));
}

// Reads the options from the controls at the moment of the call. Captions has no field of its own:
// it is the state in which both scrollingTitles and productText are false.
ControlOptions TTwHomeWin::CurrentOptions() const {
    ControlOptions o;
    o.musicOff = !MusicOn->isChecked();
    o.scrollingTitles = RadioButton2->isChecked();
    o.productText = RadioButton1->isChecked();
    o.userMusic = MusicIHaveLoaded->isChecked();
    return o;
}

// ---- layout ----

// The bold, larger font of the "click map" prompts under each tab.
QFont TTwHomeWin::PromptFont() const {
    QFont big = font();
    big.setBold(true);
    // Relies on a font set in pixels, since Qt reports -1 for one set in points.
    // LayoutControlScreen sets the pixel size before it lays out the sheets; a base of 12 gives 16
    // here.
    big.setPixelSize(font().pixelSize() * 4 / 3);
    return big;
}

// Places everything from the screen size, with proportions taken from an 800 by 600 design. The
// products are formed before the divisions, because dividing first in integers would lose most of
// the precision. The font is set early, since the sheets measure their rows with it.
void TTwHomeWin::LayoutControlScreen() {
    const Environment& env = Shell().env;
    const int W = env.screenWidth;
    const int H = env.screenHeight;
    setGeometry(0, 0, W, H);

    QFont base = font();
    base.setFamily("Arial");
    // One pixel more for each full 100 lines above 600: 12 at 600, 13 at 768 and 16 at 1080.
    base.setPixelSize(12 + (H - 600) / 100);
    setFont(base);

    // On a wide screen the map's width follows the height, so that the map is not stretched, and
    // it is centred in the column it would otherwise fill. At 1920 by 1080 the map is 691 wide,
    // the column starts at 854 and is 921 wide, and half of the 230 left over puts the map at 969.
    miniMapWidth = env.wideScreen ? H * 384 / 600 : W * 384 / 800;
    miniMapLeft = W * 356 / 800 + (env.wideScreen ? (W * 384 / 800 - H * 384 / 600) / 2 : 0);
    MiniMap->setGeometry(miniMapLeft, 0, miniMapWidth, H);
    // The canvas has the size of the control, so a mouse position is also a canvas pixel. A new
    // QImage holds undefined pixels, hence the fill.
    MiniMap->canvas = QImage(miniMapWidth, H, QImage::Format_RGB32);
    MiniMap->canvas.fill(ColourOfBgr(kScreenColour));

    // The title grows by one pixel for every 40 lines above 600 and stops at 53: 43 at 600, and at
    // 1080 the sum of 55 is cut to 53.
    const int titleH = std::min(53, 43 + (H - 600) / 40);
    ProdTitle->setGeometry(0, 0, miniMapLeft, titleH);
    {
        // The product title: our own lettering on the screen's colour.
        QPixmap title(miniMapLeft, titleH);
        title.fill(ColourOfBgr(kScreenColour));
        QPainter p(&title);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f("Bookman Old Style");
        f.setPixelSize(titleH * 11 / 20);
        f.setBold(true);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(QColor(255, 214, 96));
        p.drawText(title.rect().adjusted(0, 0, 0, -titleH / 6), Qt::AlignCenter,
                   "Tarnwick Britain");
        p.setPen(QPen(QColor(255, 214, 96), 2));
        const int y = titleH - titleH / 6;
        p.drawLine(miniMapLeft / 8, y, miniMapLeft * 7 / 8, y);
        ProdTitle->setPixmap(title);
    }
    const int right = miniMapLeft + miniMapWidth;
    CloseBtn->setGeometry(right, 0, W - right, titleH);

    const int tabW = W * 66 / 800;
    const int tabsLeft = W * 12 / 800;
    // Five equal tabs and 5 pixels over: at a width of 800 each tab gets 66, which makes 335.
    const int pcW = 5 * tabW + 5;
    const int pcH = H * 480 / 600;
    HomeTabs->setGeometry(tabsLeft, H * 60 / 600, pcW, pcH);
    HomeTabs->setStyleSheet(
        QString("QTabBar::tab { width: %1px; height: %2px; padding: 0px; }").arg(tabW - 4).arg(22));
    const int iconTop = H - std::min(tabsLeft, 12) - 36;
    IconImage->setGeometry(tabsLeft, iconTop, 68, 36);
    {
        // The explore button's icon: a small framed landscape.
        QPixmap icon(64, 30);
        icon.fill(QColor(120, 170, 220));
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 130, 60));
        p.drawPolygon(QPolygon({QPoint(0, 30), QPoint(0, 18), QPoint(16, 10), QPoint(30, 18),
                                QPoint(46, 8), QPoint(64, 20), QPoint(64, 30)}));
        p.setBrush(QColor(255, 220, 90));
        p.drawEllipse(QPoint(50, 7), 4, 4);
        p.setPen(QColor(255, 255, 255));
        QFont f("Arial");
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 16, 64, 14), Qt::AlignCenter, "Explore");
        IconImage->setIcon(icon);
        IconImage->setIconSize(icon.size());
        IconImage->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    const int barLeft = tabsLeft * 5 / 3 + 68;
    // The bar fills the gap between the explore button and the map; the lower limit of 0 prevents
    // a negative width when there is no gap.
    LeftBBar->setGeometry(barLeft, H - 35, std::max(0, miniMapLeft - barLeft), 24);
    RightBBar->setGeometry(right, H - 35, W - right, 24);
    for (QFrame* bar : {LeftBBar, RightBBar}) {
        bar->setAutoFillBackground(true);
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, QColor(24, 86, 120));
        bar->setPalette(pal);
        bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    }

    const int pageW = pcW - 8;
    const int pageH = pcH - 30;
    LayoutGoToSheet(pageW, pageH);
    LayoutSearchSheet(pageW, pageH);
    LayoutTimeSheet(pageW, pageH);
    LayoutTourSheet(pageW, pageH);
    LayoutShowSheet(pageW, pageH);
}

void TTwHomeWin::LayoutGoToSheet(int pw, int ph) {
    const Environment& env = Shell().env;
    const int H = env.screenHeight;
    const int g7 = H * 7 / 600, g14 = H * 14 / 600;
    const int mx = env.ScaleX(10);
    const int rowH = fontMetrics().height() + 10;
    // y runs down the sheet, each row starting where the last one ended plus a gap, so changing
    // one row moves those below it.
    int y = g14;
    MarkCheckBox->setGeometry(mx, y, pw - 2 * mx, rowH);
    y += rowH + g14;
    ClickMapLabel->setFont(PromptFont());
    ClickMapLabel->setGeometry(mx, y, pw - 2 * mx, rowH);
    y += rowH + g14;
    EnterNameLabel->setGeometry(mx, y, pw - 2 * mx, rowH);
    y += rowH + g7;
    const int goW = env.ScaleX(50);
    // The three margins are the left edge, the gap before the Go button and the right edge.
    const int comboW = pw - 3 * mx - goW;
    GoToCombo->setGeometry(mx, y, comboW, ph - y - g14);
    GoToEdit->setGeometry(0, 0, comboW, rowH);
    GoToList->setGeometry(0, rowH + 2, comboW, GoToCombo->height() - rowH - 2);
    GoButton->setGeometry(pw - mx - goW, y, goW, rowH);
}

// ---- the mini map ----

bool TTwHomeWin::LoadMiniMap() {
    const Environment& env = Shell().env;
    // A screen exactly 600 lines high has a map picture of its own. The file and its key tag go
    // together, so both are chosen by this one flag.
    const bool exact600 = env.screenHeight == 600;
    const std::string path = DataPath(exact600 ? "mimimi.bmp" : "mimi.bmp");
    IndexedPicture picture;
    if (!LoadMapPicture(path, exact600 ? keystream::kMiniMapTag600 : keystream::kMiniMapTagLarge,
                        picture)) {
        Shell().FatalError(texts::kCannotReadData);
        return false;
    }
    const PixelImage pixels = ToPixelImage(picture);
    // A deep copy: the pixels go when this function returns.
    const QImage image = QImage(reinterpret_cast<const uchar*>(pixels.pixels.data()), pixels.width,
                                pixels.height, pixels.width * 4, QImage::Format_RGB32)
                             .copy();
    // Stretched to exactly the control's size without keeping the proportions, because
    // PixelOfPlace scales x and y separately and expects the map to fill the control.
    miniMapBitmap_ =
        image
            .scaled(miniMapWidth, env.screenHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    return true;
}

// Converts map units to canvas pixels; MiniMapClick does the reverse. With a map 384 wide and 600
// high, the place at 1476, 2510 lands on pixel 184, 308, because 1476 * 384 / 3072 is 184.5 and
// 2470 * 600 / 4800 is 308.75, both cut down.
QPoint TTwHomeWin::PixelOfPlace(int place) const {
    const PlaceRecord& r = ThePlaceTable().Place(place);
    const int H = Shell().env.screenHeight;
    return {r.x * miniMapWidth / 3072, (r.y - 40) * H / 4800};
}

// Removes the marks by painting the map over the whole canvas, since marks are drawn straight into
// it. The timers stop first, or the next flash would put its dots back. Code that wants marks
// calls this and draws afterwards.
void TTwHomeWin::RedrawMiniMap() {
    MMFlashTimer.stop();
    SearchTimer.stop();
    if (!miniMapBitmap_.isNull()) {
        QPainter painter(&MiniMap->canvas);
        painter.drawImage(0, 0, miniMapBitmap_);
    }
    MiniMap->update();
}

// Uses the pen and brush the caller has set; callers set no pen, so that the dot keeps its stated
// diameter.
void TTwHomeWin::DrawDot(QPainter& painter, int place, int diameter) {
    const QPoint c = PixelOfPlace(place);
    const QRect dot(c.x() - diameter / 2, c.y() - diameter / 2, diameter, diameter);
    // A dot of a few pixels is a square; a drawn circle that small may miss its centre.
    if (diameter <= 3) {
        painter.fillRect(dot, painter.brush());
    } else {
        painter.drawEllipse(dot);
    }
}

void TTwHomeWin::StartFlashing(bool showList) {
    const PlaceTable& table = ThePlaceTable();
    flashShowList = showList;
    const bool empty =
        table.PlaceCount == 0 || (showList ? !table.ShowListNotEmpty() : !table.FoundSetNonEmpty());
    if (empty) return;
    flashOn = true;
    // flashOn was just set, so the first round is drawn in light yellow.
    MMFlashTimerTimer();  // the first dots at once
    MMFlashTimer.start();
}

void TTwHomeWin::MMFlashTimerTimer() {
    if (Shell().Quitting) return;
    const PlaceTable& table = ThePlaceTable();
    if (table.PlaceCount == 0) return;
    // The dots grow with the screen: 2 pixels at 600 lines, 3 at 1080 and 4 at 1200.
    const int d = Shell().env.screenHeight * 2 / 600;
    QPainter painter(&MiniMap->canvas);
    // Each round draws the same dots over the last ones in the other colour, so the map beneath
    // need not be restored between rounds.
    const QColor colour = ColourOfBgr(flashOn ? kMarkColour : kFlashGreen);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    if (flashShowList) {
        const ShowList& list = table.showList;
        if (!table.ShowListNotEmpty()) return;
        // From the head up to and including the tail (the coast show is a ring).
        int p = list.head;
        // The count limits the walk to as many steps as there are places, so a ring whose tail is
        // not met still ends.
        for (int guard = 0; p >= 0 && guard < table.PlaceCount; ++guard) {
            DrawDot(painter, p, d);
            if (p == list.tail) break;
            p = list.links[static_cast<std::size_t>(p)].next;
        }
    } else {
        if (!table.FoundSetNonEmpty()) return;
        // The found set is a chain through place numbers that ends at a negative link.
        for (int p = table.foundSet.headNS; p >= 0;
             p = table.foundSet.links[static_cast<std::size_t>(p)].nextNS)
            DrawDot(painter, p, d);
    }
    flashOn = !flashOn;
    MiniMap->update();
}

void TTwHomeWin::MarkCheckBoxClick() {
    // Clears whatever marks are there and stops any flashing, so unchecking the box needs no more
    // than this.
    RedrawMiniMap();
    if (!MarkCheckBox->isChecked()) return;
    const PlaceTable& table = ThePlaceTable();
    const int d = Shell().env.screenHeight * 2 / 600;
    QPainter painter(&MiniMap->canvas);
    const QColor colour = ColourOfBgr(kMarkColour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int p = 0; p < table.PlaceCount; ++p)
        DrawDot(painter, p, d);
    MiniMap->update();
}

void TTwHomeWin::UncheckMarkBox() {
    if (!MarkCheckBox->isChecked()) return;
    MarkCheckBox->setChecked(false);
    // setChecked does not send the clicked signal, so the handler has to be called here to take
    // the marks off the map.
    MarkCheckBoxClick();
}

void TTwHomeWin::MiniMapMouseDown(QPoint pixel) {
    mouseDownPixel = pixel;
}

void TTwHomeWin::MiniMapClick() {
    const PlaceTable& table = ThePlaceTable();
    if (table.PlaceCount <= 0 || miniMapWidth <= 0) return;
    ExploreState& state = TheExploreState();
    const int tab = HomeTabs->currentIndex();
    const bool setOk = table.FoundSetNonEmpty();
    // A click is limited to the found set only if the set belongs to the tab in front. Timeline
    // and Tour each compare the set's id with the one they remember, so a set made by the other
    // tab does not count and the click goes to the nearest of all places.
    const bool within = (tab == kSearchTab && lastSearchCount > 0) ||
                        (tab == kTimeTab && setOk && table.FoundSetId() == timelineGeneration) ||
                        (tab == kTourTab && setOk && table.FoundSetId() == tourGeneration);
    state.withinSet = within;
    if (state.currentPlace == -1) state.arrivalMode = ArrivalMode::Fresh;

    const int H = Shell().env.screenHeight;
    // The reverse of PixelOfPlace, with the same constants and the same offset of 40. The result
    // is coarse: on a map 384 wide one pixel stands for 8 units, so pixel 184 gives 1472. That is
    // why the nearest place is looked up and not an exact match.
    const int x = mouseDownPixel.x() * 3072 / miniMapWidth;
    const int y = mouseDownPixel.y() * 4800 / H + 40;

    if (tab == kShowTab) {
        // The nearest show place is searched for in the show list, so a default show has to be
        // chosen first if the list is empty.
        if (!table.ShowListNotEmpty()) ChooseShow(kShowBeautifulBritain);
        TheSlideshowState().currentPlace = NearestShowPlace(x, y);
        if (leaveViewerFullScreen) leaveViewerFullScreen();
        AppWindow* show = Shell().Windows.Get(WindowId::ShowWin);
        if (show == nullptr) return;
        show->ShowWindow();
        hide();
        return;
    }
    state.currentPlace = within ? NearestFoundPlace(x, y, -1) : NearestPlace(x, y, -1);
    // Place 0 exists here, because an empty table was turned away at the top.
    if (state.currentPlace < 0) state.currentPlace = 0;
    AppWindow* explore = Shell().Windows.Get(WindowId::Explore);
    if (explore == nullptr) return;
    // The next screen is shown before this one hides, so there is no moment with neither of them
    // up.
    explore->ShowWindow();
    hide();
}

// ---- explore button, Home key, Exit ----

void TTwHomeWin::IconImageClick() {
    const PlaceTable& table = ThePlaceTable();
    AppWindow* explore = Shell().Windows.Get(WindowId::Explore);
    if (explore == nullptr || table.PlaceCount <= 0) return;
    ExploreState& state = TheExploreState();
    // withinSet was stored by an earlier choice and the found set may have been emptied since, so
    // both are checked.
    const bool within = state.withinSet && table.FoundSetNonEmpty();
    // Without a valid current place the search starts from the middle of the map and counts as a
    // fresh arrival. With one, the place is kept, unless exploring is limited to the found set;
    // then it moves to the set's member nearest to it.
    if (state.currentPlace < 0 || state.currentPlace >= table.PlaceCount) {
        state.currentPlace = within ? table.NearestFoundPlace(kMiddleX, kMiddleY, -1)
                                    : table.NearestPlace(kMiddleX, kMiddleY, -1);
        state.arrivalMode = ArrivalMode::Fresh;
    } else if (within) {
        const PlaceRecord& here = table.Place(state.currentPlace);
        state.currentPlace = table.NearestFoundPlace(here.x, here.y, -1);
    }
    if (state.currentPlace < 0) state.currentPlace = 0;
    explore->ShowWindow();
    hide();
}

void TTwHomeWin::CloseBtnClick() {
    ConfirmExit();
}

void TTwHomeWin::AboutClick() {
    if (AppWindow* box = Shell().Windows.Get(WindowId::AboutBox)) box->ShowModal();
}

void TTwHomeWin::HomeHelpClick() {
    if (AppWindow* help = Shell().Windows.Get(WindowId::HelpWin)) help->ShowWindow();
}

void TTwHomeWin::HomePrintSetupClick() {
    // Until a map window has been supplied, this menu entry does nothing.
    if (map_ != nullptr) map_->PrinterSetup();
}

// ---- tabs ----

void TTwHomeWin::HomeTabsChange(int index) {
    GoButton->setDefault(index == kGoToTab);
    // FormCreate calls this directly as well as the tab signal, and this test keeps a sheet from
    // being shown twice in a row. The old sheet's hide step runs before the new one's show step,
    // so its clean-up cannot undo what the new sheet sets up.
    if (currentSheet_ == index) return;
    if (currentSheet_ >= 0) SheetHidden(currentSheet_);
    currentSheet_ = index;
    SheetShown(index);
}

void TTwHomeWin::SheetShown(int index) {
    switch (index) {
        case kGoToTab:
            GoToSheetShow();
            break;
        case kSearchTab:
            SearchSheetShow();
            break;
        case kTimeTab:
            TimeSheetShow();
            break;
        case kTourTab:
            TourSheetShow();
            break;
        case kShowTab:
            ShowSheetShow();
            break;
        default:
            break;
    }
}

void TTwHomeWin::SheetHidden(int index) {
    switch (index) {
        // Search and Timeline share one hide step; the Go To tab has none.
        case kSearchTab:
        case kTimeTab:
            SearchSheetHide();
            break;
        case kTourTab:
            TourSheetHide();
            break;
        case kShowTab:
            ShowSheetHide();
            break;
        default:
            break;
    }
}

// ---- Go To ----

void TTwHomeWin::MarkPlace(int place) {
    // Marking the same place again is skipped, so callers that need a redraw first set markedPlace
    // to -1. A negative place clears the mark: the map is redrawn and nothing is added.
    if (place == markedPlace) return;
    RedrawMiniMap();
    markedPlace = place;
    if (place < 0) return;
    QPainter painter(&MiniMap->canvas);
    painter.setPen(QPen(ColourOfBgr(kFlashGreen), 2));
    painter.setBrush(ColourOfBgr(kMarkColour));
    painter.drawEllipse(PixelOfPlace(place), 4, 4);
    MiniMap->update();
}

void TTwHomeWin::GoToComboChange() {
    const std::string text = GoToEdit->text().toStdString();
    const int place = FindPlaceByName(text);
    if (place >= 0) {
        // Keep the list's matching name in sight as the user types.
        const auto items = GoToList->findItems(GoToEdit->text(), Qt::MatchStartsWith);
        if (!items.isEmpty()) {
            // Without the blocker, currentItemChanged would copy the full name of the item into
            // the edit line while the user is still typing.
            const QSignalBlocker block(GoToList);
            GoToList->setCurrentItem(items.first());
            GoToList->scrollToItem(items.first(), QAbstractItemView::PositionAtTop);
        }
    }
    if (place == markedPlace) return;
    MarkPlace(place);
}

void TTwHomeWin::GoToComboEnter() {
    // The single mark and the marks for all places share one canvas, so the box is cleared and
    // disabled while the combo has the focus. Resetting markedPlace makes MarkPlace draw even if
    // the same place was marked before.
    UncheckMarkBox();
    MarkCheckBox->setEnabled(false);
    markedPlace = -1;
    const int place = FindPlaceByName(GoToEdit->text().toStdString());
    if (place >= 0) MarkPlace(place);
}

void TTwHomeWin::GoToComboExit() {
    if (markedPlace >= 0) MarkPlace(-1);
    MarkCheckBox->setEnabled(true);
}

void TTwHomeWin::GoToSheetShow() {
    // Only forgets the mark and draws nothing; the next MarkPlace then does not mistake its place
    // for one already shown.
    markedPlace = -1;
}

void TTwHomeWin::FocusChanged(QWidget* old, QWidget* now) {
    // The edit line and the list count as one control: moving the focus between them is neither an
    // enter nor an exit. When the application loses the focus, now is null, which counts as
    // leaving the combo.
    auto inCombo = [this](QWidget* w) { return w != nullptr && GoToCombo->isAncestorOf(w); };
    const bool wasIn = inCombo(old);
    const bool isIn = inCombo(now);
    if (isIn && !goToHasFocus_) {
        goToHasFocus_ = true;
        GoToComboEnter();
    } else if (!isIn && wasIn && goToHasFocus_) {
        goToHasFocus_ = false;
        GoToComboExit();
    }
}

void TTwHomeWin::GoButtonClick() {
    const int place = FindPlaceByName(GoToEdit->text().toStdString());
    if (place < 0) {
        Beep();
        return;
    }
    ExploreState& state = TheExploreState();
    state.currentPlace = place;
    state.arrivalMode = ArrivalMode::Fresh;
    // The name was looked up among all places, so an earlier restriction to a found set must not
    // carry over.
    state.withinSet = false;
    AppWindow* explore = Shell().Windows.Get(WindowId::Explore);
    if (explore == nullptr) return;
    explore->ShowWindow();
    hide();
}

// The start-up place goes through the Go To box once, when the screen is first painted.
void TTwHomeWin::FirstPaint() {
    PlaceTable& table = ThePlaceTable();
    if (!table.StartHere || Shell().Quitting || !isVisible()) return;
    // The name is copied before the reset destroys it. The reset comes before the Go step, so the
    // start-up place is used once even if this screen is painted again.
    const std::string name = *table.StartHere;
    table.StartHere.reset();
    HomeTabs->setCurrentIndex(kGoToTab);
    GoToEdit->setText(QString::fromStdString(name));
    GoButtonClick();
}

// ---- show, hide, paint, keys, menu ----

void TTwHomeWin::FormShow() {
    if (flashWasOn) MMFlashTimer.start();
    setFocus();  // the screen sees the keys
}

void TTwHomeWin::FormHide() {
    // The state has to be read before the timer stops. FormShow resumes the flashing from it; a
    // pending search is dropped and not resumed.
    flashWasOn = MMFlashTimer.isActive();
    MMFlashTimer.stop();
    SearchTimer.stop();
}

void TTwHomeWin::showEvent(QShowEvent* e) {
    Form<QWidget>::showEvent(e);
    FormShow();
}

void TTwHomeWin::hideEvent(QHideEvent* e) {
    FormHide();
    Form<QWidget>::hideEvent(e);
}

void TTwHomeWin::paintEvent(QPaintEvent* e) {
    Form<QWidget>::paintEvent(e);
    if (!painted_) {
        // Set before the call is queued, so further paints cannot queue a second one.
        painted_ = true;
        // Leaving the screen from inside its own paint is not safe; just after it is.
        QTimer::singleShot(0, this, [this] { FirstPaint(); });
    }
}

// Holds the keys that work everywhere on this screen. It is reached through keyPressEvent when the
// screen itself has the focus and through eventFilter when a child has it. Home therefore leaves
// for the explore screen even from the edit line, where it would otherwise move the cursor.
void TTwHomeWin::FormKeyDown(QKeyEvent* e, bool& handled) {
    handled = false;
    if (e->key() == Qt::Key_Home) {
        handled = true;
        IconImageClick();
    } else if (e->key() == Qt::Key_F1) {
        handled = true;
        HomeHelpClick();
    }
}

void TTwHomeWin::keyPressEvent(QKeyEvent* e) {
    bool handled = false;
    FormKeyDown(e, handled);
    if (handled) return;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        HomeTabs->currentIndex() == kGoToTab) {
        GoButtonClick();  // Go is the default button on this tab
        return;
    }
    Form<QWidget>::keyPressEvent(e);
}

void TTwHomeWin::contextMenuEvent(QContextMenuEvent* e) {
    HomeMenu->popup(e->globalPos());
}

bool TTwHomeWin::eventFilter(QObject* watched, QEvent* e) {
    // The order matters: the screen-wide keys come first, then Enter by the control that has it,
    // then the special cases. Returning true keeps the key from the control; whatever is not
    // matched goes on to it.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        bool handled = false;
        FormKeyDown(key, handled);
        if (handled) return true;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (watched == GoToEdit || watched == GoToList)) {
            GoButtonClick();
            return true;
        }
        if (enter &&
            (watched == FText0 || watched == FText1 || watched == FText2 || watched == FText3)) {
            SearchButtonClick();
            return true;
        }
        if (enter && watched == TimeScrollBar) {
            // Enter runs the search step at once, without waiting for the timer's 1000
            // milliseconds.
            SearchTimerTimer();
            return true;
        }
        if (watched == TimeScrollBar &&
            (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
            // Page Up goes back in time, as on any other scroll bar of the system.
            TimeScrollBar->triggerAction(key->key() == Qt::Key_PageUp
                                             ? QAbstractSlider::SliderPageStepSub
                                             : QAbstractSlider::SliderPageStepAdd);
            return true;
        }
        // The grids' focus holders take every key but the ones that move the focus on.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (watched == TabToDummy && !tab) {
            TabToDummyKeyDown(key->key());
            return true;
        }
        if (watched == TabToDummy2 && !tab) {
            TabToDummy2KeyDown(key->key());
            return true;
        }
    } else if (e->type() == QEvent::FocusIn) {
        // The reason separates the user moving the focus from the focus merely coming back, as
        // when the window is activated again. The two focus holders react to the Tab keys alone,
        // the scroll bar to the mouse as well. The event still goes on to the control afterwards.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        const bool byTab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        if (watched == TabToDummy && byTab) TabToDummyEnter();
        if (watched == TabToDummy2 && byTab) TabToDummy2Enter();
        if (watched == TimeScrollBar && (byTab || reason == Qt::MouseFocusReason))
            TimeScrollBarEnter();
    }
    return Form<QWidget>::eventFilter(watched, e);
}

}  // namespace tourview
