/*
 * Composes the visible part of the map into canvas_, recolours the flashing mark there on timer
 * ticks, and copies the buffer to the screen in paint events. MapLayout has to succeed first: it
 * sets mapReady, without which composing, scrolling, clicks and hints do nothing. Scrolling leads
 * to FormPaint, which rebuilds the whole buffer, while a flash tick touches one mark and flips
 * flashPhase, a flag the London inset also reads for its ring. Clicks go out through the explore
 * link, and the explore screen steers the window through the MapLink methods.
 */
#include "TwMap.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include "Datatables.h"
#include "Hints.h"
#include "MapGeometry.h"
#include "Printing.h"
#include "Startup.h"
#include "TwLon.h"
#include "TwMapKey.h"

namespace tourview {

namespace {

constexpr int kHintPauseMs = 500;
constexpr int kHintReshowMs = 1500;
// Longer than the reshow delay, so with the pointer at rest it is the recheck after 1500 ms that
// takes the hint down.
constexpr int kHintHidePauseMs = 2000;
constexpr int kHintRadius = 8;

// Also turns away -1, the value of flashPlace before a place has been chosen.
bool ValidPlace(int place) {
    return place >= 0 && place < ThePlaceTable().PlaceCount;
}

QString PlaceNameOf(int place) {
    const PlaceTable& t = ThePlaceTable();
    // The place itself is not checked, so callers pass a valid one. The name comes from its first
    // view; a place without a valid first view gives an empty string.
    const int view = t.Place(place).firstView;
    if (view < 0 || view >= t.ViewCount) return {};
    const std::string_view name = t.View(view).PlaceName();
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

TMapWin::TMapWin(Stage* stage, ExploreLink* explore) {
    setObjectName("MapWin");
    SetExploreLink(explore);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    setPalette(pal);
    setAutoFillBackground(false);
    if (stage != nullptr) stage->AddOverlay(this);

    // The scroll bars lie over the map's right and bottom edges: the map keeps the whole
    // window as its client, the picture area's size.
    HorzScrollBar = new QScrollBar(Qt::Horizontal, this);
    VertScrollBar = new QScrollBar(Qt::Vertical, this);
    HorzScrollBar->setRange(0, 0);
    VertScrollBar->setRange(0, 0);
    HorzScrollBar->hide();
    VertScrollBar->hide();
    for (QScrollBar* bar : {HorzScrollBar, VertScrollBar}) {
        bar->setFocusPolicy(Qt::NoFocus);
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] {
            // Set while code moves the bars, so that a change of both values is composed once by
            // the caller and not once for each bar.
            if (settingScroll_) return;
            FormPaint();
            update();
        });
    }

    FlashTimer.setInterval(50);
    QObject::connect(&FlashTimer, &QTimer::timeout, this, [this] { FlashTimerTimer(); });
    hintPause_.setSingleShot(true);
    hintPause_.setInterval(kHintPauseMs);
    QObject::connect(&hintPause_, &QTimer::timeout, this, [this] { ShowHintNow(); });
    hintReshow_.setSingleShot(true);
    hintReshow_.setInterval(kHintReshowMs);
    QObject::connect(&hintReshow_, &QTimer::timeout, this, [this] { ShowHintNow(); });

