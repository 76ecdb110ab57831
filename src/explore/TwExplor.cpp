/*
 * Runs the explore screen: a place is shown first on a map, and its still pictures, captions and
 * panoramas are then reached through a column of numbered tabs. State is held in the shared
 * explore state st, where currentTab 0 means the map is showing and a tab from 1 up means a view
 * is. Moving to another place goes through LeavePlace, which stops timers, loads and the slideshow
 * while the old place is still current, and then ShowPlace, which refills the tabs and arms the
 * arrival timers. Views change through ShowView, whether the cause is a click, a key, a timer or
 * the end of a panorama's turn. LayoutExploreScreen must have run before the screen can show
 * anything, and ReleaseExploreScreen undoes it.
 */
#include "TwExplor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <functional>

#include "CaptionText.h"
#include "Datatables.h"
#include "ExploreGlyphs.h"
#include "PanoMotion.h"
#include "Panorama.h"
#include "Panoviewer.h"
#include "Pictures.h"
#include "Startup.h"
#include "State.h"

namespace tourview {

namespace {

const QColor kTabFace(212, 208, 200);
const QColor kSelectedTabFont(0, 0, 255);

// The layout code yields plain Rect values; Qt geometry calls need a QRect, built here from left,
// top, width and height.
QRect ToQ(const Rect& r) {
    return {r.left, r.top, r.width, r.height};
}

}  // namespace

// ---- PictureBox ----

void PictureBox::ShowBitmap() {
    Assign(bitmap);
}

// Keeps an image in the form paintEvent draws. A picture that is empty or not 24 bits deep leaves
// a null image, which paints as black instead of failing.
void PictureBox::Assign(const Bitmap& picture) {
    if (picture.BitsPerPixel() != 24 || picture.Empty()) {
        image = QImage();
    } else {
        // This QImage constructor only wraps the caller's pixels, so copy() is needed to detach
        // the image from a bitmap that may later be changed or freed. The stride is passed because
        // rows may be longer than width times three bytes.
        image = QImage(picture.Data(), picture.Width(), picture.Height(), picture.Stride(),
                       QImage::Format_BGR888)
                    .copy();
    }
    update();
}

// Chooses who does the scaling. At a screen scale of 1 a picture smaller than the box in either
// direction is resampled into the box's own bitmap; otherwise the picture is taken as it is and
// paintEvent stretches it. With a box of 800 by 500, a picture of 750 by 500 is resampled because
// 750 is below 800. A null picture gives a black box.
void PictureBox::ShowPicture(const Bitmap* picture) {
    if (picture == nullptr) {
        Assign(Bitmap());
    } else if (devicePixelRatioF() == 1.0 &&
               (picture->Width() < bitmap.Width() || picture->Height() < bitmap.Height())) {
        if (ResamplePicture(&bitmap, picture)) {
            ShowBitmap();
        } else {
            // If resampling reports failure the original picture is still shown, stretched by
            // paintEvent.
            Assign(*picture);
        }
    } else {
        Assign(*picture);
    }
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // At a scale of 1 the image is stretched directly on each paint. At other scales a copy of the
    // exact device size is prepared, so a 600 by 400 box at scale 1.5 gets a 900 by 600 image.
    const qreal scale = devicePixelRatioF();
    if (scale == 1.0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), image);
        return;
    }
    // Resampled straight to the device pixels and drawn one to one, rather than drawn at
    // the logical size and enlarged again by the screen's scale.
    const QSize device(qRound(width() * scale), qRound(height() * scale));
    // The smooth scaling is costly, so its result is kept until the device size or the source
    // image changes. QImage gives new contents a new cacheKey, which is how a change of picture
    // with an unchanged size is noticed.
    if (deviceImage_.size() != device || deviceImageOf_ != image.cacheKey()) {
        deviceImage_ = image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        deviceImageOf_ = image.cacheKey();
    }
    // Shrinks the painter's unit to one device pixel, so the prepared copy maps one to one onto
    // the screen.
    painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
    painter.drawImage(0, 0, deviceImage_);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the box does nothing, so the user can drag away to abandon the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

// ---- ViewTab ----

ViewTab::ViewTab(int n, QWidget* parent) : QAbstractButton(parent), number(n) {
    // Tabs take no keyboard focus, as the form handles the keys and would lose them to a clicked
    // tab.
    setFocusPolicy(Qt::NoFocus);
    setText(QString::number(n));
    setToolTip(QStringLiteral("See view %1").arg(n));
}

