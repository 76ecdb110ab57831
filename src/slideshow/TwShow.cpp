/*
 * Runs the slideshow page as a chain of single-shot timers in which each handler arms the next
 * step. From the map, FirstPicTimer starts the zoom, ExplodeTimer draws it, and ShowViewAndPlan
 * shows a view and chooses the following one; NextPicTimer repeats that until the place has no
 * view left, then BackToMapTimer and NewMapPlaceTimer move to the next place. A panorama arms no
 * timer: the event at the end of its turn moves the show on. Setting st.stopping halts the chain,
 * and LayoutShowWindow must have run before the page is shown.
 */
#include "TwShow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Clock.h"
#include "Datatables.h"
#include "ExploreGlyphs.h"
#include "PanoMotion.h"
#include "Panorama.h"
#include "Panoviewer.h"
#include "Pictures.h"
#include "Startup.h"
#include "State.h"
#include "Texts.h"
#include "Ticker.h"
#include "TwExplor.h"
#include "TwOpenThread.h"

namespace tourview {

namespace {

// How long FirstPicTimer and NextPicTimer wait before asking again whether the next picture has
// finished loading.
constexpr int kLoadingPollMs = 200;
constexpr int kTitleTickMs = 14;
// The silence between the player's notification and the next Play.
constexpr int kMusicPauseMs = 5000;
constexpr int kButtonSize = 32;

const char kGeneralText[] =
    "Explore Britain by armchair travel with the Tarnwick Britain PC CD-ROM. See anywhere for "
    "yourself - with 950 full screen panoramas and 10,000 photos of 3,000 places - every map "
    "dot has views to see.";
const char kCoastText[] =
    "Here we take Tarnwick Britain's 6 hour trip around the entire coast - in steps of about 10 "
    "miles.";
const char kEverywhereText[] =
    "Here we step between over 3,000 places covered by Tarnwick Britain.";
const char kFoundSetText[] =
    "Here we step among a user-chosen set of Tarnwick Britain's places and views.";
const char kSampleText[] = "We sample Tarnwick Britain's huge variety of topics and scenes.";

// A string_view need not end in a zero byte, so its length is passed along.
QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// ---- the window's own small pictures ----

QPixmap Canvas(int w, int h) {
    QPixmap pixmap(w, h);
    // A new pixmap starts with undefined pixels, so it is cleared before anything is painted on
    // it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap NoteGlyph(int size) {
    QPixmap pixmap = Canvas(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, size / 12.0));
    p.setBrush(Qt::white);
    const double s = size;
    p.drawEllipse(QRectF(s * 0.18, s * 0.62, s * 0.26, s * 0.2));
    p.drawEllipse(QRectF(s * 0.56, s * 0.54, s * 0.26, s * 0.2));
    p.drawLine(QPointF(s * 0.43, s * 0.72), QPointF(s * 0.43, s * 0.2));
    p.drawLine(QPointF(s * 0.81, s * 0.64), QPointF(s * 0.81, s * 0.12));
    p.drawLine(QPointF(s * 0.43, s * 0.2), QPointF(s * 0.81, s * 0.12));
    return pixmap;
}

QPixmap BackGlyph(int size) {
    QPixmap pixmap = Canvas(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 0));
    const double s = size;
    QPainterPath house;  // a roof over a door: the control screen is home
    house.moveTo(s * 0.5, s * 0.12);
    house.lineTo(s * 0.88, s * 0.48);
    house.lineTo(s * 0.76, s * 0.48);
    house.lineTo(s * 0.76, s * 0.86);
    house.lineTo(s * 0.24, s * 0.86);
    house.lineTo(s * 0.24, s * 0.48);
    house.lineTo(s * 0.12, s * 0.48);
    house.closeSubpath();
    p.drawPath(house);
    p.setBrush(QColor(0, 40, 64));
    p.drawRect(QRectF(s * 0.42, s * 0.6, s * 0.16, s * 0.26));
    return pixmap;
}

QPixmap ExitGlyph(int size) {
    QPixmap pixmap = Canvas(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(230, 40, 40), size / 7.0, Qt::SolidLine, Qt::RoundCap));
    const double s = size;
    p.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
    p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
    return pixmap;
}

// The little emblem at the foot of the side strip: a panorama band under a sky.
QPixmap LogoPicture(int w, int h) {
    QPixmap pixmap(w, h);
    pixmap.fill(QColor(200, 200, 200));
    QPainter p(&pixmap);
    p.fillRect(2, 2, w - 4, h / 2 - 2, QColor(90, 150, 220));
    p.fillRect(2, h / 2, w - 4, h / 2 - 10, QColor(40, 120, 60));
    p.setPen(QColor(0, 40, 64));
    QFont f("Arial");
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, h - 10, w, 10), Qt::AlignCenter, "TB");
    return pixmap;
}

// The product's name written up the strip.
QPixmap SideTitlePicture(int w, int h) {
    QPixmap pixmap = Canvas(w, h);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    // With the origin at the foot and the axes turned, x runs up the strip. That is why the text
    // rectangle below is h wide and w high.
    p.translate(0, h);
    p.rotate(-90);
    QFont f("Arial");
    f.setPixelSize(std::max(8, w - 8));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, h, w), Qt::AlignCenter, "Tarnwick Britain");
    return pixmap;
}

// The button takes no focus, so after a click the keys still go to the page and Escape and Home go
// on working.
QToolButton* GlyphButton(QWidget* parent, const QPixmap& glyph, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(glyph));
    button->setIconSize(glyph.size());
    button->setToolTip(QString::fromUtf8(hint));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