    BuildMenu();
}

TMapWin::~TMapWin() {
    FlashTimer.stop();
    hintPause_.stop();
    hintReshow_.stop();
}

// Entries created hidden are connected like the others, so making one visible is all it takes to
// put it to use.
void TMapWin::BuildMenu() {
    MapPopupMenu = new QMenu(this);
    MapPopupMenu->setObjectName("MapPopupMenu");
    auto add = [this](const char* name, const QString& caption, bool visible) {
        QAction* a = MapPopupMenu->addAction(caption);
        a->setObjectName(name);
        a->setVisible(visible);
        return a;
    };
    MMinimise = add("MMinimise", "Mi&nimise", false);
    QObject::connect(MMinimise, &QAction::triggered, this, [this] { MMinimiseClick(); });
    MSeparate1 = MapPopupMenu->addSeparator();
    MSeparate1->setObjectName("MSeparate1");
    MSeparate1->setVisible(false);
    About = add("About", "&About...", true);
    QObject::connect(About, &QAction::triggered, this, [this] { AboutClick(); });
    Help = add("Help", "&Help...", true);
    Help->setShortcut(QKeySequence(Qt::Key_F1));
    QObject::connect(Help, &QAction::triggered, this, [this] { HelpClick(); });
    N1 = MapPopupMenu->addSeparator();
    N1->setObjectName("N1");
    MCopyMap = add("MCopyMap", "&Copy Map", false);
    QObject::connect(MCopyMap, &QAction::triggered, this, [this] { MCopyMapClick(); });
    PrintMapItem = add("PrintMap", "Print &Map", true);
    QObject::connect(PrintMapItem, &QAction::triggered, this, [this] { PrintMapClick(); });
    PrintSetupItem = add("PrintSetup", "Print Set&up...", true);
    QObject::connect(PrintSetupItem, &QAction::triggered, this, [this] { PrintSetupClick(); });
}

// ---- start-up and shutdown ----

bool TMapWin::LoadFailed() {
    // The state is cleared before the error is raised, so whatever runs during or after FatalError
    // finds no map. The result is false in every case.
    tiles_.Release();
    mapReady = false;
    Shell().FatalError(kCannotReadMapFiles);
    return false;
}

void TMapWin::MapLayout() {
    if (Shell().Quitting) return;
    RunStartupChecks();
    if (Shell().Quitting) return;
    const Environment& env = Shell().env;
    const PlaceTable& table = ThePlaceTable();
    if (table.PlaceCount <= 1) {
        // One place: the map is never built or shown.
        setAutoFillBackground(true);
        return;
    }

    // Set before the loading starts; each failure below goes through LoadFailed, which clears it
    // again.
    mapReady = true;
    const int lanW = PictureAreaWidth(env.screenWidth);
    const int lanH = PictureAreaHeight(env.screenHeight);
    setGeometry(0, 0, lanW, lanH);

    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Setting ranges and values can emit valueChanged, and there is no buffer to compose into yet.
    settingScroll_ = true;
    HorzScrollBar->setGeometry(0, lanH - extent, lanW - extent, extent);
    VertScrollBar->setGeometry(lanW - extent, 0, extent, lanH - extent);
    // The bars lie over the map's edges: their ranges reach the strips beneath them.
    HorzScrollBar->setRange(0, std::max(table.ColumnCount - (lanW - extent), 0));
    // For example, with 1000 rows, a height of 600 and bars 16 thick the maximum is 416: the last
    // row, 999, then lies at y 583, just above the horizontal bar at 584. A map smaller than the
    // window gives 0, so it cannot be scrolled.
    VertScrollBar->setRange(0, std::max(table.RowCount - (lanH - extent), 0));
    HorzScrollBar->setPageStep(lanW);
    VertScrollBar->setPageStep(lanH);
    // The step grows with the screen: 8 pixels at a width of 800, 10 at 1024 (8192 / 800, rounded
    // down). Multiplying first matters, as 8 / 800 alone would be 0 in integers.
    HorzScrollBar->setSingleStep(env.screenWidth * 8 / 800);
    VertScrollBar->setSingleStep(env.screenHeight * 8 / 600);
    HorzScrollBar->setValue(0);
    VertScrollBar->setValue(0);
    // Without tracking a dragged bar reports its value only on release, which spares a composition
    // for each step of the drag.
    const bool track = !(env.lowMemory || env.isWindows95);
    HorzScrollBar->setTracking(track);
    VertScrollBar->setTracking(track);
    HorzScrollBar->show();
    VertScrollBar->show();
    settingScroll_ = false;

    // Covers the tiles under the window at scroll position 0. It has to be set before the loop,
    // which asks it what to load when memory is low.
    tiles_.SetLoadedWindow({0, lanW / kTileWidth, 0, lanH / kTileHeight});
    for (int c = 0; c < kTileColumns; ++c)
        for (int r = 0; r < kTileRows; ++r) {
            // Each file is checked even when low memory keeps its tile from being loaded now, so a
            // missing one stops the start-up and not a later scroll.
            if (!FileReadable(DataPath(MapTileName(c, r)))) {
                LoadFailed();
                return;
            }
            if (env.lowMemory && !tiles_.LoadedWindow().Contains(c, r)) continue;
            if (!LoadMapTile(c, r, tiles_.Tile(c, r))) {
                LoadFailed();
                return;
            }
        }
    IndexedPicture mini;
    if (!LoadMapPicture(DataPath(kMiniLonFile), {}, mini) || mini.width != kLondonWidth ||
        mini.height != kLondonHeight) {
        LoadFailed();
        return;
    }
    londonPictures_.mini1 = ToPixelImage(mini);

    setMouseTracking(true);  // the hints follow the pointer
    // The smallest scroll position that still shows London's right edge. If London began at 500
    // and were 64 wide in a client of 400, the limit would be 164: the client then covers 164 to
    // 563, and London's last column is 563.
    londonLimitX = kLondonLeft + kLondonWidth - ClientWidth();
    londonLimitY = kLondonTop + kLondonHeight - ClientHeight();
    // mini2 starts as a copy of the loaded picture and is the one that FormPaint hands to the
    // painting.
    londonPictures_.mini2.AssignFrom(londonPictures_.mini1);
    canvas_ = QImage(ClientWidth(), ClientHeight(), QImage::Format_RGB32);
    canvas_.fill(kDarkBlue);
    composed_ = false;
}

void TMapWin::ReleaseMap() {
    if (!mapReady) return;
    FlashTimer.stop();
    tiles_.Release();
    mapReady = false;
}

// ---- composition ----

PixelCanvas TMapWin::CanvasPixels() {
    // The row length is given in pixels, hence the division by 4. Calling bits() first detaches
    // the image from any copy that shares its data, so writing here leaves such copies unchanged.
    // The result is valid only while canvas_ keeps this buffer, so it is fetched anew for each
    // use.
    return {reinterpret_cast<std::uint32_t*>(canvas_.bits()), canvas_.width(), canvas_.height(),
            static_cast<int>(canvas_.bytesPerLine() / 4)};
}

void TMapWin::EnsureComposed() {
    // composed_ stays true after the first composition, so this does not notice later changes of
    // scroll position or state; those need a call of FormPaint.
    if (!composed_) FormPaint();
}

void TMapWin::FormPaint() {
    if (!mapReady || canvas_.isNull()) return;
    // Set before the work is done because FlashMark, called at the end, runs EnsureComposed, which
    // would otherwise enter FormPaint again without end.
    composed_ = true;
    const int sx = ScrollX(), sy = ScrollY();
    const ExploreState& state = TheExploreState();

    // The window's own steps belong to a paint of the window on screen; a hidden map is
    // only composed, ready for its showing.
    if (isVisible()) {
        // The inset shows only while the whole London area lies inside the client: the scroll
        // position must not be past its left or top edge, nor below the limits for its right and
        // bottom edges.
        if (state.londonWanted && london_ != nullptr) {
            london_->setVisible(sx <= kLondonLeft && sx >= londonLimitX && sy <= kLondonTop &&
                                sy >= londonLimitY);
        }
        AppWindows& windows = Shell().Windows;
        if (windows.Visible(WindowId::HelpWin) && !SharedPrintBoxes().printDialogOpen &&
            !SharedPrintBoxes().setupDialogOpen)
            windows.Get(WindowId::HelpWin)->BringToFront();
        if (windows.Visible(WindowId::AboutBox)) windows.Get(WindowId::AboutBox)->BringToFront();
    }

    // The whole client is composed each time; the clip is the window.
    const ClipRect clip{0, 0, ClientWidth(), ClientHeight()};
    if (Shell().env.lowMemory) {
        // The corners are inclusive, hence the - 1: with tiles 100 wide, a client of 200 at scroll
        // 0 ends at pixel 199 in tile 1, while 200 would bring in tile 2.
        const TileRange visible =
            TilesUnder(sx, sy, sx + ClientWidth() - 1, sy + ClientHeight() - 1);
        const TileRange clipTiles =
            TilesUnder(sx + clip.left, sy + clip.top, sx + clip.right - 1, sy + clip.bottom - 1);
        // A tile that cannot be read any more stays blank rather than stopping the paint.
        failedTileLoads += tiles_.FollowVisibleArea(visible, clipTiles, LoadMapTile);
    }
    canvas_.fill(kDarkBlue);
    PixelCanvas pixels = CanvasPixels();
    MapPaintInput in;
    in.table = &ThePlaceTable();
    in.tiles = &tiles_;
    in.miniLondon = &londonPictures_.mini2;
    in.sx = sx;
    in.sy = sy;
    in.withinSet = state.withinSet;
    const bool metLondon = PaintMapArea(pixels, in, clip);
    if (metLondon && state.londonWanted && flashPhase) FlashMark(flashPlace);
}

void TMapWin::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!mapReady) {
        painter.fillRect(rect(), kDarkBlue);
        return;
    }
    EnsureComposed();
    painter.drawImage(0, 0, canvas_);
}

