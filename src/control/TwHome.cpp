#include "TwHome.h"

#include <QKeyEvent>

#include <algorithm>

#include "Datatables.h"
#include "ExploreLinks.h"
#include "MapTiles.h"
#include "State.h"
#include "Texts.h"

namespace tourview {

TTwHomeWin::TTwHomeWin(Stage* stage) : Form<QWidget>(nullptr) {
    setObjectName("TwHomeWin");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    PlaceOnStage(stage);

    TitleLabel = new QLabel(texts::kApplicationTitle, this);
    TitleLabel->setObjectName("TitleLabel");
    TitleLabel->setAlignment(Qt::AlignCenter);
    CloseBtn = new QPushButton("Exit", this);
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setToolTip("Exit Rondavue Demo");
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
    IconImage = new QPushButton("Explore", this);
    IconImage->setObjectName("IconImage");
    IconImage->setToolTip("Go to explore screen (Home key)");
    IconImage->setFocusPolicy(Qt::NoFocus);
    connect(IconImage, &QPushButton::clicked, this, [this] { IconImageClick(); });
    setFocusPolicy(Qt::StrongFocus);

    FormCreate();
}

void TTwHomeWin::FormCreate() {
    AppShell& shell = Shell();
    if (!shell.NotYetInitialised || shell.Quitting) return;
    shell.RunStartupChecks();
    if (shell.Quitting) return;
    LayoutControlScreen();
    const SettingsStore& settings = shell.Settings;
    Options.musicOff = settings.ReadStateBit(kMusicOff);
    Options.userMusic = settings.ReadStateBit(kUserMusicChosen);
    Options.scrollingTitles = settings.ReadStateBit(kScrollingTitles);
    Options.productText = settings.ReadStateBit(kProductText);
    shell.Hooks.controlOptions = [this] { return Options; };
    shell.Hooks.releasePlaceTable = [] { ReleasePlaceTable(); };
    if (!LoadPlaceTable()) return;  // the loader has shown its message and shut down
    if (ThePlaceTable().PlaceCount > 1 && !VerifyMapTiles()) return;
}

void TTwHomeWin::LayoutControlScreen() {
    const Environment& env = Shell().env;
    QFont font("Arial");
    font.setPixelSize(env.ScaleY(28));
    font.setBold(true);
    TitleLabel->setFont(font);
    TitleLabel->setGeometry(0, env.ScaleY(40), env.screenWidth, env.ScaleY(40));
    CloseBtn->setGeometry(env.ScaleX(700), env.ScaleY(556), env.ScaleX(84), env.ScaleY(30));
    const int iconLeft = env.ScaleX(12);
    IconImage->setGeometry(iconLeft, env.screenHeight - std::min(iconLeft, 12) - 36, 68, 36);
}

void TTwHomeWin::IconImageClick() {
    const PlaceTable& table = ThePlaceTable();
    AppWindow* explore = Shell().Windows.Get(WindowId::Explore);
    if (explore == nullptr || table.PlaceCount <= 0) return;
    ExploreState& state = TheExploreState();
    const bool within = state.withinSet && table.FoundSetNonEmpty();
    if (state.currentPlace < 0 || state.currentPlace >= table.PlaceCount) {
        // The middle of the country when nothing was explored yet.
        state.currentPlace =
            within ? table.NearestFoundPlace(1476, 2510, -1) : table.NearestPlace(1476, 2510, -1);
        state.arrivalMode = ArrivalMode::Fresh;
    } else if (within) {
        const PlaceRecord& here = table.Place(state.currentPlace);
        state.currentPlace = table.NearestFoundPlace(here.x, here.y, -1);
    }
    if (state.currentPlace < 0) state.currentPlace = 0;
    explore->ShowWindow();
    hide();
}

void TTwHomeWin::showEvent(QShowEvent* e) {
    Form<QWidget>::showEvent(e);
    setFocus();  // the screen sees the keys
}

void TTwHomeWin::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Home) {
        IconImageClick();
        return;
    }
    Form<QWidget>::keyPressEvent(e);
}

void TTwHomeWin::CloseBtnClick() {
    ConfirmExit();
}

}  // namespace tourview
