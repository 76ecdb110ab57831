/*
 * Shows the enlarged London picture and passes its pointer, key and menu input on to the map
 * window or the explore link. LondonLayout loads the picture into storage that the map window owns
 * and sets laidOut only on success; rings and recolouring do nothing before that. A ring is XORed
 * straight into the picture, so a second drawing removes it, and the map's flashPhase tells
 * whether one is drawn now. A click takes two steps: the press stores the point in map window
 * coordinates, the release runs the map's own click on it.
 */
#include "TwLon.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Datatables.h"
#include "MapGeometry.h"
#include "MapTiles.h"
#include "Startup.h"
#include "TwMap.h"

namespace tourview {

namespace {

// The QImage wraps the pixel buffer without copying it, so it may be used only while the picture
// lives and keeps its buffer.
QImage ViewOf(PixelImage& picture) {
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                  picture.height, picture.width * 4, QImage::Format_RGB32);
}

}  // namespace

// ---- the enlarged picture ----

TLonImage::TLonImage(TTwLondon* form) : QWidget(form), form_(form) {
    setObjectName("LonImage");
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events would come only while a button is held, and the hints would
    // miss a plain hover.
    setMouseTracking(true);
}

void TLonImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PixelImage& picture = form_->Map()->London().inset;
    if (picture.Empty()) {
        painter.fillRect(rect(), QColor(QRgb(kLondonGround)));
        return;
    }
    painter.drawImage(0, 0, ViewOf(picture));
}

void TLonImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    form_->LonImageMouseDown(event->position().toPoint());
}

void TLonImage::mouseReleaseEvent(QMouseEvent* event) {
    // For a double click Qt sends press, release, double click, release. The double click does not
    // set pressed_, so its closing release makes no second click.
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (rect().contains(event->position().toPoint())) form_->LonImageClick();
}

void TLonImage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) form_->LonImageDblClick();
}

void TLonImage::mouseMoveEvent(QMouseEvent* event) {
    form_->Map()->TrackHint(this, TMapWin::HintControl::LondonPicture, event->position().toPoint());
}

void TLonImage::leaveEvent(QEvent*) {
    form_->Map()->CancelHint();
}

bool TLonImage::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) return true;  // the map's hint timers decide
    return QWidget::event(event);
}

// ---- the inset window ----

TTwLondon::TTwLondon(Stage* stage, TMapWin* map, ExploreLink* explore) : map_(map) {
    setObjectName("TwLondon");
    setWindowTitle("Central London");
    SetExploreLink(explore);
    setFocusPolicy(Qt::ClickFocus);
    if (stage != nullptr) stage->AddOverlay(this);
    LonImage = new TLonImage(this);
    LonImage->setGeometry(0, kTitleHeight, kLondonInsetWidth, kLondonInsetHeight);
    resize(kLondonInsetWidth, kTitleHeight + kLondonInsetHeight);
}

void TTwLondon::LondonLayout() {
    if (Shell().Quitting) return;
    RunStartupChecks();
    // Tested again because quitting may have begun during the checks.
    if (Shell().Quitting) return;
    setGeometry(0, 0, kLondonInsetWidth, kTitleHeight + kLondonInsetHeight);
    LonImage->setGeometry(0, kTitleHeight, kLondonInsetWidth, kLondonInsetHeight);
    // mapReady is set by TMapWin::MapLayout, so the map has to be laid out before this window.
    if (!map_->mapReady) return;  // one place, or the map failed: nothing to enlarge
    IndexedPicture picture;
    // The exact size is required because the picture is painted unscaled from the corner and has
    // to cover the whole widget.
    if (!LoadMapPicture(DataPath(kLonImageFile), {}, picture) ||
        picture.width != kLondonInsetWidth || picture.height != kLondonInsetHeight) {
        Shell().FatalError(kCannotReadMapFiles);
        return;
    }
    map_->London().inset = ToPixelImage(picture);
    laidOut = true;
}

