// The slideshow: a page of the stage that runs one of the control screen's four shows by
// itself. Each place is marked on the map, zooms out of its dot into the picture area,
// shows its views (stills for the chosen time, panoramas for one turn in the viewer) with
// their titles, and hands over to the next place, with music playing, until the user
// stops, goes back or exits.
#pragma once

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "ExploreLinks.h"
#include "Form.h"
#include "MusicPlayer.h"
#include "PanoExplore.h"
#include "ShowEffects.h"
#include "SlideshowState.h"

namespace tourview {

class PictureBox;
class TPanoViewWin;

// What the slideshow asks of the panorama viewer.
class ShowViewer {
  public:
    virtual ~ShowViewer() = default;
    // Shows the panorama (starting the engine if need be) and turns it once at `speed`;
    // PM_TURNDONE (a TurnDoneEvent with the number returned here) is posted to `notify`
    // when the turn is complete.
    virtual int TurnPanoramaOnce(const std::string& path, int view, int speed, QObject* notify) = 0;
    virtual void HideViewer() = 0;
    virtual bool ViewerVisible() const = 0;
    virtual void ViewerKey(int key) = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void EnableViewer(bool enabled) = 0;
};

// The control screen's choices that a show starts with.
struct ShowOptions {
    TitleMode titleMode = TitleMode::Captions;
    bool musicOn = true;
    bool showImages = true;
    bool showPanoramas = true;
    bool userMusic = false;  // "&Music I Have Loaded" is chosen
    int imageTime = 6000;    // T, ms
    int spinSpeed = 844;     // the viewer's units
};

// The scrolling line's text, drawn once into an image that painting copies from.
class TextPaintBox : public QWidget {
  public:
    explicit TextPaintBox(QWidget* parent) : QWidget(parent) {}
    QImage text;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class TTwShowWin : public Form<QWidget> {
    Q_OBJECT
  public:
    explicit TTwShowWin(Stage* stage);
    ~TTwShowWin() override;

    // Links to the other windows; each may stay empty.
    void SetMapLink(MapLink* map) { map_ = map != nullptr ? map : &noMap_; }
    void SetViewerLink(ShowViewer* viewer) { viewer_ = viewer; }
    // The real viewer, through an adapter owned here.
    void SetViewer(TPanoViewWin* viewer);
    std::function<ShowOptions()> options;
    // Ticks or clears the control screen's "Music" box.
    std::function<void(bool on)> setMusicBox;
    // Runs the explore screen's Wide Images toggle without a sender.
    std::function<void()> exploreWideImages;
    // The clock the title scroll reads; the steady clock unless a test replaces it.
    std::function<std::uint32_t()> clock;

    void LayoutShowWindow();
    void SecondStageInit() override { LayoutShowWindow(); }
    bool layoutDone = false;

    // ---- the show ----
    SlideshowState& st;
    int imageTime = 6000;  // T of the running show
    int spinSpeed = 844;
    bool userMusic = false;

    void FirstPicTimerTimer();
    void NextPicTimerTimer();
    void BackToMapTimerTimer();
    void NewMapPlaceTimerTimer();
    void ExplodeTimerTimer();
    // `turn`: the number of the turn that ended; only the one the show waits for counts.
    void PanoramaTurnDone(int turn);
    int awaitedTurn = 0;  // the panorama turn on show, 0 when none
    void ShowViewAndPlan(bool hideMap);
    void DisplayView(int view);
    void ShowViewTitle(int view);
    void ShowPlaceHeading(int place);
    void StartExplode(int place, int view);
    void StartTitleScroll(const QString& text, int duration);
    void TitleTick();
    void NextProductText();
    QString ProductText(int phase) const;

    // ---- music ----
    TMusicPlayer ShowMusic;
    void StartShowMusic();
    void StopShowMusic();
    void ShowMusicNotify();
    void MusicRepTimerTimer();

    // ---- commands ----
    void StopButtonClick();
    void GoBackButtonClick();
    void SpeedButton1Click();
    void MusicButtonClick();
    void FullScreenPanoBtnClick();
    void About1Click();
    void Help1Click();
    void WideImagesClick(bool byUser);
    // Keys the window sees first, and those the viewer passes on.
    void FormKeyDown(int key);

    // ---- controls ----
    PictureBox* LanPicture = nullptr;
    PictureBox* PortPicture = nullptr;
    QToolButton* StopButton = nullptr;
    QToolButton* GoBackButton = nullptr;
    QToolButton* MusicButton = nullptr;
    QToolButton* FullScreenPanoBtn = nullptr;
    QWidget* TitlePanel = nullptr;
    QLabel* LogoImage = nullptr;
    QLabel* SideTitle = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* PlacenamePanel = nullptr;
    QLabel* PlacenameMemo = nullptr;
    QLabel* CapSpace = nullptr;  // rich text: a bold first line over the caption
    QWidget* TextScrollBox = nullptr;
    TextPaintBox* TextPaintBox_ = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* WideImages = nullptr;
    QAction* Spacer1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Help1 = nullptr;

    QTimer FirstPicTimer, NextPicTimer, BackToMapTimer, NewMapPlaceTimer, ExplodeTimer,
        MusicRepTimer;

    // Layout values kept for the show.
    int lanWidth = 0;   // LW, the full landscape width
    int lanHeight = 0;  // LH
    int bottomTop = 0;
    int landscapeTop = 0;
    int textOffset = 0;  // the scrolling text's vertical offset

    // Time between zoom frames: as fast as the timer goes, unless TOURVIEW_EXPLODE_FRAME_MS
    // slows it (so that a screen grab from outside can catch a frame).
    int explodeFrameMs = 1;
    ExplodeFrames explode;
    TitleScroll scroll;
    // Frames drawn by the last zoom, for tests: their indexes in order.
    std::vector<int> explodeDrawn;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void CreateControls();
    void FormShow();
    void FormHide();
    void Arm(QTimer& timer, int ms);
    void HideTitles();
    void SetCaptionText(const QString& first, const QString& second, bool secondBold);
    void PlaceCapSpace(int top);
    void ShowLondonFor(int place);

    MapLink noMap_;
    MapLink* map_ = &noMap_;
    ShowViewer* viewer_ = nullptr;
    std::unique_ptr<ShowViewer> viewerAdapter_;
    std::unique_ptr<PanoExploreLink> keyLink_;
    int ownTurns_ = 0;  // panoramas timed here for want of a viewer
};

}  // namespace tourview