// The real viewer, as the show drives it.
class ViewerAdapter : public ShowViewer {
  public:
    explicit ViewerAdapter(TPanoViewWin* viewer) : v_(viewer) {}
    // Returns the number of the turn, which DisplayView keeps in awaitedTurn to match against the
    // turn-done event. With the engine running, the panorama is loaded before the turn starts;
    // otherwise the turn is requested first and the first panorama is shown after it.
    int TurnPanoramaOnce(const std::string& path, int view, int speed, QObject* notify) override {
        PanoEngine& engine = Pano();
        if (engine.engineStarted) {
            v_->ResetPanoView(false);
            engine.PanoLoad(path.c_str(), 0, view);
            v_->show();
            v_->RaiseViewerWindows();
            v_->SetAutoSpin(false);
            return v_->StartOneTurnSpin(true, speed, notify, PM_TURNDONE);
        }
        // The viewer starts the turn once the engine is up.
        v_->RaiseViewerWindows();
        const int turn = v_->StartOneTurnSpin(false, speed, notify, PM_TURNDONE);
        v_->ShowFirstPanorama(path, false);
        return turn;
    }
    void HideViewer() override { v_->hide(); }
    bool ViewerVisible() const override { return v_->isVisible(); }
    void ViewerKey(int key) override { v_->HandlePanoramaKey(key); }
    void ToggleFullScreen() override { v_->FullScreen1Click(); }
    void EnableViewer(bool enabled) override { v_->EnableViewer(enabled); }

  private:
    TPanoViewWin* v_;
};

// Keys the viewer does not use reach the show while it runs.
class ShowKeyLink : public PanoExploreLink {
  public:
    explicit ShowKeyLink(TTwShowWin* show) : show_(show) {}
    // FormKeyDown gives F1 and F2 back to a visible viewer and handles Escape and Home for the
    // show.
    void KeyDown(QKeyEvent* e) override { show_->FormKeyDown(e->key()); }

  private:
    TTwShowWin* show_;
};

}  // namespace

// ---- TextPaintBox ----

void TextPaintBox::paintEvent(QPaintEvent* e) {
    if (e->rect().isEmpty() || text.isNull()) return;
    QPainter p(this);
    // Image and widget share the same coordinates, so the exposed rectangle names both the target
    // corner and the part of the image to copy.
    p.drawImage(e->rect().topLeft(), text, e->rect());
}

// ---- creation and layout ----

TTwShowWin::TTwShowWin(Stage* stage) : Form<QWidget>(stage), st(TheSlideshowState()) {
    setObjectName("TwShowWin");
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    setPalette(pal);
    if (stage != nullptr) PlaceOnStage(stage);
    hide();
    // The title scroll reads the time only through this member, so another time source can be put
    // in its place.
    clock = [] { return NowMs(); };

    // No timer repeats by itself: a step that does not arm the next one ends the chain.
    for (QTimer* timer : {&FirstPicTimer, &NextPicTimer, &BackToMapTimer, &NewMapPlaceTimer,
                          &ExplodeTimer, &MusicRepTimer})
        timer->setSingleShot(true);
    connect(&FirstPicTimer, &QTimer::timeout, this, [this] { FirstPicTimerTimer(); });
    connect(&NextPicTimer, &QTimer::timeout, this, [this] { NextPicTimerTimer(); });
    connect(&BackToMapTimer, &QTimer::timeout, this, [this] { BackToMapTimerTimer(); });
    connect(&NewMapPlaceTimer, &QTimer::timeout, this, [this] { NewMapPlaceTimerTimer(); });
    connect(&ExplodeTimer, &QTimer::timeout, this, [this] { ExplodeTimerTimer(); });
    connect(&MusicRepTimer, &QTimer::timeout, this, [this] { MusicRepTimerTimer(); });
    ShowMusic.OnNotify = [this] { ShowMusicNotify(); };
    // Text that is not a number converts to 0 and becomes 1 ms; 5000 becomes 1000.
    if (const QByteArray slow = qgetenv("TOURVIEW_EXPLODE_FRAME_MS"); !slow.isEmpty())
        explodeFrameMs = std::clamp(slow.toInt(), 1, 1000);
    CreateControls();
}

TTwShowWin::~TTwShowWin() {
    st.stopping = true;
    // The ticker's callback holds a pointer to this window, so it must not outlive it.
    if (TheTicker().Running()) StopTicker();
    SlideshowVisible = false;
}

// Passing null detaches the viewer: viewer_ becomes null, which each use tests for, and
// DisplayView then times panoramas itself. The key link is kept, because the viewer was given a
// plain pointer to it.
void TTwShowWin::SetViewer(TPanoViewWin* viewer) {
    if (viewer == nullptr) {
        viewerAdapter_.reset();
        viewer_ = nullptr;
        return;
    }
    viewerAdapter_ = std::make_unique<ViewerAdapter>(viewer);
    viewer_ = viewerAdapter_.get();
    keyLink_ = std::make_unique<ShowKeyLink>(this);
    viewer->SetShowLink(keyLink_.get());
}