// Draws the face, the edge and then the caption with its optional glyph as one centred group. In
// the pressed state the light and dark edges change places, which makes the tab look sunken.
void ViewTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, kTabFace);
    // A raised edge: light top and left, dark bottom and right.
    p.setPen(isDown() ? QColor(64, 64, 64) : Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(isDown() ? Qt::white : QColor(64, 64, 64));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(isEnabled() ? fontColour : QColor(128, 128, 128));
    const QFontMetrics metrics(f);
    const int textWidth = metrics.horizontalAdvance(text());
    // Pixmap sizes are in device pixels; dividing by the pixmap's ratio gives the logical units
    // the painter works in.
    const int glyphWidth = glyph.isNull() ? 0 : glyph.width() / glyph.devicePixelRatio();
    const int total = textWidth + (glyph.isNull() ? 0 : glyphWidth + spacing);
    // With a tab 40 wide, text 8, glyph 15 and spacing 3, the group is 26 wide and starts at 7, so
    // the text begins at 7 + 15 + 3 = 25. The lower bound of 1 keeps the start inside the edge
    // when the group is wider than the tab.
    int x = std::max(1, (r.width() - total) / 2);
    if (!glyph.isNull()) {
        const int gh = static_cast<int>(glyph.height() / glyph.devicePixelRatio());
        p.drawPixmap(x, (r.height() - gh) / 2, glyph);
        x += glyphWidth + spacing;
    }
    p.drawText(QRect(x, 0, r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- the form ----

TTwExplore::TTwExplore(Stage* stage) : Form<QWidget>(nullptr), st(TheExploreState()) {
    setObjectName("TwExplore");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    PlaceOnStage(stage);
    hide();
    // The glyphs come first because CreateControls already puts some of them on buttons.
    MakeGlyphs();
    CreateControls();

    // Auto-repeat for a held scroll button: the press starts this timer with 320 ms, and the first
    // tick shortens it to 80 ms. The next press calls start(320) again, which restores the long
    // first delay.
    connect(&UpTimer, &QTimer::timeout, this, [this] {
        UpTimer.setInterval(80);
        ScrollTabsUp();
    });
    connect(&DownTimer, &QTimer::timeout, this, [this] {
        DownTimer.setInterval(80);
        ScrollTabsDown();
    });
    // Paces still pictures in the local slideshow. Panoramas are paced by the end of their turn
    // instead, which arrives through event().
    connect(&ShowTimer, &QTimer::timeout, this, [this] {
        if (!Shell().Quitting) AdvanceShow();
    });
    connect(&ToViewTimer, &QTimer::timeout, this, [this] { ToViewTimerTimer(); });
    connect(&ToShowTimer, &QTimer::timeout, this, [this] { ToShowTimerTimer(); });
    // The timer is stopped before the work so that one SchedulePrefetch call leads to one
    // prefetch.
    connect(&ToCacheTimer, &QTimer::timeout, this, [this] {
        ToCacheTimer.stop();
        if (!Shell().Quitting) PrefetchPicture(st.prefetchView);
    });
    // Takes the keyboard back from a caption a second after it gained focus; eventFilter starts
    // this timer and FollowCaptionLink stops it early.
    connect(&FocusTimer, &QTimer::timeout, this, [this] {
        TakeFocus();
        FocusTimer.stop();
    });
}

TTwExplore::~TTwExplore() = default;

// Builds the pixmaps that are swapped at run time. The curled arrows mark panorama tabs: 15 or 11
// pixels according to tab height, and black or blue according to whether the tab is selected.
void TTwExplore::MakeGlyphs() {
    GlyphDummyN = glyphs::Play(24);
    GlyphDummyS = glyphs::Stop(24);
    PanoGlyphDummy = glyphs::CurledArrow(15, Qt::black);
    PanoGlyphSDummy = glyphs::CurledArrow(11, Qt::black);
    PanoGlyphBDummy = glyphs::CurledArrow(15, kSelectedTabFont);
    PanoGlyphSBDummy = glyphs::CurledArrow(11, kSelectedTabFont);
    AutoSpinArrowDummy = glyphs::SpinArrow(20, QColor(200, 0, 0));
    AutoSpinGreyArrowDummy = glyphs::SpinArrow(20, QColor(128, 128, 128));
    HelpHintOnDummy = glyphs::HintBubble(20, true);
    HelpHintOffDummy = glyphs::HintBubble(20, false);
}

// Creates the child widgets once and wires their signals; sizes and positions are set later by
// LayoutExploreScreen. Each widget has a Qt parent, which owns and deletes it. Buttons are made
// without keyboard focus so that key presses keep going to the form.
void TTwExplore::CreateControls() {
    auto button = [this](QWidget* parent, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, parent);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(hint);
        return b;
    };
    auto tool = [](QWidget* parent, const QString& hint) {
        auto* b = new QToolButton(parent);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(hint);
        b->setAutoRaise(false);
        return b;
    };

    LanPicture = new PictureBox(this);
    LanPicture->setObjectName("LanPicture");
    LanPicture->hide();
    PortPicture = new PictureBox(this);
    PortPicture->setObjectName("PortPicture");
    PortPicture->hide();
    connect(LanPicture, &PictureBox::clicked, this, [this] { NextPButtonClick(); });
    connect(PortPicture, &PictureBox::clicked, this, [this] { NextPButtonClick(); });

    // Looping over the addresses of the two members lets one body create both captions and store
    // each pointer in its member.
    for (QTextEdit** cap : {&LanCap, &PortCap}) {
        auto* edit = new QTextEdit(this);
        edit->setReadOnly(true);
        edit->setFrameStyle(QFrame::NoFrame);
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, kDarkBlue);
        p.setColor(QPalette::Text, Qt::white);
        edit->setPalette(p);
        edit->viewport()->setAutoFillBackground(true);
        // The hint is carried but not displayed: the pointer rests on captions while reading.
        edit->setToolTip("Double-click a placename to go there");
        edit->hide();
        // Both objects need the filter: the text edit itself receives focus and key events, while
        // mouse-related events such as tooltips go to its viewport.
        edit->installEventFilter(this);
        edit->viewport()->installEventFilter(this);
        *cap = edit;
    }
    LanCap->setObjectName("LanCap");
    PortCap->setObjectName("PortCap");
    // Double-clicking a word selects it, and the selection change is what triggers the link, so no
    // separate double-click handler is needed. Code that changes a caption's text or cursor must
    // block this signal.
    connect(LanCap, &QTextEdit::selectionChanged, this, [this] { FollowCaptionLink(LanCap); });
    connect(PortCap, &QTextEdit::selectionChanged, this, [this] { FollowCaptionLink(PortCap); });

    PicTabPanel = new QFrame(this);
    PicTabPanel->setObjectName("PicTabPanel");
    EyeUpButton = tool(PicTabPanel, "Scroll up view tabs (Page Up key)");
    EyeUpButton->setIcon(QIcon(glyphs::Arrow(16, 0, -1)));
    EyeDownButton = tool(PicTabPanel, "Scroll down view tabs (Page Down key)");
    EyeDownButton->setIcon(QIcon(glyphs::Arrow(16, 0, 1)));
    // Scrolls one tab at once, then arms the repeat timer for as long as the button is held.
    connect(EyeUpButton, &QToolButton::pressed, this, [this] {
        ScrollTabsUp();
        UpTimer.start(320);
    });
    connect(EyeUpButton, &QToolButton::released, this, [this] { UpTimer.stop(); });
    connect(EyeDownButton, &QToolButton::pressed, this, [this] {
        ScrollTabsDown();
        DownTimer.start(320);
    });
    connect(EyeDownButton, &QToolButton::released, this, [this] { DownTimer.stop(); });
    // A disabled button used purely as a drawn strip; being disabled, it reacts to no clicks. It
    // must be raised again after tabs are created or restacked.
    Stripe = new QPushButton(PicTabPanel);
    Stripe->setEnabled(false);
    Stripe->setFocusPolicy(Qt::NoFocus);
    Stripe->setStyleSheet(
        "QPushButton { background: rgb(212,208,200); border: none; "
        "border-left: 1px solid white; }");

    MapButton = tool(this, "In Tarnwick Britain this button shows image position on a map");
    MapButton->setObjectName("MapButton");
    MapButton->setIcon(QIcon(glyphs::MapGlyph(27)));
    MapButton->setIconSize(QSize(27, 21));
    // There is no clicked connection for this button. It is driven from eventFilter, which reacts
    // to the press itself.
    MapButton->installEventFilter(this);

    CloseBtn = button(this, "Exit", "Exit Rondavue Demo");
    CloseBtn->setObjectName("CloseBtn");
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
    NextPButton = button(this, QString(), "Next view (Enter key)");
    NextPButton->setObjectName("NextPButton");
    NextPButton->setIcon(QIcon(glyphs::NextArrow(24)));
    NextPButton->setIconSize(QSize(24, 24));
    connect(NextPButton, &QPushButton::clicked, this, [this] { NextPButtonClick(); });
    SShowButton = button(this, QString(), "Start/stop local slideshow (F5)");
    SShowButton->setObjectName("SShowButton");
    SShowButton->setIcon(QIcon(GlyphDummyN));
    SShowButton->setIconSize(QSize(24, 24));
    connect(SShowButton, &QPushButton::clicked, this, [this] { SShowButtonClick(); });

    TitlePanel = new QFrame(this);
    TitlePanel->setObjectName("TitlePanel");
    TitlePanel->setCursor(Qt::PointingHandCursor);
    // A plain frame has no click signal, so eventFilter turns a left-button release on it into
    // TitlePanelClick.
    TitlePanel->installEventFilter(this);
    InfoLabel = new QLabel("tell me about...", TitlePanel);
    TitleLabel = new QLabel("Tarnwick Britain", TitlePanel);
    PELabel = new QLabel("panoramic edition", TitlePanel);
    for (QLabel* label : {InfoLabel, TitleLabel, PELabel}) {
        label->setAlignment(Qt::AlignCenter);
        // Without this attribute the labels would receive the mouse events themselves and the
        // filter on the panel would miss clicks made on the text.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    PELabel->setStyleSheet("color: rgb(255,0,0);");

    StepPanel = new QFrame(this);
    StepPanel->setObjectName("StepPanel");
    BackButton = button(StepPanel, "Back", "Back to the place before (Backspace key)");
    BackButton->setObjectName("BackButton");
    NorthButton = button(StepPanel, "N", "Step north (Up arrow key)");
    EastButton = button(StepPanel, "E", "Step east (Right arrow key)");
    SouthButton = button(StepPanel, "S", "Step south (Down arrow key)");
    WestButton = button(StepPanel, "W", "Step west (Left arrow key)");
    NorthButton->setObjectName("NorthButton");
    EastButton->setObjectName("EastButton");
    SouthButton->setObjectName("SouthButton");
    WestButton->setObjectName("WestButton");
    AClockButton = button(StepPanel, QString(), "Step anticlockwise round the coast (Left key)");
    AClockButton->setIcon(QIcon(glyphs::CoastArrow(24, false)));
    ClockButton = button(StepPanel, QString(), "Step clockwise round the coast (Right key)");
    ClockButton->setIcon(QIcon(glyphs::CoastArrow(24, true)));
    AClockButton->setObjectName("AClockButton");
    ClockButton->setObjectName("ClockButton");
    // The two coast buttons stay hidden until ShowPlace finds a coast tour in the found set, when
    // they replace the four compass buttons.
    AClockButton->hide();
    ClockButton->hide();
    WithinSet = new QCheckBox("Explore in found set", StepPanel);
    WithinSet->setObjectName("WithinSet");
    WithinSet->setFocusPolicy(Qt::NoFocus);
    WithinSet->setStyleSheet("QCheckBox { color: white; }");
    // Enabled state follows the history: PushBack enables the button, and emptying the history
    // through PopBack or ClearBack disables it.
    BackButton->setEnabled(false);
    connect(BackButton, &QPushButton::clicked, this, [this] { BackButtonClick(); });
    connect(NorthButton, &QPushButton::clicked, this, [this] { NorthButtonClick(); });
    connect(SouthButton, &QPushButton::clicked, this, [this] { SouthButtonClick(); });
    connect(EastButton, &QPushButton::clicked, this, [this] { EastButtonClick(); });
    connect(WestButton, &QPushButton::clicked, this, [this] { WestButtonClick(); });
    connect(ClockButton, &QPushButton::clicked, this, [this] { ClockButtonClick(); });
    connect(AClockButton, &QPushButton::clicked, this, [this] { AClockButtonClick(); });
    // clicked is emitted for user actions but not for setChecked, so FormShow can update the tick
    // without running WithinSetClick.
    connect(WithinSet, &QCheckBox::clicked, this, [this] { WithinSetClick(); });

    PanoControlPanel = new QFrame(this);
    PanoControlPanel->setObjectName("PanoControlPanel");
    PanoControlPanel->hide();
    FullScreenButton = tool(PanoControlPanel, "Full screen panorama (F2)");
    FullScreenButton->setIcon(QIcon(glyphs::FullScreen(20)));
    HelpHintButton = tool(PanoControlPanel, "Help hints on panorama on/off (H)");
    HelpHintButton->setIcon(QIcon(HelpHintOnDummy));
    ZoomInButton = tool(PanoControlPanel, "Zoom in (A)");
    ZoomInButton->setIcon(QIcon(glyphs::Zoom(20, true)));
    ZoomOutButton = tool(PanoControlPanel, "Zoom out (Z)");
    ZoomOutButton->setIcon(QIcon(glyphs::Zoom(20, false)));
    TiltUpButton = tool(PanoControlPanel, "Tilt up (Up arrow key)");
    TiltUpButton->setIcon(QIcon(glyphs::Arrow(16, 0, -1)));
    TurnLeftButton = tool(PanoControlPanel, "Turn left (Left arrow key)");
    TurnLeftButton->setIcon(QIcon(glyphs::Arrow(16, -1, 0)));
    AutoSpinButton = tool(PanoControlPanel, "Auto-spin on/off");
    AutoSpinButton->setIcon(QIcon(AutoSpinGreyArrowDummy));
    TurnRightButton = tool(PanoControlPanel, "Turn right (Right arrow key)");
    TurnRightButton->setIcon(QIcon(glyphs::Arrow(16, 1, 0)));
    TiltDownButton = tool(PanoControlPanel, "Tilt down (Down arrow key)");
    TiltDownButton->setIcon(QIcon(glyphs::Arrow(16, 0, 1)));
    PanoControlLabel = new QLabel("Panorama controls", PanoControlPanel);
    PanoControlLabel->setStyleSheet("color: white;");
    // Wraps a viewer command in a slot that tests viewer_ at the moment of the click. The
    // connections can therefore be made before a viewer exists, and a click without one does
    // nothing.
    auto viewerDo = [this](void (TPanoViewWin::*command)()) {
        return [this, run = std::mem_fn(command)] {
            if (viewer_ != nullptr) run(viewer_);
        };
    };
    connect(FullScreenButton, &QToolButton::clicked, this,
            viewerDo(&TPanoViewWin::FullScreen1Click));
    connect(ZoomInButton, &QToolButton::clicked, this, viewerDo(&TPanoViewWin::ZoomInClick));
    connect(ZoomOutButton, &QToolButton::clicked, this, viewerDo(&TPanoViewWin::ZoomOutClick));
    connect(AutoSpinButton, &QToolButton::clicked, this, viewerDo(&TPanoViewWin::AutoSpinClick));
    connect(HelpHintButton, &QToolButton::clicked, this, viewerDo(&TPanoViewWin::HelpHintOnClick));
    // The numbers identify which movement button is held. ButtonHeld compares against the same
    // values, so both places must change together.
    const std::pair<QToolButton*, int> held[] = {
        {TiltUpButton, 1}, {TiltDownButton, 2}, {TurnLeftButton, 3}, {TurnRightButton, 4}};
    for (auto [b, which] : held) {
        // The init-capture copies the structured binding into the lambda, since a plain capture of
        // a structured binding is not accepted before C++20.
        connect(b, &QToolButton::pressed, this, [this, which = which] {
            if (viewer_ == nullptr) return;
            // Both fields are set before the viewer is called, so a ButtonHeld query made during
            // that call already gets the right answer.
            st.panelButtonHeld = true;
            heldButton_ = which;
            switch (which) {
                case 1:
                    viewer_->TiltUp();
                    break;
                case 2:
                    viewer_->TiltDown();
                    break;
                case 3:
                    viewer_->TurnLeft();
                    break;
                default:
                    viewer_->TurnRight();
                    break;
            }
        });
        connect(b, &QToolButton::released, this, [this] {
            st.panelButtonHeld = false;
            heldButton_ = 0;
        });
    }

    IconImage = tool(this, "Go to control screen (Home key)");
    IconImage->setObjectName("IconImage");
    IconImage->setText("Home");
    IconImage->hide();

    EPopupMenu = new QMenu(this);
    EMinimise = EPopupMenu->addAction("Mi&nimise", this, [this] { EMinimiseClick(); });
    EMinimise->setVisible(false);
    ShowImagesWide = EPopupMenu->addAction("Wide Images", this, [this] {
        // The action has already flipped its tick; the toggle reads the state before.
        ShowImagesWide->setChecked(!ShowImagesWide->isChecked());
        ShowImagesWideClick();
    });
    ShowImagesWide->setCheckable(true);
    ShowImagesWide->setChecked(true);
    ShowImagesWide->setVisible(false);
    EPopupMenu->addSeparator()->setVisible(false);
    About = EPopupMenu->addAction("&About...", this, [this] { ShowAbout(); });
    EHelp = EPopupMenu->addAction("&Help...", this, [this] { ShowHelp(); });
    EHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // Keeps F1 from acting as a window-wide shortcut, which would take the key before FormKeyDown
    // could handle it.
    EHelp->setShortcutContext(Qt::WidgetShortcut);
    EPopupMenu->addSeparator();
    ECopyImage = EPopupMenu->addAction("&Copy Image", this, [this] { ECopyImageClick(); });
    ECopyImage->setVisible(false);
    ECopyCaption = EPopupMenu->addAction("Copy Cap&tion", this, [this] { CopyCaption(); });
    ECopyCaption->setVisible(false);
    EPrint = EPopupMenu->addAction("&Print Image", this, [this] { PrintImage(); });
    EPrinterSetup = EPopupMenu->addAction("Printer Set&up...", this, [this] { PrintSetup(); });
}

// ---- layout and release ----

void TTwExplore::LayoutExploreScreen() {
    // Computes the layout for the screen size, places the controls, creates the tabs and sets up
    // the history and picture cache. It appends a fresh set of tabs to ViewTabs, so
    // ReleaseExploreScreen has to run before it is called a second time.
    AppShell& shell = Shell();
    if (shell.Quitting) return;
    const Environment& env = shell.env;
    const int W = env.screenWidth;
    const int H = env.screenHeight;
    // The last argument grows with the screen width from 12 at 800 pixels; at 1024 the integer
    // division gives 15.
    L = LayoutFor(W, H, env.wideScreen, W * 12 / 800);
    setGeometry(0, 0, W, H);

    LanPicture->setGeometry(ToQ(L.lanPicture));
    // The bitmap must match the box's size, because ShowPicture compares pictures against it and
    // resamples into it.
    LanPicture->bitmap.SetFormat(L.lanPicture.width, L.lanPicture.height, 24);
    PortPicture->setGeometry(ToQ(L.portPicture));
    PortPicture->bitmap.SetFormat(L.portPicture.width, L.portPicture.height, 24);

    TitlePanel->setGeometry(ToQ(L.titlePanel));
    QFont titleFont("Arial");
    // Qt rejects a pixel size of zero or less, so very small layouts are held at 1.
    titleFont.setPixelSize(std::max(1, L.titleFontHeight));
    InfoLabel->setFont(titleFont);
    QFont boldTitle = titleFont;
    boldTitle.setBold(true);
    TitleLabel->setFont(boldTitle);
    QFont peFont("Arial");
    peFont.setPixelSize(std::max(1, L.peFontHeight));
    peFont.setItalic(true);
    PELabel->setFont(peFont);
    const int tw = L.titlePanel.width;
    const int th = L.titlePanel.height;
    InfoLabel->setGeometry(0, H * 2 / 600, tw, std::max(1, L.infoLabelHeight));
    // QRect::bottom() is the last row inside the rectangle, so the next label starts one below it.
    // If the title label's bottom is 39 in a panel 60 high, the last label starts at 40 and gets
    // the remaining 60 - 39 - 1 = 20 rows.
    TitleLabel->setGeometry(0, InfoLabel->geometry().bottom() + 1, tw, th * 2 / 5);
    PELabel->setGeometry(0, TitleLabel->geometry().bottom() + 1, tw,
                         th - TitleLabel->geometry().bottom() - 1);

    CloseBtn->setGeometry(ToQ(L.closeBtn));
    NextPButton->setGeometry(ToQ(L.nextPButton));
    SShowButton->setGeometry(ToQ(L.sShowButton));
    IconImage->setGeometry(ToQ(L.iconImage));
    QFont iconFont("Arial");
    iconFont.setPixelSize(17);
    iconFont.setBold(true);
    IconImage->setFont(iconFont);

    PicTabPanel->setGeometry(ToQ(L.picTabPanel));
    MapButton->setGeometry(ToQ(L.mapButton));
    EyeUpButton->setGeometry(ToQ(L.eyeUpButton));
    EyeUpButton->setIconSize(QSize(14, 14));
    EyeDownButton->setIconSize(QSize(14, 14));
    EyeDownButton->setGeometry(ToQ(L.eyeDownButton));
    Stripe->setGeometry(ToQ(L.stripe));

    // The figures that tab scrolling and tab drawing need are copied into the shared state, and
    // the tab window starts at the first tab.
    st.tabHeight = L.tabHeight;
    st.visibleTabs = L.visibleTabs;
    st.firstVisibleTab = 1;
    st.firstTabTop = L.firstTabTop;
    st.columnWidth = L.columnWidth;
    st.margin = L.margin;
    st.captionFontHeight = L.captionFontHeight;

    QFont tabFont("Arial");
    tabFont.setPixelSize(std::max(8, L.tabHeight - 5));
    tabFont.setBold(true);
    ViewTabs.reserve(kViewTabCount);
    // Tab n is stored at index n - 1 and placed in slot n - 1; other methods index ViewTabs on
    // that basis. Tabs beyond the visible slots or the current view count are created hidden and
    // disabled.
    for (int n = 1; n <= kViewTabCount; ++n) {
        auto* tab = new ViewTab(n, PicTabPanel);
        tab->setFont(tabFont);
        tab->spacing = L.TabSpacing(n);
        const Rect r = L.TabRect(n - 1);
        tab->setGeometry(ToQ(r));
        const bool shown = n <= L.visibleTabs && n <= st.viewCount;
        tab->setVisible(shown);
        tab->setEnabled(shown);
        connect(tab, &ViewTab::clicked, this, [this, n] { TabBtnClick(n); });
        ViewTabs.push_back(tab);
    }
    // New child widgets are stacked on top, so the strip has to be brought in front of the tabs
    // just made.
    Stripe->raise();

    StepPanel->setGeometry(ToQ(L.stepPanel));
    BackButton->setGeometry(ToQ(L.backButton));
    WithinSet->setGeometry(ToQ(L.withinSet));
    NorthButton->setGeometry(ToQ(L.northButton));
    SouthButton->setGeometry(ToQ(L.southButton));
    EastButton->setGeometry(ToQ(L.eastButton));
    WestButton->setGeometry(ToQ(L.westButton));
    ClockButton->setGeometry(ToQ(L.clockButton));
    AClockButton->setGeometry(ToQ(L.aClockButton));
    PanoControlPanel->setGeometry(ToQ(L.panoControlPanel));
    FullScreenButton->setGeometry(ToQ(L.fullScreenButton));
    HelpHintButton->setGeometry(ToQ(L.helpHintButton));
    ZoomInButton->setGeometry(ToQ(L.zoomInButton));
    ZoomOutButton->setGeometry(ToQ(L.zoomOutButton));
    TiltUpButton->setGeometry(ToQ(L.tiltUpButton));
    TiltDownButton->setGeometry(ToQ(L.tiltDownButton));
    TurnLeftButton->setGeometry(ToQ(L.turnLeftButton));
    TurnRightButton->setGeometry(ToQ(L.turnRightButton));
    AutoSpinButton->setGeometry(ToQ(L.autoSpinButton));
    PanoControlLabel->setGeometry(ToQ(L.panoControlLabel));
    QFont labelFont("Arial");
    labelFont.setPixelSize(std::max(8, H * 12 / 600));
    PanoControlLabel->setFont(labelFont);
    WithinSet->setFont(labelFont);
    for (QToolButton* b :
         {FullScreenButton, HelpHintButton, ZoomInButton, ZoomOutButton, TiltUpButton,
          TiltDownButton, TurnLeftButton, TurnRightButton, AutoSpinButton})
        b->setIconSize(QSize(L.unit - 6, L.unit - 6));
    QFont stepFont("Arial");
    stepFont.setPixelSize(std::max(8, L.unit * 13 / 25));
    stepFont.setBold(true);
    for (QPushButton* b : {BackButton, NorthButton, SouthButton, EastButton, WestButton})
        b->setFont(stepFont);

    QFont captionFont("Arial");
    captionFont.setPixelSize(std::max(1, L.captionFontHeight));
    for (QTextEdit* cap : {LanCap, PortCap}) {
        cap->setFont(captionFont);
        cap->document()->setDefaultFont(captionFont);
        cap->document()->setDocumentMargin(2);
    }
    LanCap->setGeometry(ToQ(L.lanCap));
    PortCap->setGeometry(ToQ(L.portCap));

    ShowImagesWide->setVisible(env.wideScreen);
    // Called with byUser false so that just the box shape, bitmap size and tick change: nothing is
    // redrawn and the slideshow callback is not run.
    if (env.wideScreen && shell.Settings.ReadStateBit(kWidePicturesOff)) ShowImagesWideClick(false);
    if (shell.Settings.ReadStateBit(kPanoramaHintsOff) && viewer_ != nullptr)
        viewer_->HelpHintOnClick();

    // The history object must exist before ClearBack, which empties it and greys the Back button.
    back = std::make_unique<BackHistory>();
    ClearBack();
    InitPictureCache();
    // Set last, since FormShow and the hide handling use this flag to tell whether tabs, history
    // and cache are ready.
    layoutDone = true;
}

void TTwExplore::ReleaseExploreScreen() {
    // Undoes LayoutExploreScreen. The setting is saved first, while layoutDone still shows that
    // the tick reflects a real layout; then the timers stop, so that no tick finds the tabs or the
    // cache gone. When no layout was done, the cache is left alone.
    AppShell& shell = Shell();
    if (layoutDone && shell.env.wideScreen)
        shell.Settings.WriteStateBit(kWidePicturesOff, !ShowImagesWide->isChecked(), true);
    StopArrivalTimers();
    for (QTimer* t : {&UpTimer, &DownTimer, &ShowTimer, &FocusTimer})
        t->stop();
    if (layoutDone) FreePictureCache();
    back.reset();
    while (!ViewTabs.empty()) {
        delete ViewTabs.back();
        ViewTabs.pop_back();
    }
    layoutDone = false;
}

// ---- tabs ----

int TTwExplore::TabView(int n) const {
    // Turns a 1-based tab number into a view index, or -1 when there is no such tab, which
    // includes tab 0, the map. Within the found set the index is looked up in foundViews;
    // otherwise a place's views are consecutive, so with a first view of 40, tab 3 is view 42. The
    // result depends on st.currentPlace, st.viewCount and st.withinSet agreeing with each other.
    if (n < 1 || n > st.viewCount) return -1;
    if (st.withinSet) return st.foundViews[static_cast<std::size_t>(n - 1)];
    return ThePlaceTable().Place(st.currentPlace).firstView + n - 1;
}

bool TTwExplore::IsPanoramaTab(int n) const {
    // Tab 0 and numbers past the end give false through TabView's -1, so callers may pass
    // currentTab without checking it first.
    const int v = TabView(n);
    return v >= 0 && ThePlaceTable().IsPanoramaView(v);
}

void TTwExplore::PlaceTabs() {
    // Shows the window of tabs that starts at firstVisibleTab. With firstVisibleTab 3 and 10
    // visible slots, tabs 3 to 12 are shown and tab 3 moves to slot 0. Hidden tabs are disabled as
    // well, so a digit key cannot click a tab that is scrolled out of sight.
    const int first = st.firstVisibleTab;
    for (ViewTab* tab : ViewTabs) {
        const int n = tab->number;
        const bool shown = n >= first && n < first + st.visibleTabs && n <= st.viewCount;
        if (shown) tab->move(0, L.TabRect(n - first).top);
        tab->setVisible(shown);
        tab->setEnabled(shown);
    }
}

void TTwExplore::SetTabLook(int n, bool selected) {
    if (n < 1 || n > static_cast<int>(ViewTabs.size())) return;
    ViewTab* tab = ViewTabs[static_cast<std::size_t>(n - 1)];
    // Tabs 19 or more pixels high take the larger glyph. ShowPlace applies the same limit when it
    // resets the tabs, so the two tests must agree.
    const bool big = st.tabHeight >= 19;
    tab->resize(selected ? st.columnWidth + 2 : st.columnWidth, st.tabHeight);
    tab->fontColour = selected ? kSelectedTabFont : QColor(Qt::black);
    if (IsPanoramaTab(n)) {
        tab->glyph = selected ? (big ? PanoGlyphBDummy : PanoGlyphSBDummy)
                              : (big ? PanoGlyphDummy : PanoGlyphSDummy);
    } else {
        tab->glyph = QPixmap();
    }
    // The selected tab, which is 2 pixels wider, is brought in front of its neighbours and the
    // strip; a deselected one goes to the back.
    if (selected) {
        tab->raise();
    } else {
        tab->lower();
    }
    tab->update();
    Stripe->update();
}

void TTwExplore::SelectTab(int n) {
    SetTabLook(n, true);
}

// Restores the layout used without a panorama: step buttons visible, panorama controls hidden.
// ShowView passes hideViewer as false because it decides on the viewer itself and keeps it up
// between two panoramas; callers going to the map pass true.
void TTwExplore::DeselectTab(int n, bool hideViewer) {
    if (hideViewer && viewer_ != nullptr) viewer_->hide();
    PanoControlPanel->hide();
    StepPanel->show();
    SetTabLook(n, false);
}

void TTwExplore::ScrollTabsDown() {
    // Stops once the last slot reaches the last view. With the first visible tab at 5 and 10
    // slots, the last slot holds tab 14, so a place with 14 views scrolls no further. A place
    // whose tabs all fit never scrolls.
    if (st.firstVisibleTab + st.visibleTabs - 1 >= st.viewCount) return;
    ++st.firstVisibleTab;
    PlaceTabs();
}

void TTwExplore::ScrollTabsUp() {
    if (st.firstVisibleTab < 2) return;
    --st.firstVisibleTab;
    PlaceTabs();
}

// Scrolls as little as needed to bring tab n into the window. A tab below the window lands in the
// last slot: with 10 slots, tab 20 gives a first tab of 20 + 1 - 10 = 11. A tab above the window
// becomes the first one.
void TTwExplore::ScrollTabsTo(int n) {
    if (n > st.viewCount || n <= 0) return;
    if (n >= st.firstVisibleTab && n < st.firstVisibleTab + st.visibleTabs) return;
    st.firstVisibleTab = n >= st.firstVisibleTab ? n + 1 - st.visibleTabs : n;
    if (st.firstVisibleTab < 1) st.firstVisibleTab = 1;
    PlaceTabs();
}

// ---- showing a view ----

void TTwExplore::ShowView(int n, bool inShow) {
    // Switches the screen to tab n, from either another tab or the map. inShow tells whether the
    // slideshow is driving, in which case a panorama makes a single turn and then reports back
    // rather than spinning on.
    if (n < 1 || n > st.viewCount || st.currentPlace < 0) return;
    const PlaceTable& table = ThePlaceTable();
    const int v = TabView(n);
    const int p = st.currentTab > 0 ? TabView(st.currentTab) : -1;
    // The view after this one, wrapping from the last tab to the first; it is prefetched at the
    // end.
    const int r = n == st.viewCount ? TabView(1) : TabView(n + 1);
    // The busy flag turns away a call that arrives while another is still in progress. Each return
    // below this point has to clear it, or no view could be shown again.
    if (st.busy) return;
    st.busy = true;
    const bool panorama = table.IsPanoramaView(v);

    // Selecting the tab already on show changes nothing, except that a running slideshow needs
    // another turn of the panorama. Without it no turn-done event would come and a show of a
    // single panorama would stop.
    if (n == st.currentTab) {
        if (inShow && panorama && viewer_ != nullptr) {
            viewer_->ResetPanoView(true);
            viewer_->StopAutoSpin();
            viewer_->StartOneTurnSpin(true, panoramaSpinSpeed, this, PM_TURNDONE);
        }
        st.busy = false;
        return;
    }

    // A pending arrival timer would otherwise move on from the view now being chosen.
    StopArrivalTimers();
    const int loading = LoadingPictureIndex();
    // A load for another view is abandoned, while one for this very view is left to finish, so
    // work already done on it is kept. The panorama preload below is treated the same way.
    if (loading != -1 && loading != v) CancelPictureLoad(true);
    const int preloading = Pano().PanoPreloadingIndex.load();
    if (preloading != -1 && preloading != v) Pano().PanoCancelPreload(true);

    // The viewer is hidden when a still picture follows a panorama. Between two panoramas it stays
    // up.
    if (st.currentTab > 0 && p >= 0 && table.IsPanoramaView(p) && !panorama && viewer_ != nullptr)
        viewer_->hide();

    Bitmap* picture = panorama ? nullptr : GetPicture(v);
    // Quitting may have begun while the picture was being fetched, so it is tested again before
    // the rest of the screen is changed.
    if (Shell().Quitting) {
        st.busy = false;
        return;
    }

    // Tab 0 means the map was showing, so there is no tab to deselect and the map window is hidden
    // instead.
    if (st.currentTab > 0) {
        DeselectTab(st.currentTab, false);
    } else {
        map_->HideMapWindow();
    }

    if (panorama && viewer_ != nullptr) {
        const std::string path = DataFilePath(PicturePath(v));
        // With the engine running, the view is reset, the new panorama loaded and the window
        // raised. The first panorama goes through ShowFirstPanorama instead.
        if (Pano().engineStarted) {
            viewer_->ResetPanoView(true);
            Pano().PanoLoad(path.c_str(), 0, v);
            viewer_->show();
            viewer_->RaiseViewerWindows();
            if (inShow) {
                viewer_->SetAutoSpin(false);
                // When the turn ends the viewer sends PM_TURNDONE to this form, which moves the
                // slideshow on. Continuous spinning is switched off first, since the show wants
                // one turn and no more.
                viewer_->StartOneTurnSpin(true, panoramaSpinSpeed, this, PM_TURNDONE);
            } else {
                viewer_->SetAutoSpin(true);
            }
        } else {
            viewer_->RaiseViewerWindows();
            if (inShow) {
                viewer_->StartOneTurnSpin(false, panoramaSpinSpeed, this, PM_TURNDONE);
                viewer_->ShowFirstPanorama(path, false);
            } else {
                viewer_->ShowFirstPanorama(path, true);
            }
        }
    }

    TakeFocus();
    st.currentTab = n;
    SelectTab(n);
    // Set after DeselectTab, which has just put the panels into their state for still pictures.
    PanoControlPanel->setVisible(panorama);
    StepPanel->setVisible(!panorama);

    // A neighbouring tab is reached by a single scroll step and a distant one by a jump; either
    // way tab n ends up just inside the window.
    if (n < st.firstVisibleTab) {
        if (n == st.firstVisibleTab - 1) {
            ScrollTabsUp();
        } else {
            ScrollTabsTo(n);
        }
    } else if (n > st.firstVisibleTab + st.visibleTabs - 1) {
        if (n == st.firstVisibleTab + st.visibleTabs) {
            ScrollTabsDown();
        } else {
            ScrollTabsTo(n);
        }
    }

    if (panorama) {
        LanPicture->hide();
        PortPicture->hide();
        ShowCaption(v, true);
    } else {
        // Only a picture taller than it is wide uses the portrait box. Square pictures and a null
        // picture go to the landscape box, the latter as a black area.
        const bool portrait = picture != nullptr && picture->Height() > picture->Width();
        PictureBox* box = portrait ? PortPicture : LanPicture;
        PictureBox* other = portrait ? LanPicture : PortPicture;
        other->hide();
        box->ShowPicture(picture);
        box->show();
        ShowCaption(v, !portrait);
    }

    if (r >= 0) PrefetchPicture(r);
    st.busy = false;
}

// ---- captions ----

void TTwExplore::ShowCaption(int v, bool landscape) {
    // Fills the caption that belongs to the picture's shape and hides the other. Panoramas use the
    // landscape caption.
    QTextEdit* chosen = landscape ? LanCap : PortCap;
    QTextEdit* other = landscape ? PortCap : LanCap;
    LanCap->hide();
    PortCap->hide();
    chosen->setEnabled(true);
    other->setEnabled(false);

    const CaptionText caption = BuildCaption(ThePlaceTable(), v, landscape);
    // Latin-1 maps each byte to one character, so a length counted in the caption's bytes can be
    // used directly to split the QString below.
    const QString text =
        QString::fromLatin1(caption.text.data(), static_cast<qsizetype>(caption.text.size()));
    // Clearing the document and moving the cursor could emit selectionChanged, which
    // FollowCaptionLink would take for a user's choice of a place name.
    const QSignalBlocker block(chosen);
    QTextDocument* doc = chosen->document();
    doc->clear();
    QTextCursor cursor(doc);
    QTextBlockFormat paragraph;
    paragraph.setAlignment(landscape ? Qt::AlignHCenter : Qt::AlignLeft);
    cursor.setBlockFormat(paragraph);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat regular;
    regular.setFontWeight(QFont::Normal);
    cursor.insertText(text.left(caption.boldLength), bold);
    cursor.insertText(text.mid(caption.boldLength), regular);
    // Putting the cursor back at the start leaves nothing selected and shows the caption from its
    // top.
    QTextCursor start(doc);
    chosen->setTextCursor(start);
    chosen->show();
    st.currentView = v;
}

void TTwExplore::FollowCaptionLink(QTextEdit* control) {
    // Reacts to a selection in a caption: if the selected words lead to another place, goes there
    // and records the old place for Back. An invisible caption is ignored.
    if (!control->isVisible()) return;
    FocusTimer.stop();
    QString selection = control->textCursor().selectedText();
    // Qt marks paragraph breaks in a selection with a special Unicode character, which Latin-1
    // cannot hold; it becomes a newline before the conversion.
    selection.replace(QChar::ParagraphSeparator, '\n');
    const QByteArray bytes = selection.toLatin1();
    const bool landscape = control == LanCap;
    int a = CaptionLinkTarget(ThePlaceTable(), std::string_view(bytes.data(), bytes.size()),
                              landscape, st.withinSet);
    TakeFocus();
    if (a == -1 || a == st.currentPlace) {
        // Dropping the selection changes it again, so without the blocker this handler would be
        // called once more.
        const QSignalBlocker block(control);
        QTextCursor cursor = control->textCursor();
        cursor.setPosition(0);
        control->setTextCursor(cursor);
        return;
    }
    GoToPlace(a, true);
}

// ---- places ----

bool TTwExplore::OnePlace() const {
    return ThePlaceTable().PlaceCount == 1;
}

void TTwExplore::ShowPlace(int place) {
    // Sets the screen up for a place just arrived at: view count, tabs, step buttons, map and
    // arrival timers. st.currentPlace must already equal place, because the tab glyphs are found
    // through TabView, which reads it. An index out of range leaves everything as it was.
    const PlaceTable& table = ThePlaceTable();
    if (place < 0 || place >= table.PlaceCount) return;
    const int first = table.Place(place).firstView;
    const int next = table.View(first).nextPlaceView;
    // A place's views run up to the first view of the next place; -1 marks the last place, whose
    // views run to the end of the table.
    const int end = next == -1 ? table.ViewCount : next;
    int firstView = first;
    if (st.withinSet) {
        // Collects the found views in order, up to the number of tabs. If views 40 to 44 belong to
        // the place and just 41 and 44 are found, tab 1 shows 41 and tab 2 shows 44. Indices are
        // stored in 16 bits, so they have to stay below 65536.
        int count = 0;
        for (int v = first; v < end && count < kViewTabCount; ++v) {
            if (table.View(v).Found())
                st.foundViews[static_cast<std::size_t>(count++)] = static_cast<std::uint16_t>(v);
        }
        st.viewCount = count;
        if (count > 0) firstView = st.foundViews[0];
    } else {
        // Only 125 tabs: further views of an over-full place are not reachable.
        st.viewCount = std::min(end - first, kViewTabCount);
    }

    map_->ShowPlaceOnMap(place);

    st.currentTab = 0;
    st.firstVisibleTab = 1;
    const bool big = st.tabHeight > 18;
    // Resets the look of the tabs directly, without SetTabLook, since none is selected on arrival.
    // Tabs past the view count are reset too but are then hidden by PlaceTabs.
    for (ViewTab* tab : ViewTabs) {
        const int n = tab->number;
        const bool panorama = n <= st.viewCount && IsPanoramaTab(n);
        tab->resize(st.columnWidth, st.tabHeight);
        tab->fontColour = Qt::black;
        tab->glyph = panorama ? (big ? PanoGlyphDummy : PanoGlyphSDummy) : QPixmap();
        tab->setToolTip(
            QStringLiteral("See view %1%2")
                .arg(n)
                .arg(panorama ? QStringLiteral(" (panorama)") : QStringLiteral(" (image)")));
        tab->update();
    }
    PlaceTabs();
    // Earlier selections have restacked the tabs, so the strip is brought to the front again.
    Stripe->raise();

    const bool coast = st.withinSet && table.IsCoastTour();
    for (QPushButton* b : {NorthButton, SouthButton, EastButton, WestButton})
        b->setVisible(!coast);
    AClockButton->setVisible(coast);
    ClockButton->setVisible(coast);
    if (!coast) {
        // Inside the found set a neighbour has to be searched for in each direction. Otherwise the
        // table supplies bits, 1 north, 2 south, 4 east and 8 west; a value of 5 enables North and
        // East.
        if (st.withinSet) {
            NorthButton->setEnabled(table.StepNorth(place, true) != -1);
            SouthButton->setEnabled(table.StepSouth(place, true) != -1);
            EastButton->setEnabled(table.StepEast(place, true) != -1);
            WestButton->setEnabled(table.StepWest(place, true) != -1);
        } else {
            const int flags = table.NeighbourFlags(place);
            NorthButton->setEnabled((flags & 1) != 0);
            SouthButton->setEnabled((flags & 2) != 0);
            EastButton->setEnabled((flags & 4) != 0);
            WestButton->setEnabled((flags & 8) != 0);
        }
    }
    EyeUpButton->setEnabled(st.viewCount > st.visibleTabs);
    EyeDownButton->setEnabled(st.viewCount > st.visibleTabs);

    LanPicture->hide();
    PortPicture->hide();
    map_->ShowMapWindow();

    // Decides what follows the map. AutoView opens the first view after showInterval and AutoShow
    // starts the slideshow after the same wait; both prefetch after a third of it, so an interval
    // of 6000 ms starts loading at 2000 ms. In other modes the map stays, and prefetching waits
    // the full interval.
    switch (st.arrivalMode) {
        case ArrivalMode::AutoView:
            SchedulePrefetch(firstView, st.showInterval / 3);
            ToViewTimer.start(st.showInterval);
            break;
        case ArrivalMode::AutoShow:
            SchedulePrefetch(firstView, st.showInterval / 3);
            StartShowAfterArrival(st.showInterval);
            break;
        default:
            SchedulePrefetch(firstView, st.showInterval);
            break;
    }
}

void TTwExplore::LeavePlace(bool push, int newPlace) {
    // Must run while st.currentPlace is still the old place, since the history entry, the London
    // test and the tab being deselected all depend on it.
    const PlaceTable& table = ThePlaceTable();
    const bool valid = st.currentPlace >= 0 && st.currentPlace < table.PlaceCount;
    if (push && valid) PushBack(st.currentPlace);
    st.londonPrevious = valid && table.IsLondonPlace(st.currentPlace);
    const bool newInLondon =
        newPlace >= 0 && newPlace < table.PlaceCount && table.IsLondonPlace(newPlace);
    // The inset stays up when moving between two London places and goes when the new place is
    // outside London or invalid.
    if (st.londonPrevious && !newInLondon) map_->HideLondonInset();
    // Remembers whether a slideshow was running so that the next place continues it. This must
    // come before ToggleShow below, which sets showStopped. The peek modes are kept, as they say
    // how to return to the saved view.
    if (st.arrivalMode != ArrivalMode::PeekFromShow && st.arrivalMode != ArrivalMode::PeekFromView)
        st.arrivalMode = st.showStopped ? ArrivalMode::Stay : ArrivalMode::AutoShow;
    if (!st.showStopped) ToggleShow(false);
    // ToggleShow has just stored a resume tab for the old place, which means nothing at the new
    // one.
    st.showStartTab = 1;
    if (st.currentTab > 0) DeselectTab(st.currentTab, true);
    st.currentTab = 0;
    StopArrivalTimers();
    if (LoadingPictureIndex() != -1) CancelPictureLoad(false);
    Pano().PanoCancelPreload(false);
}

void TTwExplore::GoToPlace(int place, bool push) {
    if (place < 0 || place >= ThePlaceTable().PlaceCount) return;
    // The order matters: leaving works on the old place, and ShowPlace requires the new one to be
    // current already.
    LeavePlace(push, place);
    st.currentPlace = place;
    ShowPlace(place);
}

void TTwExplore::PushBack(int place) {
    // No history exists between ReleaseExploreScreen and the next layout, so pushes are ignored
    // and PopBack answers -1.
    if (back == nullptr) return;
    if (back->PushBack(place)) BackButton->setEnabled(true);
}

int TTwExplore::PopBack() {
    if (back == nullptr) return -1;
    const int place = back->PopBack();
    if (back->Count() == 0) BackButton->setEnabled(false);
    return place;
}

void TTwExplore::ClearBack() {
    if (back != nullptr) back->ClearBack();
    BackButton->setEnabled(false);
}

void TTwExplore::StopArrivalTimers() {
    ToViewTimer.stop();
    ToShowTimer.stop();
    ToCacheTimer.stop();
}

void TTwExplore::SchedulePrefetch(int view, int delay) {
    st.prefetchView = view;
    // Starting a running QTimer restarts it, so a later request replaces an earlier one. A
    // negative delay is raised to 0.
    ToCacheTimer.start(std::max(0, delay));
}

void TTwExplore::ToViewTimerTimer() {
    if (Shell().Quitting) return;
    // While a picture is still loading, the step is put off and tried again every 500 ms.
    if (LoadingPictureIndex() != -1) {
        ToViewTimer.start(500);
        return;
    }
    // The timer repeats by nature, so it is stopped before moving on; otherwise the screen would
    // step to a further view at the next tick.
    ToViewTimer.stop();
    NextView();
}

void TTwExplore::ToShowTimerTimer() {
    if (Shell().Quitting) return;
    if (LoadingPictureIndex() != -1) {
        ToShowTimer.start(500);
        return;
    }
    ToShowTimer.stop();
    // ToggleShow works both ways, so the test ensures that this call can start the show but cannot
    // stop one already running.
    if (st.showStopped) ToggleShow(false);
}

// ---- steps ----

// A compass step to place a; a search that found nothing disables its button.
void TTwExplore::CompassStep(QPushButton* button, int a) {
    TakeFocus();
    if (a == -1) {
        // The button stays disabled until ShowPlace works out the neighbours again on the next
        // arrival.
        button->setEnabled(false);
    } else {
        GoToPlace(a, true);
    }
}

void TTwExplore::NorthButtonClick() {
    CompassStep(NorthButton, ThePlaceTable().StepNorth(st.currentPlace, st.withinSet));
}

void TTwExplore::SouthButtonClick() {
    CompassStep(SouthButton, ThePlaceTable().StepSouth(st.currentPlace, st.withinSet));
}

void TTwExplore::EastButtonClick() {
    CompassStep(EastButton, ThePlaceTable().StepEast(st.currentPlace, st.withinSet));
}

void TTwExplore::WestButtonClick() {
    CompassStep(WestButton, ThePlaceTable().StepWest(st.currentPlace, st.withinSet));
}

void TTwExplore::ClockButtonClick() {
    const int a = ThePlaceTable().CoastNext(st.currentPlace);
    TakeFocus();
    if (a != -1) GoToPlace(a, true);
}

void TTwExplore::AClockButtonClick() {
    const int a = ThePlaceTable().CoastPrevious(st.currentPlace);
    TakeFocus();
    if (a != -1) GoToPlace(a, true);
}

void TTwExplore::BackButtonClick() {
    const int a = PopBack();
    TakeFocus();
    // push is false so that the place being left is not recorded; otherwise pressing Back
    // repeatedly would swing between two places.
    if (a != -1) GoToPlace(a, false);
}

void TTwExplore::WithinSetClick() {
    const PlaceTable& table = ThePlaceTable();
    // Without a found set there is nothing to restrict exploring to, and a disabled box must not
    // act.
    if (!table.FoundSetNonEmpty() || !WithinSet->isEnabled()) return;
    st.withinSet = WithinSet->isChecked();
    int a = st.currentPlace;
    // Turning the restriction on at a place outside the set moves to the nearest found place,
    // measured from the current position, or from 0, 0 if there is no current place.
    if (st.withinSet && (a < 0 || !table.IsFoundPlace(a))) {
        const int x = a >= 0 ? table.Place(a).x : 0;
        const int y = a >= 0 ? table.Place(a).y : 0;
        a = table.NearestFoundPlace(x, y, -1);
    }
    LeavePlace(false, a);
    st.currentPlace = a;
    ShowPlace(a);
    // The history may hold places outside the found set, which Back must not lead to while
    // exploring is restricted.
    if (st.withinSet) ClearBack();
    map_->MarkLondonInset(st.withinSet);
    map_->RepaintMap();
    TakeFocus();
}

// ---- views, the local slideshow and the map ----

void TTwExplore::TabBtnClick(int n) {
    TakeFocus();
    if (n == st.currentTab) return;
    // During a slideshow the timer paces still pictures and the end of a turn paces panoramas. The
    // timer is therefore started on going from panorama to picture and stopped on going the other
    // way.
    if (!st.showStopped) {
        const bool currentPanorama = IsPanoramaTab(st.currentTab);
        const bool newPanorama = IsPanoramaTab(n);
        if (currentPanorama && !newPanorama) ShowTimer.start(st.showInterval);
        if (newPanorama && !currentPanorama) ShowTimer.stop();
    }
    ShowView(n, !st.showStopped);
}

// Moves on by one view. From the map, where currentTab is 0, that is tab 1; after the last view
// the map returns, or tab 1 when there is just one place and so no map to choose from.
void TTwExplore::NextView() {
    TakeFocus();
    if (!st.showStopped) {
        AdvanceShow();
        return;
    }
    int a;
    if (st.currentTab < st.viewCount) {
        a = st.currentTab + 1;
    } else if (OnePlace()) {
        a = 1;
    } else {
        ShowMapFromView();
        return;
    }
    ShowView(a, false);
}

void TTwExplore::ClickNextView() {
    if (NextPButton->isEnabled()) NextPButtonClick();
}

// Starts the slideshow if it is stopped and stops it if it is running. Callers that want one of
// the two have to test st.showStopped first.
void TTwExplore::ToggleShow(bool byUser) {
    if (st.showStopped) {
        SShowButton->setDefault(true);
        // The resume tab may date from a place with more views.
        if (st.showStartTab > st.viewCount) st.showStartTab = 1;
        ShowView(st.showStartTab, true);
        st.showLaps = 1;
        if (!IsPanoramaTab(st.showStartTab)) ShowTimer.start(st.showInterval);
        st.showStopped = false;
        SShowButton->setIcon(QIcon(GlyphDummyS));
        return;
    }
    if (IsPanoramaTab(st.currentTab) && viewer_ != nullptr) {
        viewer_->StopAutoSpin();
        if (byUser) viewer_->SetAutoSpin(true);  // the panorama keeps turning for the user
    }
    ShowTimer.stop();
    SShowButton->setDefault(false);
    // A show stopped during its first lap resumes where it was; after a full lap it starts again
    // from tab 1.
    st.showStartTab = st.showLaps == 1 ? st.currentTab : 1;
    if (st.showStartTab < 1) st.showStartTab = 1;
    st.showStopped = true;
    SShowButton->setIcon(QIcon(GlyphDummyN));
}

void TTwExplore::AdvanceShow() {
    // The next view waits a full interval while a picture is still loading, rather than cutting
    // that load short.
    if (LoadingPictureIndex() != -1) {
        ShowTimer.stop();
        ShowTimer.start(st.showInterval);
        return;
    }
    const int a = st.currentTab < st.viewCount ? st.currentTab + 1 : 1;
    ShowView(a, !st.showStopped);
    // Counts a lap each time the starting tab comes round. Started at tab 3 of 5 with a count of
    // 1, the show passes 4, 5, 1 and 2, and reaching 3 makes it 2. The limit stops a show left
    // running from counting up endlessly.
    if (st.currentTab == st.showStartTab && st.showLaps < 1000) ++st.showLaps;
    ShowTimer.stop();
    // For a panorama no timer is started, since PM_TURNDONE brings on the next view.
    if (!IsPanoramaTab(a)) ShowTimer.start(st.showInterval);
}

// Marks the show as running while the map is still up, leaving the first view to the timer. With
// currentTab at 0 the first tick shows tab 1, and as that is the starting tab the lap count rises
// from 0 to 1.
void TTwExplore::StartShowAfterArrival(int interval) {
    SShowButton->setDefault(true);
    st.showStartTab = 1;
    st.showLaps = 0;
    st.currentTab = 0;
    ShowTimer.start(interval);
    st.showStopped = false;
    SShowButton->setIcon(QIcon(GlyphDummyS));
}

void TTwExplore::TurnDone() {
    if (Shell().Quitting) return;
    const int next = st.currentTab < st.viewCount ? st.currentTab + 1 : 1;
    // The viewer is taken away before a still picture is fetched, so the finished panorama does
    // not linger during a load.
    if (!IsPanoramaTab(next) && viewer_ != nullptr) viewer_->hide();
    AdvanceShow();
}

void TTwExplore::ShowMapFromView() {
    if (OnePlace()) return;
    if (!st.showStopped) ToggleShow(false);
    // The tab has to be deselected before currentTab becomes 0, or its selected look would be left
    // behind.
    if (st.currentTab > 0) DeselectTab(st.currentTab, true);
    st.currentTab = 0;
    LanPicture->hide();
    PortPicture->hide();
    map_->ShowMapWindow();
}

void TTwExplore::SaveViewState() {
    // Must be called before the slideshow is stopped, since the arrival mode records whether it
    // was running. The found set's id is saved too, so that a change of set can be detected on
    // return.
    st.arrivalMode = st.showStopped ? ArrivalMode::PeekFromView : ArrivalMode::PeekFromShow;
    st.savedView = {st.currentPlace, st.currentTab, st.withinSet, ThePlaceTable().FoundSetId()};
}

void TTwExplore::StartMapPeek() {
    if (OnePlace() || st.currentTab == 0) return;
    SaveViewState();
    ShowMapFromView();
}

void TTwExplore::EndMapPeek() {
    // Returns from the map to the saved view if place, restriction and found set are unchanged.
    // Otherwise it opens the first view of the new place, or restarts the show there, unless a
    // view is already open.
    const SavedView& saved = st.savedView;
    const bool same = st.currentPlace == saved.place && st.withinSet == saved.withinSet &&
                      ThePlaceTable().FoundSetId() == saved.setId;
    if (same) {
        if (st.arrivalMode == ArrivalMode::PeekFromShow) {
            // These values make ToggleShow resume at the saved tab and count it as the first lap.
            st.showLaps = 1;
            st.showStartTab = saved.tab;
            if (st.showStopped) ToggleShow(false);
            st.arrivalMode = ArrivalMode::AutoShow;
        } else {
            ShowView(saved.tab, !st.showStopped);
            st.arrivalMode = ArrivalMode::AutoView;
        }
    } else if (st.currentTab > 0) {
        st.arrivalMode = ArrivalMode::AutoView;
    } else if (st.arrivalMode == ArrivalMode::PeekFromShow) {
        st.arrivalMode = ArrivalMode::AutoShow;
        // The handler is called directly so that the show starts without delay. It stops the timer
        // if nothing is loading and re-arms it for another 500 ms if something is. The other
        // branch below works the same way.
        ToShowTimer.start(500);
        ToShowTimerTimer();
    } else {
        st.arrivalMode = ArrivalMode::AutoView;
        ToViewTimer.start(500);
        ToViewTimerTimer();
    }
}

void TTwExplore::ShowImagesWideClick(bool byUser) {
    // The tick here still shows the state before the change. Leaving wide mode gives the box a 3
    // to 2 shape centred in its former width: 1000 by 600 becomes 900 by 600 at left 50. Entering
    // it widens the box up to the map button.
    if (ShowImagesWide->isChecked()) {
        const int oldWidth = LanPicture->width();
        const int h = LanPicture->height();
        const int w = h * 3 / 2;
        LanPicture->setGeometry((oldWidth - w) / 2, 0, w, h);
        ShowImagesWide->setChecked(false);
    } else {
        LanPicture->setGeometry(0, 0, MapButton->x(), LanPicture->height());
        ShowImagesWide->setChecked(true);
    }
    // Keeps the resampling target the same size as the box, as ShowPicture relies on it.
    LanPicture->bitmap.SetFormat(LanPicture->width(), LanPicture->height(), 24);
    if (!byUser) return;
    if (LanPicture->isVisible() && st.currentTab > 0) {
        const int tab = st.currentTab;
        // ShowView returns early for the tab already on show, so currentTab is cleared to make it
        // fetch and fit the picture again.
        st.currentTab = 0;
        ShowView(tab, !st.showStopped);
    }
    if (slideshowWideImages) slideshowWideImages();
}

// ---- leaving and returning ----

void TTwExplore::ShowAppWindow(WindowId id) {
    if (AppWindow* w = Shell().Windows.Get(id)) w->ShowWindow();
}

void TTwExplore::IconImageClick() {
    if (OnePlace()) return;
    // Saved before hide(), because hiding runs FormHide, whose LeavePlace stops the show and
    // clears the tab. The peek mode set here survives that, and FormShow uses it to bring the view
    // back.
    if (st.currentTab > 0) SaveViewState();
    ShowAppWindow(WindowId::HomeWin);
    if (viewer_ != nullptr) {
        viewer_->StopAutoSpin();
        viewer_->hide();
    }
    hide();
}

void TTwExplore::CloseBtnClick() {
    if (st.currentTab > 0) SaveViewState();
    TakeFocus();
    ConfirmExit(kReturnExplore);
}

void TTwExplore::TitlePanelClick() {
    if (AppWindow* box = Shell().Windows.Get(WindowId::UpgradeBox)) box->ShowModal();
}

void TTwExplore::EMinimiseClick() {
    StopArrivalTimers();
    if (!st.showStopped) ToggleShow(false);
    if (QWidget* top = window()) top->showMinimized();
}

void TTwExplore::FormHide() {
    // Passing the current place as the new one keeps the London inset, and nothing is added to the
    // history.
    LeavePlace(false, st.currentPlace);
    map_->HideMapWindow();
}

void TTwExplore::FormShow() {
    const PlaceTable& table = ThePlaceTable();
    // Qt can send a show event before the layout exists, when there are no tabs or history to work
    // with.
    if (!layoutDone || table.PlaceCount <= 0) return;
    if (st.currentPlace < 0 || st.currentPlace >= table.PlaceCount) st.currentPlace = 0;
    const ArrivalMode remembered = st.arrivalMode;
    const bool peekSaved =
        remembered == ArrivalMode::PeekFromShow || remembered == ArrivalMode::PeekFromView;
    // The peek is set aside while the place is set up. If the saved view no longer matches, the
    // mode stays at Stay and the map remains on show.
    if (peekSaved) st.arrivalMode = ArrivalMode::Stay;
    ShowPlace(st.currentPlace);
    map_->MarkLondonInset(st.withinSet);
    if (st.withinSet) ClearBack();
    WithinSet->setEnabled(false);
    {
        const QSignalBlocker block(WithinSet);
        WithinSet->setChecked(st.withinSet);
    }
    WithinSet->setEnabled(table.FoundSetNonEmpty());
    const SavedView& saved = st.savedView;
    if (peekSaved && st.currentPlace == saved.place && st.withinSet == saved.withinSet &&
        table.FoundSetId() == saved.setId) {
        st.arrivalMode = remembered;
        EndMapPeek();
    }
    if (OnePlace()) {
        // No place has index -1, so the saved view cannot match, and EndMapPeek goes straight to
        // the first view or the show unless a view is already open.
        st.savedView.place = -1;
        EndMapPeek();
    }
    TakeFocus();
}

void TTwExplore::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for instance when the window is restored
    // after being minimised, and must not reset the screen.
    if (!e->spontaneous()) FormShow();
}

void TTwExplore::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!e->spontaneous() && layoutDone) FormHide();
}

