// The control screen: the program's hub. The mini map on the right starts exploring (or a
// slideshow) at the place nearest a click; the tabs on the left find places by name, by a
// text search, by a period of the timeline or by a topic tour, and choose a slideshow.
// Its creation runs the application-wide initialisation; its options are written back to
// the settings store at shutdown.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include "Form.h"
#include "Startup.h"

namespace tourview {

class MapLink;
class FormPictures;

// The toolkit's colour numbers (blue-green-red) as colours.
QColor ColourOfBgr(int bgr);

// `MiniMap`: the country picture with its marks, drawn at the control's own size.
class MiniMapView : public QWidget {
    Q_OBJECT
  public:
    explicit MiniMapView(QWidget* parent) : QWidget(parent) {}
    QImage canvas;  // what shows; marks are drawn into it
  signals:
    void mouseDown(QPoint pixel);
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool pressed_ = false;
};

// A panel of the Tour and Slideshow grids: a picture above one or two caption lines. A
// click anywhere on it (panel, picture or caption) reports the panel's tag.
class ChoicePanel : public QFrame {
    Q_OBJECT
  public:
    ChoicePanel(int tag, int bgr, QWidget* parent);
    const int tag;
    const int colour;  // the normal background, a toolkit colour number
    QLabel* Picture = nullptr;
    QLabel* Caption = nullptr;
    void SetSelected(bool selected);
    bool Selected() const { return selected_; }
    void SetPicture(const QImage& image);
  signals:
    void chosen(int tag);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LayoutParts();
    void ShowPicture();
    bool selected_ = false;
    QImage image_;
};

// Scroll-bar events as the timeline tells them apart.
enum class ScrollCode { LineStep, PageStep, Position, Track, Top, Bottom, EndScroll };

class TTwHomeWin : public Form<QWidget> {
    Q_OBJECT
  public:
    explicit TTwHomeWin(Stage* stage);
    ~TTwHomeWin() override;

    enum Tab { kGoToTab = 0, kSearchTab, kTimeTab, kTourTab, kShowTab };

    // The four options saved to the settings store, as the controls show them now.
    ControlOptions CurrentOptions() const;
    // Values offered to the slideshow and the explore screen.
    int imageTime = 6000;  // ms
    int PanoramaSpinSpeed() const;

    // Links to windows that live elsewhere; each may stay empty.
    void SetMapLink(MapLink* map) { map_ = map; }
    std::function<void(int speed)> panoramaSpinSpeedChanged;
    std::function<void()> leaveViewerFullScreen;
    // Asks the user for a MIDI file; the real dialog unless a test replaces it.
    std::function<QString(const QString& folder)> chooseMusicFile;

    // ---- screen, mini map, Go To ----
    int miniMapLeft = 0;
    int miniMapWidth = 0;
    int markedPlace = -1;
    int lastSearchCount = 0;
    int timelineGeneration = -1;
    int tourGeneration = -1;
    bool flashShowList = false;
    bool flashWasOn = false;
    bool flashOn = false;  // the phase of the next flash tick
    QPoint mouseDownPixel;

    void RedrawMiniMap();
    void StartFlashing(bool showList);
    void MMFlashTimerTimer();
    void MiniMapMouseDown(QPoint pixel);
    void MiniMapClick();
    void IconImageClick();
    void MarkCheckBoxClick();
    void HomeTabsChange(int index);
    void GoToComboChange();
    void GoToComboEnter();
    void GoToComboExit();
    void GoToSheetShow();
    void GoButtonClick();
    void AboutClick();
    void HomeHelpClick();
    void HomePrintSetupClick();
    void FormKeyDown(QKeyEvent* event, bool& handled);
    QPoint PixelOfPlace(int place) const;

    // ---- Search ----
    void SearchButtonClick();
    void ClearButtonClick();
    void SearchSheetShow();
    void SearchSheetHide();
    void SearchImageCheckBoxClick();
    void SearchPanoramaCheckBoxClick();

    // ---- Timeline ----
    int timePosition = 1800;  // remembered for the next showing of the tab
    int timeStep = -1;
    bool timeForceRefresh = false;
    bool stripUpdatePending = false;
    void TimeScrollBarScroll(ScrollCode code, int position);
    void TimeScrollBarEnter();
    void TimeSheetShow();
    void ScrollBlockTimerTimer();
    void SearchTimerTimer();
    bool UpdateDateTexts();

    // ---- Tour ----
    int selectedTour = -1;
    void TourPanelClick(int tag);
    void TabToDummyKeyDown(int key);
    void TabToDummyEnter();
    void TourSheetShow();
    void TourSheetHide();

    // ---- Slideshow ----
    int selectedShow = -1;
    void ShowPanelClick(int tag);
    void TabToDummy2KeyDown(int key);
    void TabToDummy2Enter();
    void ShowSheetShow();
    void ShowSheetHide();
    void ShowImagesClick();
    void ShowPanoramasClick();
    void CSpinEdit1Change();
    void PanoSpeedSpinEditChange();
    void SpeedButton1MouseDown();
    void MusicPopupMenuPopup();
    void StandardMusicClick();
    void MusicIHaveLoadedClick();
    void LoadNewMusicFileClick();
    std::string UserMusicPath() const;
    std::string lastMusicFile;  // the file chosen last time