// Creates the children without their final places; LayoutShowWindow sets those from the screen
// size.
void TTwShowWin::CreateControls() {
    LanPicture = new PictureBox(this);
    PortPicture = new PictureBox(this);
    PortPicture->hide();

    StopButton = GlyphButton(this, glyphs::Stop(24), "Stop to explore here (Esc key)");
    GoBackButton = GlyphButton(this, BackGlyph(24), "Back to control screen (Home key)");
    MusicButton = GlyphButton(this, NoteGlyph(24), "Music on/off");
    FullScreenPanoBtn =
        GlyphButton(this, glyphs::FullScreen(24), "Full-screen panorama display on/off (F2)");
    connect(StopButton, &QToolButton::clicked, this, [this] { StopButtonClick(); });
    connect(GoBackButton, &QToolButton::clicked, this, [this] { GoBackButtonClick(); });
    connect(MusicButton, &QToolButton::clicked, this, [this] { MusicButtonClick(); });
    connect(FullScreenPanoBtn, &QToolButton::clicked, this, [this] { FullScreenPanoBtnClick(); });

    TitlePanel = new QWidget(this);
    LogoImage = new QLabel(TitlePanel);
    SideTitle = new QLabel(TitlePanel);
    SpeedButton1 = GlyphButton(TitlePanel, ExitGlyph(24), "Exit Tarnwick Britain");
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

    auto whiteText = [](QWidget* w) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::Text, Qt::white);
        pal.setColor(QPalette::Base, kDarkBlue);
        w->setPalette(pal);
    };
    PlacenamePanel = new QLabel(this);
    PlacenamePanel->setAlignment(Qt::AlignCenter);
    PlacenameMemo = new QLabel(this);
    PlacenameMemo->setWordWrap(true);
    PlacenameMemo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CapSpace = new QLabel(this);
    CapSpace->setTextFormat(Qt::RichText);
    CapSpace->setWordWrap(true);
    CapSpace->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    CapSpace->setFocusPolicy(Qt::NoFocus);  // it never keeps the focus
    CapSpace->setTextInteractionFlags(Qt::NoTextInteraction);
    for (QWidget* w : {static_cast<QWidget*>(PlacenamePanel), static_cast<QWidget*>(PlacenameMemo),
                       static_cast<QWidget*>(CapSpace)}) {
        whiteText(w);
        w->hide();
    }
    TextScrollBox = new QWidget(this);
    TextScrollBox->setAutoFillBackground(true);
    whiteText(TextScrollBox);
    TextPaintBox_ = new TextPaintBox(TextScrollBox);
    // The image covers the whole box, so Qt need not fill the background before each paint.
    TextPaintBox_->setAttribute(Qt::WA_OpaquePaintEvent);
    TextScrollBox->hide();

    PopupMenu1 = new QMenu(this);
    WideImages = PopupMenu1->addAction("Wide Images");
    WideImages->setCheckable(true);
    // Ticked means the landscape box has its full width, lanWidth. The entry stays hidden unless
    // LayoutShowWindow finds a wide screen.
    WideImages->setChecked(true);
    WideImages->setVisible(false);
    Spacer1 = PopupMenu1->addSeparator();
    Spacer1->setVisible(false);
    About1 = PopupMenu1->addAction("&About...");
    Help1 = PopupMenu1->addAction("&Help");
    Help1->setShortcut(Qt::Key_F1);
    connect(WideImages, &QAction::triggered, this, [this] {
        // The click itself must not flip the tick: the handler decides it.
        WideImages->setChecked(!WideImages->isChecked());
        WideImagesClick(true);
    });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(Help1, &QAction::triggered, this, [this] { Help1Click(); });
}

// Places the controls as fractions of an 800 by 600 screen, in integer arithmetic. It does its
// work once: layoutDone turns later calls away. An unreadable data file or startup checks that end
// in quitting leave layoutDone false, and FormShow then does not start the show.
void TTwShowWin::LayoutShowWindow() {
    AppShell& shell = Shell();
    if (shell.Quitting || layoutDone) return;
    if (!FileReadable(shell.DataPath("000/J1.dat"), false)) {
        shell.FatalError(texts::kCannotReadData);
        return;
    }
    shell.RunStartupChecks();
    if (shell.Quitting) return;
    const Environment& env = shell.env;
    const int W = env.screenWidth;
    const int H = env.screenHeight;

    // Brings the size to a multiple of 8: remainders of 5 to 7 go up, smaller ones down. For W =
    // 1024, 983 becomes 984; for W = 1280, 1228 becomes 1224.
    lanWidth = (W * 768 / 800 + 3) & ~7;
    lanHeight = (H * 512 / 600 + 3) & ~7;
    LanPicture->setGeometry(0, 0, lanWidth, lanHeight);
    LanPicture->bitmap.SetFormat(lanWidth, lanHeight, 24);

    // On a wide screen the width follows from the height, which keeps the box at 2 to 3. At 1920
    // by 1080 it is 648 by 972; taken from the screen width it would be 864 wide.
    const int pw = env.wideScreen ? H * 360 / 600 : W * 360 / 800;
    const int ph = H * 540 / 600;
    PortPicture->setGeometry(W * 332 / 800 - pw / 2, 0, pw, ph);
    PortPicture->bitmap.SetFormat(pw, ph, 24);
    WideImages->setVisible(env.wideScreen);
    Spacer1->setVisible(env.wideScreen);

    QFont nameFont("Arial");
    nameFont.setPixelSize(std::max(1, W * 13 / 800));
    PlacenamePanel->setGeometry(0, lanHeight, lanWidth, H * 25 / 600);
    PlacenamePanel->setFont(nameFont);
    PlacenameMemo->setGeometry(W * 520 / 800, H * 448 / 600, W * 218 / 800, H * 65 / 600);
    PlacenameMemo->setFont(nameFont);

    // The space on either side of the button column. At 1920 by 1080, lanWidth is 1840, so g is
    // (1920 - 1840 - 32) / 2 = 24; at 800 by 600 it is 0.
    const int g = (W - lanWidth - kButtonSize) / 2;
    const int bx = lanWidth + g;
    const int step = kButtonSize + H * 4 / 600;
    // The buttons are stacked upwards from the foot of the landscape picture, with Stop lowest and
    // the full-screen button on top.
    int top = lanHeight - kButtonSize;
    for (QToolButton* b : {StopButton, GoBackButton, MusicButton, FullScreenPanoBtn}) {
        b->setGeometry(bx, top, kButtonSize, kButtonSize);
        top -= step;
    }
    // The title panel takes what is left above the top button, with a gap of at least 10 pixels.
    // The emblem and the side title are then placed from the panel's foot upwards.
    const int panelHeight = FullScreenPanoBtn->y() - (g < 11 ? 10 : g);
    TitlePanel->setGeometry(bx, 0, kButtonSize, std::max(0, panelHeight));
    const int logoTop = panelHeight - 58 - 7;
    LogoImage->setGeometry(2, logoTop, 28, 58);
    LogoImage->setPixmap(LogoPicture(28, 58));
    SideTitle->setGeometry(3, logoTop - 220 - 9, 28, 220);
    SideTitle->setPixmap(SideTitlePicture(28, 220));
    SpeedButton1->setGeometry(2, 2, 28, 28);

    const int sh = W * 33 / 800;
    TextScrollBox->setGeometry(0, H * 540 / 600 + H * 4 / 600, W, sh);
    QFont scrollFont("Arial");
    scrollFont.setPixelSize(std::max(1, sh));
    scrollFont.setBold(true);
    TextPaintBox_->setFont(scrollFont);
    // The width stays 0 until StartTitleScroll sizes the box to its text.
    TextPaintBox_->setGeometry(0, 0, 0, sh);
    // Negative, so StartTitleScroll draws its text higher in the box: 7 pixels at W = 800.
    textOffset = W * -7 / 800;

    // The caption is never wider than a 4 to 3 screen of this height. At 1920 by 1080 it is 1440
    // wide and starts at 240.
    const int cw = std::min(W, H * 800 / 600);
    const int capHeight = H * 60 / 600;
    CapSpace->setGeometry((W - cw) / 2, 0, cw, capHeight);
    QFont capFont("Arial");
    capFont.setPixelSize(std::max(1, H * 17 / 600));
    CapSpace->setFont(capFont);
    // A caption below a portrait picture or a place heading sits at the very foot; one below a
    // landscape picture sits halfway between the picture and that place. At 800 by 600 the two
    // tops are 540 and (512 + 540) / 2 = 526.
    bottomTop = H - capHeight;
    landscapeTop = (lanHeight + bottomTop) / 2;

    layoutDone = true;
    // The entry starts ticked, so a single call switches to the narrower picture. It needs
    // lanWidth and the box geometry set above.
    if (env.wideScreen && shell.Settings.ReadStateBit(kWidePicturesOff)) WideImagesClick(false);
}