// ---- keys ----

namespace {

// The keys that belong to the panorama while it is shown.
bool IsViewerKey(int key) {
    switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_A:
        case Qt::Key_H:
        case Qt::Key_Z:
        case Qt::Key_F2:
        case Qt::Key_F3:
            return true;
        default:
            return false;
    }
}

}  // namespace

void TTwExplore::Click(QAbstractButton* button) {
    // A key that stands for a button must respect that button's disabled state, so shortcuts go
    // through here.
    if (button != nullptr && button->isEnabled()) button->click();
}

void TTwExplore::FormKeyDown(QKeyEvent* e) {
    // The common key handler for the form, the captions and the viewer. Panorama keys come first,
    // then Alt combinations, then digits and the rest; a key matching none of these acts as Next.
    if (Shell().Quitting) return;
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (viewer_ != nullptr && viewer_->isVisible() &&
        !(mods & (Qt::AltModifier | Qt::ControlModifier)) && IsViewerKey(key)) {
        // Keys meant for the panorama are passed on to it unless they came from it, as sending
        // those back would loop. Either way they go no further here, so the arrows turn the
        // panorama and do not step to another place.
        if (!fromViewer_) {
            QKeyEvent copy(QEvent::KeyPress, key, mods, e->text(), e->isAutoRepeat());
            QCoreApplication::sendEvent(viewer_, &copy);
        }
        return;
    }
    if (mods & Qt::AltModifier) {
        switch (key) {
            case Qt::Key_A:
                ShowAbout();
                break;
            case Qt::Key_H:
                ShowHelp();
                break;
            case Qt::Key_P:
                if (map_->MapWindowVisible()) {
                    map_->PrintMap();
                } else {
                    PrintImage();
                }
                break;
            case Qt::Key_U:
                PrintSetup();
                break;
            default:
                break;
        }
        return;
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Digits 1 to 9 click the tab of that number. Tabs scrolled out of view are disabled, so
        // Click ignores them.
        const int n = key - Qt::Key_0;
        if (n <= static_cast<int>(ViewTabs.size()))
            Click(ViewTabs[static_cast<std::size_t>(n - 1)]);
        return;
    }
    // The arrow keys follow the step buttons on show: left and right go round the coast on a coast
    // tour, when up and down do nothing.
    const bool coast = ClockButton->isVisible() || AClockButton->isVisible();
    switch (key) {
        case Qt::Key_F1:
            ShowHelp();
            break;
        case Qt::Key_Escape:
            // While the local slideshow runs its button is the screen's cancel button.
            if (!st.showStopped) {
                Click(SShowButton);
            } else {
                ShowHelp();
            }
            break;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            Click(BackButton);
            break;
        case Qt::Key_Shift:
        case Qt::Key_Control:
            // Holding Shift or Control peeks at the map. Auto-repeat, or pressing the second key
            // during a peek, must not save the state again.
            if (st.arrivalMode != ArrivalMode::PeekFromShow &&
                st.arrivalMode != ArrivalMode::PeekFromView && !e->isAutoRepeat())
                StartMapPeek();
            break;
        case Qt::Key_PageUp:
            if (EyeUpButton->isEnabled()) ScrollTabsUp();
            break;
        case Qt::Key_PageDown:
            if (EyeDownButton->isEnabled()) ScrollTabsDown();
            break;
        case Qt::Key_Home:
            if (!OnePlace()) IconImageClick();
            break;
        case Qt::Key_Left:
            Click(coast ? AClockButton : WestButton);
            break;
        case Qt::Key_Right:
            Click(coast ? ClockButton : EastButton);
            break;
        case Qt::Key_Up:
            if (!coast) Click(NorthButton);
            break;
        case Qt::Key_Down:
            if (!coast) Click(SouthButton);
            break;
        case Qt::Key_0:
            if (MapButton->isEnabled()) ShowMapFromView();
            break;
        case Qt::Key_F5:
            Click(SShowButton);
            break;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            break;  // modifier keys alone are not keys the user typed
        default:
            Click(NextPButton);
            break;
    }
}

