// The explore screen: one place at a time, one of its views (a still picture or a
// panorama in the viewer) with its caption, the column of numbered view tabs, Next view
// and the local slideshow, the compass, coast and Back steps, the map button and the
// panorama controls. A page of the stage; the map window and the viewer lie over it.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "BackHistory.h"
#include "Bitmap.h"
#include "ExploreLayout.h"
#include "ExploreLinks.h"
#include "Form.h"
#include "PanoExplore.h"
#include "PrintLayout.h"

namespace tourview {

class TPanoViewWin;

// A still picture, drawn stretched over the control; its bitmap is the control's size.
class PictureBox : public QWidget {
    Q_OBJECT
  public:
    explicit PictureBox(QWidget* parent) : QWidget(parent) {}
    Bitmap bitmap;  // the control's own bitmap, target of enlargements
    QImage image;   // what is drawn
    // Shows the control's bitmap.
    void ShowBitmap();
    // Shows a picture as it is; painting stretches it.
    void Assign(const Bitmap& picture);
    // Shows a view's still (none: black): one smaller than the control is enlarged into
    // the control's bitmap; on a scaled screen it is resampled once, to device pixels.
    void ShowPicture(const Bitmap* picture);
  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QImage deviceImage_;  // `image` resampled to the device pixels it was last drawn at
    qint64 deviceImageOf_ = 0;
};

// A numbered view tab: a glyph (panoramas) left of the number.
class ViewTab : public QAbstractButton {
    Q_OBJECT
  public:
    ViewTab(int number, QWidget* parent);
    const int number;
    int spacing = 1;
    QPixmap glyph;
    QColor fontColour = Qt::black;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The page picture of a panorama print: the view, and under it the screen's strip beside the
// caption (the icon on white) scaled as the view is to the screen's picture height.
QImage PanoramaPrintSource(const QImage& view, const QImage& screen, const QRect& strip,
                           int pictureHeight);

class TTwExplore : public Form<QWidget>, public ExploreLink, public PanoExploreLink {
    Q_OBJECT
  public:
    explicit TTwExplore(Stage* stage);
    ~TTwExplore() override;

    void SetMapLink(MapLink* map) { map_ = map != nullptr ? map : &noMap_; }
    void SetViewer(TPanoViewWin* viewer) { viewer_ = viewer; }
    // The seconds-per-panorama choice of the control screen, in the viewer's speed units.
    int panoramaSpinSpeed = 844;
    // The slideshow's own Wide Images toggle, run (without a sender) when the user uses ours.
    std::function<void()> slideshowWideImages;

    // Start-up and shutdown.
    void LayoutExploreScreen();
    void SecondStageInit() override { LayoutExploreScreen(); }
    void RestoreActivate() override { setFocus(); }
    void ReleaseExploreScreen();

    // Tabs and views.
    int TabView(int n) const;
    bool IsPanoramaTab(int n) const;
    void ShowView(int n, bool inShow);
    void SelectTab(int n);
    void DeselectTab(int n, bool hideViewer);
    void ScrollTabsUp();
    void ScrollTabsDown();
    void ScrollTabsTo(int n);

    // Captions.
    void ShowCaption(int v, bool landscape);
    void FollowCaptionLink(QTextEdit* control);

    // Navigation.
    void ShowPlace(int place);
    void LeavePlace(bool push, int newPlace);
    void GoToPlace(int place, bool push) override;
    void NextView() override;
    void ToggleShow(bool byUser);
    void AdvanceShow();
    void StartShowAfterArrival(int interval);
    void ShowMapFromView();
    void StartMapPeek();
    void EndMapPeek();
    void PushBack(int place);
    int PopBack();
    void ClearBack();
    void StopArrivalTimers();
    void SchedulePrefetch(int view, int delay);
    void ShowImagesWideClick(bool byUser = true);

    // Handlers.
    void TabBtnClick(int n);
    void NextPButtonClick() { NextView(); }
    void SShowButtonClick() { ToggleShow(true); }
    void NorthButtonClick();
    void SouthButtonClick();
    void EastButtonClick();
    void WestButtonClick();
    void ClockButtonClick();
    void AClockButtonClick();
    void BackButtonClick();
    void WithinSetClick();
    void IconImageClick();
    void CloseBtnClick();
    void TitlePanelClick();
    void EMinimiseClick();

    // Printing and copying: the panorama view when the viewer asks, else the screen's view.
    void EPrintClick(bool fromViewer);
    void ECopyImageClick();
    void ECopyCaptionClick();
    void EPrinterSetupClick();

    // Keys: the form sees every key first; the maps and the viewer pass theirs here.
    void FormKeyDown(QKeyEvent* event) override;
    void FormKeyUp(QKeyEvent* event) override;