// ---- start and end ----

void TTwShowWin::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, as when the stage is minimised and restored;
    // they must not start the show over again.
    if (!e->spontaneous()) FormShow();
}

void TTwShowWin::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // As in showEvent, only a hide made by the program ends the show.
    if (!e->spontaneous()) FormHide();
}

// Starts the show afresh at st.currentPlace with the options of the moment. The map stands for one
// imageTime before FirstPicTimer begins the first zoom. What is switched off here, map input and
// the viewer, FormHide switches on again.
void TTwShowWin::FormShow() {
    const PlaceTable& table = ThePlaceTable();
    if (!layoutDone || table.PlaceCount <= 0) return;
    SlideshowVisible = true;
    const ShowOptions o = options ? options() : ShowOptions{};
    st.titleMode = o.titleMode;
    st.showImages = o.showImages;
    st.showPanoramas = o.showPanoramas;
    // The music is on once it has started; an open that fails leaves it off.
    st.musicOn = false;
    imageTime = std::max(1, o.imageTime);
    spinSpeed = o.spinSpeed;
    userMusic = o.userMusic;
    // An index outside the table falls back to the first place.
    if (st.currentPlace < 0 || st.currentPlace >= table.PlaceCount) st.currentPlace = 0;
    // Forgets any turn of an earlier run, so its late event is ignored by PanoramaTurnDone.
    awaitedTurn = 0;

    map_->EnableMapInput(false);
    if (viewer_ != nullptr) {
        viewer_->EnableViewer(false);
        viewer_->HideViewer();  // a viewer left from an earlier show lies under the map
    }
    HideTitles();
    PortPicture->hide();
    LanPicture->show();
    // Paints at once instead of waiting for the event loop, so the old titles and portrait box are
    // gone before the map work below.
    repaint();
    map_->MarkLondonInset(false);

    const int place = st.currentPlace;
    map_->ShowPlaceOnMap(place);
    ShowLondonFor(place);
    st.mapPlace = place;
    ThePlaceTable().showList.startPlace = place;
    map_->ShowMapWindow();
    ShowPlaceHeading(place);

    // With -1 as the view shown so far, NextShowView begins with the place's first view. Its
    // picture is fetched while the map is still on the screen.
    st.nextView = NextShowView(place, -1, st.showImages, st.showPanoramas);
    PrefetchPicture(st.nextView);

    // This has to come before the product text and the first timer: while it is true, Arm refuses
    // and StartTitleScroll does not start the ticker.
    st.stopping = false;
    st.productPhase = 0;
    if (st.titleMode == TitleMode::ProductText) NextProductText();
    if (o.musicOn) StartShowMusic();
    Arm(FirstPicTimer, imageTime);
    setFocus(Qt::OtherFocusReason);
}