void TTwExplore::FormKeyUp(QKeyEvent* e) {
    // The viewer keeps turning or tilting while it believes a key is down.
    if (viewer_ != nullptr && !fromViewer_ && IsViewerKey(e->key())) {
        QKeyEvent copy(QEvent::KeyRelease, e->key(), e->modifiers(), e->text(), e->isAutoRepeat());
        QCoreApplication::sendEvent(viewer_, &copy);
    }
    if ((e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control) && !e->isAutoRepeat() &&
        (st.arrivalMode == ArrivalMode::PeekFromShow ||
         st.arrivalMode == ArrivalMode::PeekFromView))
        EndMapPeek();
}

// Entry point for keys received by the viewer. The flag is set around the call so that FormKeyDown
// and FormKeyUp do not send the key back to it.
void TTwExplore::KeyDown(QKeyEvent* e) {
    fromViewer_ = true;
    FormKeyDown(e);
    fromViewer_ = false;
}

void TTwExplore::KeyUp(QKeyEvent* e) {
    fromViewer_ = true;
    FormKeyUp(e);
    fromViewer_ = false;
}

void TTwExplore::keyPressEvent(QKeyEvent* e) {
    FormKeyDown(e);
}

void TTwExplore::keyReleaseEvent(QKeyEvent* e) {
    FormKeyUp(e);
}