    // ExploreLink / PanoExploreLink.
    void ClickNextView() override;
    void Minimise() override { EMinimiseClick(); }
    void ShowHelp() override;
    void ShowAbout() override;
    void PrintImage() override { EPrintClick(false); }
    void PrintPanoramaView() override { EPrintClick(true); }
    void CopyCaption() override { ECopyCaptionClick(); }
    void PrintSetup() override { EPrinterSetupClick(); }
    void ShowTiltLimitState(int state) override;
    void ShowZoomLimitState(int state) override;
    void ShowAutoSpin(bool on) override;
    void ShowHintState(bool on) override;
    bool ButtonHeld(bool tilt, int direction) override;
    void KeyDown(QKeyEvent* event) override;  // a key the viewer passed on
    void KeyUp(QKeyEvent* event) override;

    ExploreState& st;
    ExploreLayout L;
    std::unique_ptr<BackHistory> back;
    bool layoutDone = false;

    // Controls.
    PictureBox* LanPicture = nullptr;
    PictureBox* PortPicture = nullptr;
    QTextEdit* LanCap = nullptr;
    QTextEdit* PortCap = nullptr;
    QFrame* PicTabPanel = nullptr;
    QToolButton* EyeUpButton = nullptr;
    QToolButton* EyeDownButton = nullptr;
    QPushButton* Stripe = nullptr;
    QToolButton* MapButton = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* NextPButton = nullptr;
    QPushButton* SShowButton = nullptr;
    QFrame* TitlePanel = nullptr;
    QLabel* InfoLabel = nullptr;
    QLabel* TitleLabel = nullptr;
    QLabel* PELabel = nullptr;
    QFrame* StepPanel = nullptr;
    QPushButton* BackButton = nullptr;
    QPushButton* NorthButton = nullptr;
    QPushButton* EastButton = nullptr;
    QPushButton* SouthButton = nullptr;
    QPushButton* WestButton = nullptr;
    QPushButton* AClockButton = nullptr;
    QPushButton* ClockButton = nullptr;
    QCheckBox* WithinSet = nullptr;
    QFrame* PanoControlPanel = nullptr;
    QToolButton* FullScreenButton = nullptr;
    QToolButton* HelpHintButton = nullptr;
    QToolButton* ZoomInButton = nullptr;
    QToolButton* ZoomOutButton = nullptr;
    QToolButton* TiltUpButton = nullptr;
    QToolButton* TurnLeftButton = nullptr;
    QToolButton* AutoSpinButton = nullptr;
    QToolButton* TurnRightButton = nullptr;
    QToolButton* TiltDownButton = nullptr;
    QLabel* PanoControlLabel = nullptr;
    QToolButton* IconImage = nullptr;
    std::vector<ViewTab*> ViewTabs;  // [0] is tab 1

    // Glyphs (the hidden glyph holders of the form).
    QPixmap GlyphDummyN, GlyphDummyS, PanoGlyphDummy, PanoGlyphSDummy, PanoGlyphBDummy,
        PanoGlyphSBDummy, AutoSpinArrowDummy, AutoSpinGreyArrowDummy, HelpHintOnDummy,
        HelpHintOffDummy;

    QMenu* EPopupMenu = nullptr;
    QAction* EMinimise = nullptr;
    QAction* ShowImagesWide = nullptr;
    QAction* About = nullptr;
    QAction* EHelp = nullptr;
    QAction* ECopyImage = nullptr;
    QAction* ECopyCaption = nullptr;
    QAction* EPrint = nullptr;
    QAction* EPrinterSetup = nullptr;

    QTimer UpTimer, DownTimer, ShowTimer, ToViewTimer, ToShowTimer, ToCacheTimer, FocusTimer;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct PrintLayoutSaved;
    PrintLayoutSaved PrepareScreenForPrint();
    void RestoreScreenAfterPrint(const PrintLayoutSaved& saved);
    void PrintPortraitCaption(QPainter& painter, const PageRect& page, int ws, int hs);
    void PrintCaptionLines(QPainter& painter, const PageRect& page, int ws, int hs,
                           int pictureHeight, const QString& title,
                           const std::array<std::string, 3>& body);
    void CreateControls();
    void MakeGlyphs();
    void PlaceTabs();
    void SetTabLook(int n, bool selected);
    void FormShow();
    void FormHide();
    void SaveViewState();
    void TakeFocus() { setFocus(Qt::OtherFocusReason); }
    void Click(QAbstractButton* button);
    void CompassStep(QPushButton* button, int a);
    void TurnDone();
    void ToViewTimerTimer();
    void ToShowTimerTimer();
    bool OnePlace() const;
    void ShowAppWindow(WindowId id);

    MapLink noMap_;
    MapLink* map_ = &noMap_;
    TPanoViewWin* viewer_ = nullptr;
    int heldButton_ = 0;  // which panorama button is pressed: 1 tilt up .. 4 turn right
    bool fromViewer_ = false;
};

}  // namespace tourview