void TTwShowWin::FormHide() {
    // TitleTick sees this at its next tick and stops the ticker, which is not among the timers
    // stopped below.
    st.stopping = true;
    SlideshowVisible = false;
    awaitedTurn = 0;
    for (QTimer* timer : {&MusicRepTimer, &FirstPicTimer, &NextPicTimer, &BackToMapTimer,
                          &NewMapPlaceTimer, &ExplodeTimer})
        timer->stop();
    StopShowMusic();
    map_->EnableMapInput(true);
    if (viewer_ != nullptr) {
        // Whatever hid the show, its panorama must not go on turning over the next screen.
        viewer_->HideViewer();
        viewer_->EnableViewer(true);
    }
    if (!layoutDone) return;
    map_->RepaintMap();  // wipes the zoom's lines
    // With the explore screen up, the map stays for it and gets its key back; otherwise nothing
    // here needs the map any longer.
    if (Shell().Windows.Visible(WindowId::Explore)) {
        map_->ShowMapKey();
    } else {
        map_->HideMapWindow();
    }
    // The map returns to the explore screen's own place. After the Stop button that is the place
    // the show had on the map.
    const int explorePlace = TheExploreState().currentPlace;
    if (explorePlace >= 0) map_->ShowPlaceOnMap(explorePlace);
}

// Each step of the picture cycle is armed through here, so setting st.stopping is enough to keep a
// handler already running from continuing the chain. A negative time counts as 0. The music timer
// does not pass through here.
void TTwShowWin::Arm(QTimer& timer, int ms) {
    if (st.stopping) return;
    timer.start(std::max(0, ms));
}

void TTwShowWin::HideTitles() {
    for (QWidget* w : {static_cast<QWidget*>(PlacenameMemo), static_cast<QWidget*>(PlacenamePanel),
                       static_cast<QWidget*>(CapSpace), TextScrollBox})
        w->hide();
}

void TTwShowWin::ShowLondonFor(int place) {
    TheExploreState().londonWanted = ThePlaceTable().IsLondonPlace(place);
}

// ---- the steady cycle ----

void TTwShowWin::FirstPicTimerTimer() {
    FirstPicTimer.stop();
    const int loading = LoadingPictureIndex();
    // While the wanted picture is still loading, the map stays and the timer asks again. The test
    // for -1 is needed because st.nextView can be -1 too, and with no load running the two would
    // match and the wait would never end.
    if (loading != -1 && loading == st.nextView) {
        Arm(FirstPicTimer, kLoadingPollMs);
        return;
    }
    StartExplode(st.currentPlace, st.nextView);
}

void TTwShowWin::StartExplode(int place, int view) {
    const PlaceTable& table = ThePlaceTable();
    if (view < 0) {
        // Nothing of this place is admitted (the list was built for other kinds): move on.
        BackToMapTimerTimer();
        return;
    }
    const bool portrait = table.View(view).IsPortrait();
    const QRect area = portrait ? PortPicture->geometry() : LanPicture->geometry();
    const PlaceRecord& p = table.Place(place);
    // Turns the place's map position into window coordinates: x = 500 with the map scrolled by 300
    // gives 199.
    const QPoint dot(p.x - map_->MapScrollX() - 1, p.y - map_->MapScrollY() - 1);
    explode = PlanExplode(dot, area);
    explodeDrawn.clear();
    if (!map_->MapWindowVisible() || !isVisible()) return;  // waits for a restart
    // Frame 0 has no size and frame 1 is drawn right here, so the timer goes on with frame 2.
    explode.next = 2;
    map_->StopMapFlash();
    if (QImage* canvas = map_->OverlayCanvas()) DrawExplodeFrame(*canvas, explode, 1);
    explodeDrawn.push_back(1);
    map_->UpdateMap();
    Arm(ExplodeTimer, explodeFrameMs);
}

void TTwShowWin::ExplodeTimerTimer() {
    ExplodeTimer.stop();
    // With 14 frames, the last one drawn is 13; when next reaches 14 the picture itself replaces
    // the map.
    if (explode.next >= explode.count) {
        ShowViewAndPlan(true);
        return;
    }
    if (st.stopping) return;
    // Without a canvas the frame is still counted, so the zoom takes its usual time and ends in
    // the same way.
    if (QImage* canvas = map_->OverlayCanvas()) DrawExplodeFrame(*canvas, explode, explode.next);
    explodeDrawn.push_back(explode.next);
    ++explode.next;
    map_->UpdateMap();
    Arm(ExplodeTimer, explodeFrameMs);
}

// Shows st.nextView, makes it st.shownView and plans the one after. A picture with a successor
// arms NextPicTimer, the last picture arms BackToMapTimer, and a panorama arms nothing, because
// PanoramaTurnDone continues from there. With views 10 and 11, showing 10 plans 11, and showing 11
// leaves -1, which leads back to the map.
void TTwShowWin::ShowViewAndPlan(bool hideMap) {
    const PlaceTable& table = ThePlaceTable();
    if (hideMap) map_->HideMapWindow();
    DisplayView(st.nextView);
    // DisplayView may have ended with the application quitting, and then nothing more must be
    // planned.
    if (Shell().Quitting) return;
    ShowViewTitle(st.nextView);
    st.shownView = st.nextView;
    st.nextView = NextShowView(st.currentPlace, st.shownView, st.showImages, st.showPanoramas);
    if (st.stopping) return;
    const bool panorama = st.shownView >= 0 && table.IsPanoramaView(st.shownView);
    if (st.nextView == -1) {
        if (panorama) return;  // the turn-done message goes on
        ShowLondonFor(st.currentPlace);
        Arm(BackToMapTimer, imageTime);
        return;
    }
    // Loading begins while the current view is on the screen, so the time it is shown is used for
    // fetching the next.
    PrefetchPicture(st.nextView);
    if (panorama) return;
    Arm(NextPicTimer, imageTime);
}

void TTwShowWin::NextPicTimerTimer() {
    NextPicTimer.stop();
    const int loading = LoadingPictureIndex();
    if (loading != -1 && loading == st.nextView) {
        Arm(NextPicTimer, kLoadingPollMs);
        return;
    }
    // The map was hidden when the zoom ended, so it is left alone here.
    ShowViewAndPlan(false);
}

