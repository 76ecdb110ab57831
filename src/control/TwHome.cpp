#include "TwHome.h"

#include "Datatables.h"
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
}

void TTwHomeWin::CloseBtnClick() {
    ConfirmExit();
}

}  // namespace tourview