void TTwExplore::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    // The keys this screen passed to the viewer may be let go where we cannot see it.
    if (viewer_ != nullptr) viewer_->ReleaseHeldKeys();
}

bool TTwExplore::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ToolTip &&
        (watched == LanCap || watched == PortCap || watched == LanCap->viewport() ||
         watched == PortCap->viewport())) {
        return true;
    }
    if (watched == LanCap || watched == PortCap) {
        // Gives the user a second to double-click a place name before the form takes the keyboard
        // back.
        if (e->type() == QEvent::FocusIn) FocusTimer.start(1000);
        // Keys typed in a caption act as if typed on the form. Returning true keeps the text edit
        // from also using them, for example to move its cursor.
        if (e->type() == QEvent::KeyPress) {
            FormKeyDown(static_cast<QKeyEvent*>(e));
            return true;
        }
        if (e->type() == QEvent::KeyRelease) {
            FormKeyUp(static_cast<QKeyEvent*>(e));
            return true;
        }
    } else if (watched == MapButton) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() != Qt::RightButton && st.currentTab > 0) ShowMapFromView();
        } else if (e->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::RightButton && (st.arrivalMode == ArrivalMode::PeekFromShow ||
                                                   st.arrivalMode == ArrivalMode::PeekFromView))
                EndMapPeek();
        }
    } else if (watched == TitlePanel && e->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) TitlePanelClick();
        return true;
    }
    return Form<QWidget>::eventFilter(watched, e);
}