    // ---- controls ----
    MiniMapView* MiniMap = nullptr;
    QLabel* ProdTitle = nullptr;
    QPushButton* CloseBtn = nullptr;
    QToolButton* IconImage = nullptr;
    QFrame* LeftBBar = nullptr;
    QFrame* RightBBar = nullptr;
    QTabWidget* HomeTabs = nullptr;
    QWidget* GoToSheet = nullptr;
    QWidget* SearchSheet = nullptr;
    QWidget* TimeSheet = nullptr;
    QWidget* TourSheet = nullptr;
    QWidget* ShowSheet = nullptr;
    QMenu* HomeMenu = nullptr;
    QAction* About = nullptr;
    QAction* HomeHelp = nullptr;
    QAction* HomePrintSetup = nullptr;
    QTimer MMFlashTimer;

    // Go To
    QCheckBox* MarkCheckBox = nullptr;
    QLabel* ClickMapLabel = nullptr;
    QLabel* EnterNameLabel = nullptr;
    QWidget* GoToCombo = nullptr;  // the simple combo box: its edit over its list
    QLineEdit* GoToEdit = nullptr;
    QListWidget* GoToList = nullptr;
    QPushButton* GoButton = nullptr;

    // Search
    QGroupBox* TextBox = nullptr;
    QLineEdit* FText0 = nullptr;
    QLineEdit* FText1 = nullptr;
    QLineEdit* FText2 = nullptr;
    QLineEdit* FText3 = nullptr;
    QLabel* OR1 = nullptr;
    QLabel* AND1 = nullptr;
    QLabel* OR2 = nullptr;
    QGroupBox* WhereBox = nullptr;
    QCheckBox* CaseCheckBox = nullptr;
    QCheckBox* WholeCheckBox = nullptr;
    QRadioButton* AllTextButton = nullptr;
    QRadioButton* TitleOnlyButton = nullptr;
    QCheckBox* SearchImageCheckBox = nullptr;
    QCheckBox* SearchPanoramaCheckBox = nullptr;
    QCheckBox* FSetCheckBox = nullptr;
    QPushButton* SearchButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QLabel* FoundReport = nullptr;
    QLabel* SearchMapLabel = nullptr;

    // Timeline
    QLabel* TimeTitleLabel = nullptr;
    QScrollArea* TimeScrollBox = nullptr;
    QWidget* TimeStrip = nullptr;  // what the box scrolls
    std::array<QFrame*, 9> TimePanel{};
    std::array<QLabel*, 10> TimeImage{};
    std::array<QLabel*, 10> TimeLabel{};
    std::array<QLabel*, 9> TimeDate{};
    QScrollBar* TimeScrollBar = nullptr;
    QFrame* FromToPanel = nullptr;
    QLabel* DateFrom = nullptr;
    QLabel* DateTo = nullptr;
    QLabel* TimeMapLabel = nullptr;
    QTimer ScrollBlockTimer;
    QTimer SearchTimer;

    // Tour
    QLabel* TourTitleLabel = nullptr;
    QScrollArea* TourBox = nullptr;
    std::array<ChoicePanel*, 34> TP{};
    QLineEdit* TabToDummy = nullptr;
    QLabel* TourMapLabel = nullptr;

    // Slideshow
    QWidget* ShowPanel = nullptr;
    std::array<ChoicePanel*, 4> ShowPanels{};
    QLineEdit* TabToDummy2 = nullptr;
    QGroupBox* OptionsBox = nullptr;
    QRadioButton* RadioButton3 = nullptr;  // "Captions"
    QRadioButton* RadioButton2 = nullptr;  // "Scrolling titles"
    QRadioButton* RadioButton1 = nullptr;  // "Product text"
    QCheckBox* ShowImages = nullptr;
    QCheckBox* ShowPanoramas = nullptr;
    QCheckBox* MusicOn = nullptr;
    QSpinBox* CSpinEdit1 = nullptr;
    QSpinBox* PanoSpeedSpinEdit = nullptr;
    QLabel* ImageTimeLabel = nullptr;
    QLabel* PanoTimeLabel = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* ShowMapLabel = nullptr;
    QMenu* MusicPopupMenu = nullptr;
    QAction* StandardMusic = nullptr;
    QAction* MusicIHaveLoaded = nullptr;
    QAction* LoadNewMusicFile = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreateGoToSheet();
    void CreateSearchSheet();
    void CreateTimeSheet();
    void CreateTourSheet();
    void CreateShowSheet();
    void FormCreate();
    void LayoutControlScreen();
    QFont PromptFont() const;
    void LayoutGoToSheet(int pageW, int pageH);
    void LayoutSearchSheet(int pageW, int pageH);
    void LayoutTimeSheet(int pageW, int pageH);
    void LayoutTourSheet(int pageW, int pageH);
    void LayoutShowSheet(int pageW, int pageH);
    bool LoadMiniMap();
    void StartPanelPictures();
    void DrawDot(QPainter& painter, int place, int diameter);
    void MarkPlace(int place);
    void UncheckMarkBox();
    void FormShow();
    void FormHide();
    void FirstPaint();
    void CloseBtnClick();
    void RunTimelineSelection();
    void ChooseTour(int tag);
    void ChooseShow(int tag);
    void BuildShow();
    void ShowOptionBoxClick(QCheckBox* clicked);
    void MoveStrip(int position);
    void SheetShown(int index);
    void SheetHidden(int index);
    void FocusChanged(QWidget* old, QWidget* now);
    void InstallKeyPreview(QWidget* widget);

    MapLink* map_ = nullptr;
    QImage miniMapBitmap_;  // the country picture at the mini map's size
    int currentSheet_ = -1;
    bool painted_ = false;
    bool goToHasFocus_ = false;
    std::unique_ptr<FormPictures> pictures_;
    QMetaObject::Connection focusWatch_;
};

}  // namespace tourview