void TMapWin::RepaintMap() {
    if (!mapReady) return;
    FormPaint();
    // repaint draws at once, where update would wait for the event loop, so the new map is on
    // screen when the caller goes on.
    repaint();
}

void TMapWin::ScrollTo(int sx, int sy) {
    if (!mapReady) return;
    // The bars clamp values outside their ranges, so the position reached may differ from the one
    // asked for; FormPaint reads it back from them.
    settingScroll_ = true;
    HorzScrollBar->setValue(sx);
    VertScrollBar->setValue(sy);
    settingScroll_ = false;
    FormPaint();
    repaint();
}

// ---- flashing ----

void TMapWin::StartMapFlash() {
    // Resets the phase without touching any picture, so mark and ring should already be in their
    // plain state, as StopMapFlash leaves them. The first tick comes after 50 ms, so a newly
    // chosen place reacts almost at once; later ticks are 700 ms apart.
    flashPhase = false;
    FlashTimer.setInterval(50);
    FlashTimer.start();
}

void TMapWin::FlashTimerTimer() {
    if (Shell().Quitting) {
        FlashTimer.stop();
        return;
    }
    // Mark and ring are changed under the old phase, which is flipped afterwards. From false, the
    // mark turns dark, the ring is drawn and the phase becomes true; the next tick restores the
    // colour, removes the ring and returns to false.
    FlashMark(flashPlace);
    if (TheExploreState().londonWanted && london_ != nullptr) london_->ToggleLondonRing(flashPlace);
    flashPhase = !flashPhase;
    FlashTimer.setInterval(700);
}