void TTwShowWin::PanoramaTurnDone(int turn) {
    // Only the turn of the panorama on show moves the show on: one that ends after the show
    // was left or restarted (Exit, then Cancel) belongs to nobody now.
    if (!isVisible() || turn == 0 || turn != awaitedTurn) return;
    // Cleared before moving on, so a second event with the same number does nothing.
    awaitedTurn = 0;
    const PlaceTable& table = ThePlaceTable();
    const bool nextPanorama = st.nextView != -1 && table.IsPanoramaView(st.nextView);
    // Between two panoramas the viewer stays up, and the next one simply takes over.
    if ((st.stopping || !nextPanorama) && viewer_ != nullptr) viewer_->HideViewer();
    if (st.stopping) return;
    if (st.nextView != -1) {
        // Goes through the timer's handler rather than straight to ShowViewAndPlan, so a picture
        // that is still loading is waited for.
        NextPicTimerTimer();
    } else {
        ShowLondonFor(st.currentPlace);
        // The turn has already given the panorama its time, so the map returns without a further
        // imageTime.
        BackToMapTimerTimer();
    }
}

// Shows the map again, still at the old place, and picks the next place. Only
// NewMapPlaceTimerTimer moves the map there, so until then st.currentPlace is ahead of
// st.mapPlace. A running product text is not interrupted.
void TTwShowWin::BackToMapTimerTimer() {
    BackToMapTimer.stop();
    map_->ShowMapWindow();
    PortPicture->hide();
    CapSpace->hide();
    if (st.titleMode == TitleMode::ScrollingTitles) TextScrollBox->hide();
    PlacenameMemo->hide();
    PlacenamePanel->hide();
    st.currentPlace = NextShowPlace(st.currentPlace);
    st.nextView = NextShowView(st.currentPlace, -1, st.showImages, st.showPanoramas);
    // One third of the time on the old place and two thirds on the new one: with imageTime 6000
    // the map stands 2000 ms, moves, and stands another 4000 ms before the zoom.
    Arm(NewMapPlaceTimer, imageTime / 3);
}

void TTwShowWin::NewMapPlaceTimerTimer() {
    NewMapPlaceTimer.stop();
    const int place = st.currentPlace;
    map_->ShowPlaceOnMap(place);
    st.mapPlace = place;
    ShowLondonFor(place);
    map_->ShowMapWindow();
    ShowPlaceHeading(place);
    PrefetchPicture(st.nextView);
    Arm(FirstPicTimer, imageTime * 2 / 3);
}

// Puts a view on the screen without touching the plan, so WideImagesClick can also use it to show
// the current view again. An index outside the table leaves the screen as it is.
void TTwShowWin::DisplayView(int view) {
    const PlaceTable& table = ThePlaceTable();
    if (view < 0 || view >= table.ViewCount) return;
    const int loading = LoadingPictureIndex();
    // A load for some other view is given up; one for this very view is left to finish.
    if (loading != -1 && loading != view) CancelPictureLoad(true);

    if (table.IsPanoramaView(view)) {
        const int preloading = Pano().PanoPreloadingIndex.load();
        if (preloading != -1 && preloading != view) Pano().PanoCancelPreload(true);
        PortPicture->hide();
        LanPicture->hide();
        if (viewer_ != nullptr) {
            awaitedTurn =
                viewer_->TurnPanoramaOnce(DataFilePath(PicturePath(view)), view, spinSpeed, this);
        } else {
            // No viewer to turn it: the panorama's place in the show lasts one image time.
            // Numbered below 0, never a viewer's number.
            const int turn = awaitedTurn = -++ownTurns_;
            // The event is the same one a viewer's turn ends with, so both take the same path
            // through event(). The captured number lets PanoramaTurnDone discard it if the show
            // has been left or another turn has begun meanwhile.
            QTimer::singleShot(imageTime, this, [this, turn] {
                QCoreApplication::postEvent(this, new TurnDoneEvent(PM_TURNDONE, turn));
            });
        }
        return;
    }

    Bitmap* picture = GetPicture(view);
    if (Shell().Quitting) return;
    // The box is chosen by the loaded picture's real shape, not by the record as in StartExplode.
    // A null or square picture goes to the landscape box.
    const bool portrait = picture != nullptr && picture->Height() > picture->Width();
    PictureBox* box = portrait ? PortPicture : LanPicture;
    (portrait ? LanPicture : PortPicture)->hide();
    box->ShowPicture(picture);
    box->show();
}

// ---- titles ----

void TTwShowWin::PlaceCapSpace(int top) {
    CapSpace->move(CapSpace->x(), top);
}

void TTwShowWin::SetCaptionText(const QString& first, const QString& second, bool secondBold) {
    // The label shows rich text, so characters such as & and < in a title must be escaped or they
    // would be read as markup.
    QString html = "<b>" + first.toHtmlEscaped() + "</b>";
    if (!second.isEmpty()) {
        const QString line = second.toHtmlEscaped();
        html += "<br>" + (secondBold ? "<b>" + line + "</b>" : line);
    }
    CapSpace->setText(html);
}

