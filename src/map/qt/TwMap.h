// The map window: an overlay of the stage over the explore screen's picture area that
// shows part of the tiled map of Britain with a mark for every place, keeps the current
// place in view and flashes its mark, names the place under the pointer, and goes to the
// place nearest a click. It drives the map key and the central London inset beside it.
//
// The map is composed into a back buffer (`FormPaint`), which the flashing recolours in
// place between compositions; a paint event only presents the buffer.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QScrollBar>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "ExploreLinks.h"
#include "Form.h"
#include "MapPaint.h"
#include "MapTiles.h"

namespace tourview {

class TMapKey;
class TTwLondon;

class TMapWin : public Form<QWidget>, public MapLink {
  public:
    TMapWin(Stage* stage, ExploreLink* explore);
    ~TMapWin() override;

    void SetExploreLink(ExploreLink* explore) { explore_ = explore != nullptr ? explore : &none_; }
    void SetMapKey(TMapKey* key) { key_ = key; }
    void SetLondon(TTwLondon* london) { london_ = london; }

    // ---- start-up and shutdown ----
    // Builds the window once: size, scroll bars, tiles, the London picture, hints. A tile
    // that cannot be read ends the program with the map's message.
    void MapLayout();
    void SecondStageInit() override { MapLayout(); }
    // Frees the tiles, when they were set up.
    void ReleaseMap();

    // ---- MapLink, for the explore screen ----
    void ShowPlaceOnMap(int place) override;
    void ShowMapWindow() override;
    void HideMapWindow() override;
    bool MapWindowVisible() const override { return isVisible(); }
    void HideLondonInset() override;
    void MarkLondonInset(bool withinSet) override;
    void RepaintMap() override;
    void PrintMap() override { PrintMapClick(); }
    void PrinterSetup() override { PrintSetupClick(); }
    void ShowMapKey() override;
    void EnableMapInput(bool enabled) override;
    int MapScrollX() const override { return ScrollX(); }
    int MapScrollY() const override { return ScrollY(); }
    QImage* OverlayCanvas() override;
    void UpdateMap() override { repaint(); }

    // ---- composition and flashing ----
    void FormPaint();
    void StartMapFlash();
    void FlashTimerTimer();
    void FlashMark(int place);
    void StopMapFlash() override;
    void SetFlashPlace(int place);

    // ---- pointer, keys, hints ----
    enum class HintControl { Map, LondonPicture };
    // The hint for the pointer at `pos` in the control's coordinates: a place name, or
    // empty for no hint. Each place is named once until the pointer leaves it.
    QString MapHint(HintControl control, QPoint pos);
    // Starts the hint pause for the pointer over a control (the London picture calls it).
    void TrackHint(QWidget* control, HintControl kind, QPoint pos);
    void CancelHint();
    void FormMouseDown(QPoint pos);
    void FormClick();
    void FormDblClick();
    void FormKeyDown(QKeyEvent* event);
    void FormKeyUp(QKeyEvent* event);

    // ---- menu ----
    void PopupAt(QPoint globalPos);
    void HelpClick();
    void AboutClick();
    void MMinimiseClick();
    // Printing the map as shown, marks included; the map's picture to the clipboard.
    void PrintMapClick();
    void MCopyMapClick();
    void PrintSetupClick();

    QMenu* MapPopupMenu = nullptr;
    QAction* MMinimise = nullptr;
    QAction* MSeparate1 = nullptr;
    QAction* About = nullptr;
    QAction* Help = nullptr;
    QAction* N1 = nullptr;
    QAction* MCopyMap = nullptr;
    QAction* PrintMapItem = nullptr;    // "Print &Map"
    QAction* PrintSetupItem = nullptr;  // "Print Set&up..."

    // ---- state ----
    QScrollBar* HorzScrollBar = nullptr;
    QScrollBar* VertScrollBar = nullptr;
    QTimer FlashTimer;
    int flashPlace = -1;
    bool flashPhase = false;  // true: the mark shows the dark colour
    int hintPlace = -5000;
    QPoint clickPoint;
    bool clickInProgress = false;
    int londonLimitX = 0;
    int londonLimitY = 0;
    bool mapReady = false;

    int ScrollX() const { return HorzScrollBar->value(); }
    int ScrollY() const { return VertScrollBar->value(); }
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    // Sets both scroll positions and composes the map at once.
    void ScrollTo(int sx, int sy);
    const TileStore& Tiles() const { return tiles_; }
    LondonPictures& London() { return londonPictures_; }
    // The composed map (client size).
    const QImage& Canvas() const { return canvas_; }
    // Tile loads that failed during paints (the tiles stay blank).
    int failedTileLoads = 0;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void BuildMenu();
    bool SlideshowVisible() const;
    bool LoadFailed();
    void ShowHintNow();
    PixelCanvas CanvasPixels();
    void EnsureComposed();

    ExploreLink none_;
    ExploreLink* explore_ = &none_;
    TMapKey* key_ = nullptr;
    TTwLondon* london_ = nullptr;
    TileStore tiles_;
    LondonPictures londonPictures_;
    QImage canvas_;
    bool composed_ = false;
    bool settingScroll_ = false;
    bool pressed_ = false;
    bool pendingDoubleClick_ = false;
    QTimer hintPause_;
    QTimer hintReshow_;
    QWidget* hintControl_ = nullptr;
    HintControl hintKind_ = HintControl::Map;
};

}  // namespace tourview