void TMapWin::FlashMark(int place) {
    if (!mapReady || !ValidPlace(place)) return;
    EnsureComposed();
    const PlaceTable& t = ThePlaceTable();
    const int colour = MarkColourOf(t, place, TheExploreState().withinSet);
    PixelCanvas pixels = CanvasPixels();
    // Turns map coordinates into buffer coordinates, which lie outside the buffer for a place
    // scrolled out of view: x 100 at scroll 250 gives -150.
    const int x = t.Place(place).x - ScrollX(), y = t.Place(place).y - ScrollY();
    if (!flashPhase)
        FillMark(pixels, x, y, colour, kMarkDark);
    else
        FillMark(pixels, x, y, kMarkDark, colour);
    update();
}

void TMapWin::StopMapFlash() {
    FlashTimer.stop();
    // The tick also sets an interval, but that does not start a stopped timer again.
    if (flashPhase) FlashTimerTimer();  // one more tick restores the colour
}

void TMapWin::SetFlashPlace(int place) {
    // Has to come before flashPlace changes, because the restoring tick works on flashPlace:
    // otherwise the old mark would stay dark and the new one would be restored in its stead.
    if (FlashTimer.isActive()) StopMapFlash();
    flashPlace = place;
    StartMapFlash();
}

// ---- showing and hiding ----

bool TMapWin::SlideshowVisible() const {
    return Shell().Windows.Visible(WindowId::ShowWin);
}

void TMapWin::ShowPlaceOnMap(int place) {
    if (!mapReady || !ValidPlace(place)) return;
    ExploreState& state = TheExploreState();
    const PlaceTable& t = ThePlaceTable();
    if (t.IsLondonPlace(place)) {
        if (!state.londonPrevious) state.londonWanted = true;
    } else {
        // The ring is removed while flashPhase still tells whether it is drawn. The restoring tick
        // inside SetFlashPlace skips the ring once londonWanted is false, so it would stay in the
        // picture.
        if (state.londonWanted && london_ != nullptr && ValidPlace(flashPlace))
            london_->RemoveLondonRing(flashPlace);
        state.londonWanted = false;
    }
    SetFlashPlace(place);
    if (!SlideshowVisible() && key_ != nullptr) key_->SetPlaceLine(PlaceNameOf(place));

    const ScrollDecision d =
        DecideMapScroll(t.Place(place).x, t.Place(place).y, ScrollX(), ScrollY(), ClientWidth(),
                        ClientHeight(), t.ColumnCount, t.RowCount);
    // The flash has been restarted by now, so the scrolled map is composed in the plain phase.
    // With no scroll needed the buffer is kept as it is.
    if (d.direction != MapScroll::None) ScrollTo(d.sx, d.sy);
}