// Replaces the place heading with the view's own title. Captions go into CapSpace and scrolling
// titles into the scroll box; with product text the scroll box is taken, so the title goes to a
// label beside a portrait picture or below a landscape one.
void TTwShowWin::ShowViewTitle(int view) {
    const PlaceTable& table = ThePlaceTable();
    CapSpace->hide();
    if (view < 0 || view >= table.ViewCount) return;
    const ViewRecord& record = table.View(view);
    const QString title = Latin1(record.Title());
    const bool portrait = record.IsPortrait();
    switch (st.titleMode) {
        case TitleMode::Captions:
        case TitleMode::ScrollingTitles:
            TextScrollBox->hide();
            PlacenameMemo->hide();
            PlacenamePanel->hide();
            if (st.titleMode == TitleMode::ScrollingTitles) {
                StartTitleScroll(title, imageTime);
                break;
            }
            SetCaptionText(title, Latin1(record.Caption()), false);
            PlaceCapSpace(portrait ? bottomTop : landscapeTop);
            CapSpace->show();
            break;
        case TitleMode::ProductText:
            if (portrait) {
                PlacenameMemo->setText(title);
                PlacenameMemo->show();
                PlacenamePanel->hide();
            } else {
                PlacenamePanel->setText(title);
                PlacenamePanel->show();
                PlacenameMemo->hide();
            }
            break;
    }
}

void TTwShowWin::ShowPlaceHeading(int place) {
    // With product text running, no heading is shown and the scroll box must not be hidden.
    if (st.titleMode == TitleMode::ProductText) return;
    const PlaceTable& table = ThePlaceTable();
    CapSpace->hide();
    TextScrollBox->hide();
    if (place < 0 || place >= table.PlaceCount) return;
    const int first = table.Place(place).firstView;
    if (first < 0) return;
    std::string_view title = table.View(first).Title();
    // The heading is the first view's title up to its colon: "Harbour: looking east" gives
    // "Harbour". A title without a colon is used whole.
    if (const auto colon = title.find(':'); colon != std::string_view::npos)
        title = title.substr(0, colon);
    SetCaptionText(Latin1(title), {}, true);
    PlaceCapSpace(bottomTop);
    CapSpace->show();
}

// Prepares the line and starts the ticker. A duration of -1 means constant speed and is used for
// the product text; view titles pass imageTime so that they cross the box while their view is
// shown.
void TTwShowWin::StartTitleScroll(const QString& text, int duration) {
    const int W = Shell().env.screenWidth;
    const QFont font = TextPaintBox_->font();
    const QFontMetrics metrics(font);
    // An empty text measures 0, and an image of width 0 could not be painted on.
    const int tw = std::max(1, metrics.horizontalAdvance(text));
    const int boxWidth = TextScrollBox->width();
    const int boxHeight = TextScrollBox->height();
    scroll.Start(tw, boxWidth, W, duration, clock());
    st.scrollStep = W > 800 ? 2 : 1;

    // The line is drawn once; each tick only moves it.
    QImage image(tw, std::max(1, boxHeight), QImage::Format_RGB32);
    image.fill(kDarkBlue);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(0, textOffset + metrics.ascent(), text);
    }
    TextPaintBox_->text = std::move(image);
    // At constant speed the margin equals the box width, so the text enters from the right edge
    // and has boxWidth + tw pixels to travel before it has left on the left.
    TextPaintBox_->setGeometry(scroll.margin, 0, tw, boxHeight);
    TextScrollBox->show();
    TextScrollBox->update();
    if (!st.stopping) StartTicker(kTitleTickMs, [this] { TitleTick(); });
}

void TTwShowWin::TitleTick() {
    if (st.stopping) {
        StopTicker();
        return;
    }
    const int q = scroll.NextPosition(clock(), st.titleTicks, st.scrollStep);
    // The line only moves forward, and NextPosition relies on the position being stored here when
    // it adds the next scrollStep.
    if (q > scroll.position) {
        scroll.position = q;
        TextPaintBox_->move(scroll.margin - q, 0);
    }
    if (q >= scroll.range) {
        // Must come before NextProductText, which starts the ticker again for the following text.
        StopTicker();
        if (scroll.duration == -1) {
            NextProductText();
        } else if (st.titleTicks == -1) {
            // The first timed title is paced by the clock, and the number of ticks it took paces
            // the later ones. If it took 400, tick 100 of the next title stands at a quarter of
            // its range.
            st.titleTicks = scroll.ticks;
        }
    }
}

// Phase 0 is the general text, phase 2 the extra text from the place table, empty if there is
// none, and any other phase the text for the kind of show.
QString TTwShowWin::ProductText(int phase) const {
    const PlaceTable& table = ThePlaceTable();
    if (phase == 0) return QString::fromUtf8(kGeneralText);
    if (phase == 2) return table.ExtraText ? Latin1(*table.ExtraText) : QString();
    switch (table.showList.showType) {
        case kShowRoundCoast:
            return QString::fromUtf8(kCoastText);
        case kShowEverywhere:
            return QString::fromUtf8(kEverywhereText);
        case kShowLastFoundSet:
            return QString::fromUtf8(kFoundSetText);
        default:
            return QString::fromUtf8(kSampleText);
    }
}

void TTwShowWin::NextProductText() {
    if (st.titleMode != TitleMode::ProductText) return;
    const bool extra = ThePlaceTable().ExtraText.has_value();
    const int phase = st.productPhase;
    // The phases run 0, 1, 2 and back to 0, or just 0, 1 when there is no extra text. The stored
    // phase is already the next one while the text of the current one scrolls.
    st.productPhase = phase == 0 ? 1 : phase == 1 && extra ? 2 : 0;
    StartTitleScroll(ProductText(phase), -1);
}

// ---- music ----

void TTwShowWin::StartShowMusic() {
    AppShell& shell = Shell();
    std::string file = shell.DataPath("000/J1.dat");
    if (userMusic) {
        const std::string user = shell.UserMusicPath();
        // An unreadable user file is passed over and the built-in music is played instead.
        if (FileReadable(user)) file = user;
    }
    // Notifications stay off until the music plays and st.musicOn is set, because ShowMusicNotify
    // ignores them before that.
    ShowMusic.SetNotify(false);
    ShowMusic.FileName = file;
    if (!ShowMusic.Open()) return;  // the error is shown; the show goes on without music
    ShowMusic.Play();
    st.musicOn = true;
    ShowMusic.SetNotify(true);
}