void TTwExplore::contextMenuEvent(QContextMenuEvent* e) {
    EPopupMenu->exec(e->globalPos());
}

bool TTwExplore::event(QEvent* e) {
    // The viewer was given this form and this event number by StartOneTurnSpin; the event says
    // that the panorama has completed its turn.
    if (static_cast<int>(e->type()) == PM_TURNDONE) {
        TurnDone();
        return true;
    }
    return Form<QWidget>::event(e);
}

// ---- what the viewer and the maps ask ----

void TTwExplore::ShowHelp() {
    ShowAppWindow(WindowId::HelpWin);
}

void TTwExplore::ShowAbout() {
    if (AppWindow* box = Shell().Windows.Get(WindowId::AboutBox)) box->ShowModal();
}

void TTwExplore::ShowTiltLimitState(int state) {
    // The state is a set of bits: 2 disables tilting up and 1 tilting down, so 0 leaves both
    // buttons enabled.
    TiltUpButton->setEnabled((state & 2) == 0);
    TiltDownButton->setEnabled((state & 1) == 0);
}

void TTwExplore::ShowZoomLimitState(int state) {
    // Unlike the tilt state this is a plain value: 1 disables zooming in, 2 disables zooming out,
    // and others leave both enabled.
    ZoomInButton->setEnabled(state != 1);
    ZoomOutButton->setEnabled(state != 2);
}

void TTwExplore::ShowAutoSpin(bool on) {
    AutoSpinButton->setIcon(QIcon(on ? AutoSpinArrowDummy : AutoSpinGreyArrowDummy));
}

void TTwExplore::ShowHintState(bool on) {
    HelpHintButton->setIcon(QIcon(on ? HelpHintOnDummy : HelpHintOffDummy));
}

bool TTwExplore::ButtonHeld(bool tilt, int direction) {
    // Tells whether the button for a given movement is being held. A negative direction means up
    // or left, codes 1 and 3; otherwise down or right, codes 2 and 4. With tilt false and
    // direction -1 it is true just while the turn-left button is down.
    if (!st.panelButtonHeld) return false;
    if (tilt) return heldButton_ == (direction < 0 ? 1 : 2);
    return heldButton_ == (direction < 0 ? 3 : 4);
}

}  // namespace tourview