void TMapWin::ShowMapWindow() {
    if (!mapReady) return;
    show();
    if (key_ != nullptr && !SlideshowVisible()) key_->show();
    // A first setting from londonWanted alone; FormPaint below hides the inset again if London is
    // not wholly in view.
    if (london_ != nullptr) london_->setVisible(TheExploreState().londonWanted);
    StartMapFlash();
    // Keyboard focus inside the map or its key is dropped; focus anywhere else is left alone.
    if (QWidget* focus = QApplication::focusWidget();
        focus != nullptr && (isAncestorOf(focus) || (key_ != nullptr && key_->isAncestorOf(focus))))
        focus->clearFocus();
    // The order of the raises makes the stack: map, key, London inset, then Help and About on top.
    raise();
    if (key_ != nullptr) key_->raise();
    if (london_ != nullptr) london_->raise();
    AppWindows& windows = Shell().Windows;
    for (WindowId id : {WindowId::HelpWin, WindowId::AboutBox})
        if (windows.Visible(id)) windows.Get(id)->BringToFront();
    FormPaint();
    update();
}

void TMapWin::HideMapWindow() {
    // Done first so that mark and ring are back in their plain state, which the next StartMapFlash
    // takes for granted.
    StopMapFlash();
    CancelHint();
    if (london_ != nullptr) london_->hide();
    hide();
    if (key_ != nullptr) key_->hide();
}

void TMapWin::ShowMapKey() {
    if (key_ == nullptr || !isVisible()) return;
    key_->show();
    key_->raise();
}

void TMapWin::EnableMapInput(bool enabled) {
    setEnabled(enabled);
    if (london_ != nullptr) london_->setEnabled(enabled);
}

QImage* TMapWin::OverlayCanvas() {
    // The caller gets the live buffer, not a copy. What it draws there lasts until the next
    // FormPaint fills the buffer again, and UpdateMap brings it to the screen. Null means there is
    // no map to draw on.
    if (!mapReady || canvas_.isNull()) return nullptr;
    EnsureComposed();
    return &canvas_;
}

void TMapWin::HideLondonInset() {
    // londonWanted is left as it is, so a later composition of the visible map can show the inset
    // again.
    if (london_ != nullptr) london_->hide();
}

void TMapWin::MarkLondonInset(bool withinSet) {
    if (london_ != nullptr) london_->MarkLondonInset(withinSet);
}

// ---- hints ----

QString TMapWin::MapHint(HintControl control, QPoint pos) {
    if (!mapReady) return {};
    // Both kinds of position become map coordinates, so one search serves the map and the enlarged
    // picture.
    const MapPoint at = control == HintControl::Map
                            ? MapPoint{ScrollX() + pos.x(), ScrollY() + pos.y()}
                            : MapPointOfInset({pos.x(), pos.y()});
    const int p = ThePlaceTable().NearestPlace(at.x, at.y, kHintRadius);
    // Remembering -1 as well lets a place be named again after the pointer has left it: 7 gives
    // the name, 7 again gives nothing, -1 gives nothing, and 7 then gives the name once more.
    if (p == -1 || p == hintPlace) {
        hintPlace = p;
        return {};
    }
    hintPlace = p;
    return PlaceNameOf(p);
}

void TMapWin::TrackHint(QWidget* control, HintControl kind, QPoint) {
    hintControl_ = control;
    hintKind_ = kind;
    // Each move restarts the pause, so a hint comes only once the pointer rests. While a hint is
    // up the moves change nothing until the recheck, which reads the cursor itself; that is why
    // the position passed in is not used.
    if (!hintReshow_.isActive()) hintPause_.start();
}

void TMapWin::CancelHint() {
    hintPause_.stop();
    hintReshow_.stop();
    // With no control ShowHintNow does nothing. hintPlace is kept, so coming straight back to the
    // same place gives no new hint.
    hintControl_ = nullptr;
    QToolTip::hideText();
}