// Does nothing when the music is off, so FormHide can call it in any case. st.musicOn is cleared
// first, so a notification during Stop cannot arm the repeat timer.
void TTwShowWin::StopShowMusic() {
    if (!st.musicOn) return;
    st.musicOn = false;
    MusicRepTimer.stop();
    ShowMusic.SetNotify(false);
    ShowMusic.Stop();
    ShowMusic.Close();
}

void TTwShowWin::ShowMusicNotify() {
    if (st.musicOn) MusicRepTimer.start(kMusicPauseMs);
}

void TTwShowWin::MusicRepTimerTimer() {
    MusicRepTimer.stop();
    if (st.musicOn) ShowMusic.Play();
}

// ---- commands ----

void TTwShowWin::StopButtonClick() {
    st.stopping = true;
    ExploreState& explore = TheExploreState();
    explore.withinSet = false;
    explore.arrivalMode = ArrivalMode::Fresh;
    // The place on the map, not st.currentPlace, which may already be the next one. It is set
    // before the page is hidden, because FormHide moves the map to it.
    explore.currentPlace = st.mapPlace;
    if (viewer_ != nullptr) viewer_->HideViewer();
    // Showing the explore screen shows the place.
    if (AppWindow* w = Shell().Windows.Get(WindowId::Explore)) w->ShowWindow();
    // If the explore screen is a page of the same stage, ShowPage has already hidden this one and
    // the call does nothing; without such a window it is what ends the show.
    hide();
}

void TTwShowWin::GoBackButtonClick() {
    st.stopping = true;
    if (viewer_ != nullptr) viewer_->HideViewer();
    if (AppWindow* w = Shell().Windows.Get(WindowId::HomeWin)) w->ShowWindow();
    hide();
}

void TTwShowWin::SpeedButton1Click() {
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus))
        focus->clearFocus();
    for (QTimer* timer : {&FirstPicTimer, &NextPicTimer, &BackToMapTimer, &NewMapPlaceTimer})
        timer->stop();
    st.stopping = true;
    // Hiding runs FormHide, which stops the zoom and music as well, before the question is asked.
    // If the page is shown again, FormShow starts the cycle anew at st.currentPlace.
    hide();
    Shell().ConfirmExit(kReturnSlideshow);
}

void TTwShowWin::MusicButtonClick() {
    if (st.musicOn) {
        StopShowMusic();
        if (setMusicBox) setMusicBox(false);
    } else {
        StartShowMusic();
        // The option is switched on only if the music really started; a failed open leaves it as
        // it was.
        if (st.musicOn && setMusicBox) setMusicBox(true);
    }
}

void TTwShowWin::FullScreenPanoBtnClick() {
    if (viewer_ != nullptr) viewer_->ToggleFullScreen();
}

void TTwShowWin::About1Click() {
    if (AppWindow* about = Shell().Windows.Get(WindowId::AboutBox)) about->ShowModal();
}

void TTwShowWin::Help1Click() {
    if (AppWindow* help = Shell().Windows.Get(WindowId::HelpWin)) help->ShowWindow();
}

// The tick is read as the state before the change: ticked means wide now, so the box becomes
// narrow, and the other way round. The tick is then set to match.
void TTwShowWin::WideImagesClick(bool byUser) {
    if (WideImages->isChecked()) {
        const int oldWidth = LanPicture->width();
        const int h = LanPicture->height();
        // Three to two, centred in the old width. At 1920 by 1080 the box is 1840 by 920 and
        // becomes 1380 wide, starting at (1840 - 1380) / 2 = 230.
        const int w = h * 3 / 2;
        LanPicture->setGeometry(LanPicture->x() + (oldWidth - w) / 2, 0, w, h);
        WideImages->setChecked(false);
    } else {
        LanPicture->setGeometry(0, 0, lanWidth, LanPicture->height());
        WideImages->setChecked(true);
    }
    LanPicture->bitmap.SetFormat(LanPicture->width(), LanPicture->height(), 24);
    // During layout no view is on the screen yet, and the explore screen is not told.
    if (!byUser) return;
    if (LanPicture->isVisible() && st.shownView >= 0) DisplayView(st.shownView);
    if (exploreWideImages) exploreWideImages();
}

// Takes keys both from the page itself and, through ShowKeyLink, from the viewer. F1 and F2 belong
// to the viewer while it is visible; with it hidden, F1 opens the help and F2 does nothing.
void TTwShowWin::FormKeyDown(int key) {
    if (viewer_ != nullptr && viewer_->ViewerVisible() &&
        (key == Qt::Key_F1 || key == Qt::Key_F2)) {
        viewer_->ViewerKey(key);
        return;
    }
    if (key == Qt::Key_Escape) {
        // Going through the button means a disabled one ignores its key too.
        StopButton->click();
    } else if (key == Qt::Key_Home) {
        GoBackButton->click();
    } else if (key == Qt::Key_F1) {
        Help1Click();
    }
}

void TTwShowWin::keyPressEvent(QKeyEvent* e) {
    // Holding a key down gives its command once.
    if (e->isAutoRepeat()) return;
    FormKeyDown(e->key());
}

void TTwShowWin::contextMenuEvent(QContextMenuEvent* e) {
    // The menu runs its own event loop until it closes, so the show's timers go on behind it.
    PopupMenu1->exec(e->globalPos());
}

bool TTwShowWin::event(QEvent* e) {
    if (static_cast<int>(e->type()) == PM_TURNDONE) {
        PanoramaTurnDone(TurnDoneEvent::TurnOf(e));
        return true;
    }
    return QWidget::event(e);
}

}  // namespace tourview