void TTwLondon::ToggleLondonRing(int place) {
    const PlaceTable& t = ThePlaceTable();
    if (!laidOut || place < 0 || place >= t.PlaceCount || !t.IsLondonPlace(place)) return;
    const MapPoint at = LondonInsetPoint({t.Place(place).x, t.Place(place).y});
    PixelCanvas canvas = map_->London().inset.Canvas();
    XorRing(canvas, at.x, at.y, kRingYellow);
    LonImage->update();
}

void TTwLondon::RemoveLondonRing(int place) {
    // The ring is toggled together with flashPhase, so true means it is drawn. Toggling while
    // false would add a ring instead.
    if (map_->flashPhase) ToggleLondonRing(place);
}

void TTwLondon::MarkLondonInset(bool withinSet) {
    if (!laidOut) return;
    MarkLondonPictures(map_->London(), ThePlaceTable(), withinSet);
    LonImage->update();
}

void TTwLondon::FormClose() {
    // With londonWanted false the flash timer no longer toggles the ring, so one drawn now has to
    // be taken out here.
    TheExploreState().londonWanted = false;
    RemoveLondonRing(TheExploreState().currentPlace);
    hide();
}

void TTwLondon::LonImageMouseDown(QPoint pos) {
    // The result is relative to the map window, since FormClick adds the scroll position again.
    const MapPoint click = ClickPointOfInset({pos.x(), pos.y()}, map_->ScrollX(), map_->ScrollY());
    map_->clickPoint = QPoint(click.x, click.y);
}

void TTwLondon::LonImageClick() {
    map_->FormClick();
}

void TTwLondon::LonImageDblClick() {
    map_->FormDblClick();
}

void TTwLondon::FormKeyDown(QKeyEvent* event) {
    if (Shell().Windows.Visible(WindowId::ShowWin)) return;  // the slideshow's, once it exists
    explore_->FormKeyDown(event);
}

void TTwLondon::FormKeyUp(QKeyEvent* event) {
    explore_->FormKeyUp(event);
}

void TTwLondon::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event);
}

void TTwLondon::keyReleaseEvent(QKeyEvent* event) {
    FormKeyUp(event);
}

void TTwLondon::contextMenuEvent(QContextMenuEvent* event) {
    map_->PopupAt(event->globalPos());
}

QRect TTwLondon::CloseBox() const {
    // With a title height of 18 this is a 14 pixel square, 2 pixels from the top and right edges:
    // at width 384 it spans x 368 to 381.
    return QRect(width() - kTitleHeight + 2, 2, kTitleHeight - 4, kTitleHeight - 4);
}

void TTwLondon::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && CloseBox().contains(event->position().toPoint()))
        FormClose();
}

void TTwLondon::paintEvent(QPaintEvent*) {
    // The title bar: caption on the left, close box on the right.
    QPainter p(this);
    const QRect bar(0, 0, width(), kTitleHeight);
    p.fillRect(bar, QColor(0, 40, 64));
    QFont font("Arial");
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(bar.adjusted(6, 0, -kTitleHeight, 0), Qt::AlignVCenter | Qt::AlignLeft,
               windowTitle());
    const QRect box = CloseBox();
    p.fillRect(box, QColor(200, 200, 200));
    p.setPen(QPen(Qt::black, 1.6));
    p.setRenderHint(QPainter::Antialiasing);
    // QRect's right() is left + width - 1, hence the uneven offsets: in a box 14 wide the stroke
    // runs from 3.5 to 10.5, leaving 3.5 on both sides.
    p.drawLine(QPointF(box.left() + 3.5, box.top() + 3.5),
               QPointF(box.right() - 2.5, box.bottom() - 2.5));
    p.drawLine(QPointF(box.right() - 2.5, box.top() + 3.5),
               QPointF(box.left() + 3.5, box.bottom() - 2.5));
}

}  // namespace tourview