void TMapWin::ShowHintNow() {
    QWidget* control = hintControl_;
    // The pointer or the window may have changed since the timer started, so both are looked at
    // afresh.
    if (control == nullptr || !control->isVisible() || Shell().Quitting) return;
    const QPoint pos = control->mapFromGlobal(QCursor::pos());
    if (!control->rect().contains(pos)) return;
    // Asked even when hints are switched off, so hintPlace keeps following the pointer.
    const QString text = MapHint(hintKind_, pos);
    if (text.isEmpty() || !ApplicationHintsOn()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(QCursor::pos(), text, control, {}, kHintHidePauseMs);
    hintReshow_.start();  // evaluated again later: the same place then gives no hint
}

bool TMapWin::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) return true;  // the hint timers decide
    return Form<QWidget>::event(event);
}

// ---- pointer and keys ----

void TMapWin::FormMouseDown(QPoint pos) {
    clickPoint = pos;
}

void TMapWin::FormClick() {
    if (!mapReady) return;
    clickInProgress = true;
    // clickPoint is relative to the window whether it came from a press on the map or from the
    // inset, so the scroll position is added here.
    const int x = ScrollX() + clickPoint.x(), y = ScrollY() + clickPoint.y();
    const PlaceTable& t = ThePlaceTable();
    // Within a found set only its places can be chosen. A negative result means there is none, and
    // the click then goes nowhere.
    const int a =
        TheExploreState().withinSet ? t.NearestFoundPlace(x, y, -1) : t.NearestPlace(x, y, -1);
    if (a >= 0) explore_->GoToPlace(a, true);
    clickInProgress = false;
    if (pendingDoubleClick_) {
        // Cleared before the call, so a click handled inside it does not run the same double click
        // again. Being a flag, it also merges several waiting double clicks into one.
        pendingDoubleClick_ = false;
        explore_->ClickNextView();
    }
}

void TMapWin::FormDblClick() {
    if (!mapReady) return;
    // A double click that arrives while the click is still being handled (inside a wait
    // of the explore screen) cannot wait for it there: it runs when the click is done.
    if (clickInProgress) {
        pendingDoubleClick_ = true;
        return;
    }
    explore_->ClickNextView();
}

void TMapWin::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    FormMouseDown(event->position().toPoint());
}

void TMapWin::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (rect().contains(event->position().toPoint())) FormClick();
}

void TMapWin::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The first press and release have already run as a click, so the nearest place is chosen
    // before this moves on to the next view.
    FormDblClick();
}

void TMapWin::mouseMoveEvent(QMouseEvent* event) {
    TrackHint(this, HintControl::Map, event->position().toPoint());
}

void TMapWin::leaveEvent(QEvent*) {
    CancelHint();
}

void TMapWin::FormKeyDown(QKeyEvent* event) {
    if (SlideshowVisible()) return;  // the slideshow's own keys, once it exists
    explore_->FormKeyDown(event);
}

void TMapWin::FormKeyUp(QKeyEvent* event) {
    if (!SlideshowVisible()) explore_->FormKeyUp(event);
}

void TMapWin::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event);
}

void TMapWin::keyReleaseEvent(QKeyEvent* event) {
    FormKeyUp(event);
}

// ---- menu ----

void TMapWin::contextMenuEvent(QContextMenuEvent* event) {
    PopupAt(event->globalPos());
}

void TMapWin::PopupAt(QPoint globalPos) {
    // Stops a pending hint from coming up over the menu. The inset opens its menu through here
    // too.
    CancelHint();
    MapPopupMenu->popup(globalPos);
}

void TMapWin::HelpClick() {
    explore_->ShowHelp();
}

void TMapWin::AboutClick() {
    explore_->ShowAbout();
}

void TMapWin::MMinimiseClick() {
    explore_->Minimise();
}

// ---- printing and copying ----

void TMapWin::PrintMapClick() {
    if (!canvas_.isNull()) {
        // A null printer means nothing is printed. The page gets a deep copy, so flashing that
        // goes on meanwhile cannot alter it, and the floating windows are raised whatever the
        // outcome.
        if (QPrinter* printer = SharedPrintBoxes().StartPicturePrint(this))
            PrintPicturePage(*printer, "Tarnwick: Map", canvas_.copy());  // marks included
    }
    Shell().RaiseFloatingWindows();
}

void TMapWin::MCopyMapClick() {
    // The clipboard shares the image data until the next write to the buffer detaches it, so it
    // keeps the map as it was at this moment, flash phase included.
    if (!canvas_.isNull()) QApplication::clipboard()->setImage(canvas_);
}

void TMapWin::PrintSetupClick() {
    SharedPrintBoxes().PrinterSetupBox(this);
    Shell().RaiseFloatingWindows();
}

}  // namespace tourview
