#include "Application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>

#include <cstdio>

#include "Datatables.h"
#include "Ddrawdisplay.h"
#include "Files.h"
#include "Hints.h"
#include "KeyStream.h"
#include "MessageBoxes.h"
#include "PanoProgram.h"
#include "Panorama.h"
#include "Panoviewer.h"
#include "PlainPanoSource.h"
#include "QtPlatform.h"
#include "Stage.h"
#include "State.h"
#include "Texts.h"
#include "TwAbout.h"
#include "TwAnim.h"
#include "TwExitInfo.h"
#include "TwExplor.h"
#include "TwHelp.h"
#include "TwHome.h"
#include "TwLon.h"
#include "TwMap.h"
#include "TwMapKey.h"
#include "TwOpenThread.h"
#include "TwShow.h"
#include "TwStart.h"
#include "TwUpgrade.h"

namespace tourview {

namespace {

// The parse behind both entry points; `answered` says that `error` holds the help or the
// version rather than a fault.
std::optional<AppOptions> ParseCommandLine(const QStringList& arguments, QString& error,
                                           const QString& programPath, bool& answered) {
    answered = false;
    QCommandLineParser parser;
    parser.setApplicationDescription(texts::kApplicationTitle);
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption data("data", "Read the data files from DIR instead of the program's folder.",
                            "DIR");
    QCommandLineOption screen("screen", "Run in a window of WxH pixels that counts as the screen.",
                              "WxH");
    QCommandLineOption shot("screenshot",
                            "Save a picture of the first screen to FILE (PNG), then exit.", "FILE");
    QCommandLineOption panorama(
        "panorama", "Open the panorama viewer alone on FILE (a data-folder panorama).", "FILE");
    QCommandLineOption plain("plain",
                             "With --panorama: FILE is an ordinary, unscrambled JPEG; an exact "
                             "2:1 360-degree picture is shown as the whole sphere.");
    parser.addOption(data);
    parser.addOption(screen);
    parser.addOption(shot);
    parser.addOption(panorama);
    parser.addOption(plain);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet("help")) {
        answered = true;
        // Asked before the application object exists, the parser does not know our name.
        error = parser.helpText().replace("<executable_name>",
                                          QFileInfo(arguments.value(0, "tourview")).fileName());
        return std::nullopt;
    }
    if (parser.isSet("version")) {
        answered = true;
        error = QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion();
        return std::nullopt;
    }
    // Setup starts the program with its own path as the one argument.
    const QStringList positional = parser.positionalArguments();
    const QString own = QFileInfo(programPath).canonicalFilePath();
    const bool ownPath = positional.size() == 1 && !own.isEmpty() &&
                         QFileInfo(positional.first()).canonicalFilePath() == own;
    if (!positional.isEmpty() && !ownPath) {
        error = "Unexpected argument: " + positional.first();
        return std::nullopt;
    }
    AppOptions options;
    if (parser.isSet(data)) options.dataFolder = QDir(parser.value(data)).absolutePath();
    if (parser.isSet(screen)) {
        static const QRegularExpression form("^(\\d{1,5})[xX](\\d{1,5})$");
        auto match = form.match(parser.value(screen));
        if (!match.hasMatch() || match.captured(1).toInt() < 1 || match.captured(2).toInt() < 1) {
            error = "--screen wants WxH, for example 1024x768";
            return std::nullopt;
        }
        options.screen = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    }
    if (parser.isSet(shot)) options.screenshot = parser.value(shot);
    if (parser.isSet(plain) && !parser.isSet(panorama)) {
        error = "--plain goes with --panorama FILE";
        return std::nullopt;
    }
    if (parser.isSet(panorama)) {
        options.panorama = QDir(parser.value(panorama)).absolutePath();
        options.plain = parser.isSet(plain);
    }
    return options;
}

}  // namespace

std::optional<AppOptions> ParseAppOptions(const QStringList& arguments, QString& error,
                                          const QString& programPath) {
    bool answered = false;
    return ParseCommandLine(arguments, error, programPath, answered);
}

QStringList WithoutQtOptions(const QStringList& arguments) {
    // The options QApplication takes for itself (and removes before the program sees them).
    static const QStringList withValue = {
        "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
        "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
        "style",       "stylesheet",         "title",         "name",    "fontengine"};
    static const QStringList alone = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    // Ours that take a value: the value stays whatever it looks like.
    static const QStringList ownWithValue = {"data", "screen", "screenshot", "panorama"};
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (i == 0 || !a.startsWith('-') || a == "-" || a == "--") {
            out << a;
            continue;
        }
        QString name = a.mid(a.startsWith("--") ? 2 : 1);
        const bool joined = name.contains('=');
        name = name.section('=', 0, 0);
        if (a.startsWith("--") && ownWithValue.contains(name)) {
            out << a;
            if (!joined && i + 1 < arguments.size()) out << arguments[++i];
            continue;
        }
        if (name.startsWith("qmljsdebugger") || alone.contains(name)) continue;
        if (withValue.contains(name)) {
            if (!joined) ++i;
            continue;
        }
        out << a;
    }
    return out;
}

std::optional<CommandLineAnswer> AnswerCommandLine(const QStringList& arguments,
                                                   const QString& programPath) {
    QString text;
    bool answered = false;
    if (ParseCommandLine(arguments, text, programPath, answered)) return std::nullopt;
    return CommandLineAnswer{answered ? 0 : 2, text};
}

std::string InstalledDataFolder(const std::string& programPath) {
    // A packaged install keeps the program in <prefix>/bin and its data in
    // <prefix>/share/tourview; a folder that holds the place table itself still wins.
    const QFileInfo program(QString::fromStdString(programPath));
    const QDir own = program.absoluteDir();
    if (programPath.empty() || own.exists("BTab.dat")) return {};
    const QDir shared(own.absoluteFilePath("../share/tourview"));
    if (own.dirName() != "bin" || !shared.exists("BTab.dat")) return {};
    return QDir::cleanPath(shared.absolutePath()).toStdString() + "/";
}

std::string UserFilesFolder() {
    // A packaged install's data folder belongs to the system: the user's own files go to the
    // user's data folder.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};  // no home to write to: the data folder, as before
    return QDir::cleanPath(base + "/tourview").toStdString() + "/";
}

QImage GrabOwnWindows(QWidget& stage) {
    // Alpha kept as drawn, so that a picture shows what a blending compositor would.
    QImage picture(stage.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    stage.render(&picture);
    QPainter painter(&picture);
    const QPoint origin = stage.mapToGlobal(QPoint(0, 0));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window == &stage || !window->isVisible() || window->isMinimized() ||
            type == Qt::Popup || type == Qt::ToolTip) {
            continue;
        }
        window->render(&painter, window->mapToGlobal(QPoint(0, 0)) - origin);
    }
    return picture;
}

bool PictureIsEmpty(const QImage& picture) {
    if (picture.isNull()) return true;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = argb.pixel(0, 0);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (row[x] != first) return false;
    }
    return true;
}

TourviewApp::TourviewApp(AppOptions options, std::string programPath, SystemFacts* facts,
                         Registry* registry)
    : options_(std::move(options)), facts_(facts), registry_(registry) {
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect desktop = primary != nullptr ? primary->geometry() : QRect(0, 0, 800, 600);
    const bool windowed = options_.screen.isValid();
    const QSize size = windowed ? options_.screen : desktop.size();
    if (facts_ == nullptr) {
        hostFacts_ = std::make_unique<HostSystemFacts>();
        // An X server of depth 24 keeps 32 bits a pixel.
        const int depth = primary != nullptr ? primary->depth() : 24;
        hostFacts_->SetScreen({size.width(), size.height(), depth == 24 ? 32 : depth});
        facts_ = hostFacts_.get();
    }
    if (registry_ == nullptr) registry_ = &Registry::Default();

    ShellServices services;
    services.facts = facts_;
    services.registry = registry_;
    services.programPath = std::move(programPath);
    services.dataFolder = options_.dataFolder.isEmpty() ? InstalledDataFolder(services.programPath)
                                                        : options_.dataFolder.toStdString();
    if (options_.dataFolder.isEmpty() && !services.dataFolder.empty())
        services.userFilesFolder = UserFilesFolder();
    shell_ = std::make_unique<AppShell>(std::move(services));
    InstallShell(shell_.get());

    stage_ = std::make_unique<Stage>(size, windowed);
    stage_->setWindowTitle(texts::kApplicationTitle);
    stage_->SetHoldsWindows(options_.windowsOnStage.value_or(!Stage::WindowSystemPlacesWindows()));
    if (windowed) {
        // Centre the stage on the desktop; it never moves afterwards.
        stage_->move(desktop.topLeft() + QPoint(qMax(0, (desktop.width() - size.width()) / 2),
                                                qMax(0, (desktop.height() - size.height()) / 2)));
    } else {
        stage_->setGeometry(desktop);
    }
    stage_->SetRestoreHandler([this] { shell_->RestoreApplication(); });
    stage_->SetCloseHandler([this] {
        if (shell_->Quitting) return;
        if (!options_.panorama.isEmpty()) {
            shell_->Shutdown();  // the viewer alone has no exit credits
        } else if (exploreWin_ && stage_->CurrentPage() == exploreWin_.get() &&
                   exploreWin_->isVisible()) {
            exploreWin_->CloseBtnClick();  // keeps the view and returns here on Cancel
        } else if (!shell_->NotYetInitialised) {
            shell_->ConfirmExit();
        }
    });
    WireHooks();
}

TourviewApp::~TourviewApp() {
    upgradeBox_.reset();
    aboutBox_.reset();
    exitInfoDlg_.reset();
    if (panoViewWin_) panoViewWin_->ClosePanoramaViewer();
    if (exploreWin_) {
        exploreWin_->SetViewer(nullptr);
        exploreWin_->SetMapLink(nullptr);
    }
    if (showWin_) showWin_->SetViewer(nullptr);
    if (startWin_) startWin_->SetAnimWin(nullptr);
    panoViewWin_.reset();
    helpWin_.reset();
    animWin_.reset();
    showWin_.reset();
    london_.reset();
    mapKey_.reset();
    mapWin_.reset();
    exploreWin_.reset();
    homeWin_.reset();
    startWin_.reset();
    stage_.reset();
    InstallShell(nullptr);
    if (plainSource_) UsePanoramaSource(nullptr);
}

void TourviewApp::WireHooks() {
    ShutdownHooks& hooks = shell_->Hooks;
    hooks.disableHints = [] { SetApplicationHints(false); };
    hooks.terminateApplication = [](int code) { QCoreApplication::exit(code); };
    // Waits for the picture worker keep the windows alive and show the hourglass.
    SetPendingUiWorkProcessor([] { QCoreApplication::processEvents(); });
    SetBusyCursorHandlers([] { QApplication::setOverrideCursor(Qt::WaitCursor); },
                          [] { QApplication::restoreOverrideCursor(); });
    hooks.closePanoramaViewer = [this] {
        if (panoViewWin_) panoViewWin_->ClosePanoramaViewer();
    };
    hooks.releaseMapTiles = [this] {
        if (mapWin_) mapWin_->ReleaseMap();
    };
    hooks.releaseExploreScreen = [this] {
        if (exploreWin_) exploreWin_->ReleaseExploreScreen();
    };
}

// The first screen after the intro: the explore screen at place 0 for a table of one place,
// otherwise the control screen (which sends the user to the place "StartHere.txt" names).
void TourviewApp::ShowFirstScreen() {
    PlaceTable& table = ThePlaceTable();
    if (table.PlaceCount == 1 && exploreWin_ && exploreWin_->layoutDone) {
        ExploreState& state = TheExploreState();
        state.currentPlace = 0;
        state.arrivalMode = ArrivalMode::Fresh;
        state.withinSet = false;
        exploreWin_->ShowWindow();
        return;
    }
    if (homeWin_) homeWin_->ShowWindow();
}

// The engine loads through the program's decoder and draws on the screen; the quality
// test uses the real clock, the settings store and the warning box.
void TourviewApp::WirePanorama() {
    InstallPanoProgramServices();
    const Environment& env = shell_->env;
    const int depth = env.colourBits == 16 || env.colourBits == 24 ? env.colourBits : 32;
    const int screenHeight = env.screenHeight;
    Pano().SetDisplayFactory(
        [depth, screenHeight] { return std::make_unique<DDrawDisplay>(depth, screenHeight); });
    panoQuality_ = std::make_unique<QtPanoQualityServices>(
        shell_->Settings, QSize(env.screenWidth, env.screenHeight), facts_->HasVectorUnit());
    panoQuality_->depth = depth;
    Pano().SetQualityServices(panoQuality_.get());
    Pano().screenDepth = depth;
}

QPoint TourviewApp::WindowOrigin() const {
    return stage_->HoldsWindows() ? QPoint(0, 0) : stage_->pos();
}

template <class Window>
Window* TourviewApp::Placed(Window* window) {
    if (stage_->HoldsWindows()) stage_->HoldWindow(window);
    return window;
}

AppWindow* TourviewApp::CreateAppWindow(WindowId id) {
    switch (id) {
        case WindowId::StartWin:
            startWin_ = std::make_unique<TTwStartWin>(WindowOrigin());
            if (shell_->Quitting) return startWin_.get();
            return Placed(startWin_.get());
        case WindowId::HomeWin:
            homeWin_ = std::make_unique<TTwHomeWin>(stage_.get());
            return homeWin_.get();
        case WindowId::Explore:
            exploreWin_ = std::make_unique<TTwExplore>(stage_.get());
            startWin_->firstScreen = [this] { ShowFirstScreen(); };
            // The explore screen spins panoramas at the control screen's chosen speed.
            if (homeWin_) {
                exploreWin_->panoramaSpinSpeed = homeWin_->PanoramaSpinSpeed();
                homeWin_->panoramaSpinSpeedChanged = [this](int speed) {
                    if (exploreWin_) exploreWin_->panoramaSpinSpeed = speed;
                };
            }
            return exploreWin_.get();
        case WindowId::MapWin:
            mapWin_ = std::make_unique<TMapWin>(stage_.get(), exploreWin_.get());
            exploreWin_->SetMapLink(mapWin_.get());
            if (homeWin_) homeWin_->SetMapLink(mapWin_.get());
            return mapWin_.get();
        case WindowId::MapKey:
            mapKey_ = std::make_unique<TMapKey>(stage_.get(), exploreWin_.get());
            mapKey_->SetMapWin(mapWin_.get());
            mapWin_->SetMapKey(mapKey_.get());
            return mapKey_.get();
        case WindowId::London:
            london_ = std::make_unique<TTwLondon>(stage_.get(), mapWin_.get(), exploreWin_.get());
            mapWin_->SetLondon(london_.get());
            return london_.get();
        case WindowId::ShowWin:
            showWin_ = std::make_unique<TTwShowWin>(stage_.get());
            showWin_->SetMapLink(mapWin_.get());
            WireSlideshow();
            return showWin_.get();
        case WindowId::AnimWin:
            animWin_ = std::make_unique<TTwAnimWin>(WindowOrigin(), stage_->ScreenSize());
            startWin_->SetAnimWin(animWin_.get());
            return Placed(animWin_.get());
        case WindowId::HelpWin:
            helpWin_ = std::make_unique<TTwHelpWin>(WindowOrigin(), stage_.get());
            WireHelp();
            return Placed(helpWin_.get());
        case WindowId::ExitInfoDlg:
            exitInfoDlg_ = std::make_unique<TExitInfoDlg>(stage_.get());
            return Placed(exitInfoDlg_.get());
        case WindowId::AboutBox:
            aboutBox_ = std::make_unique<TTwAboutBox>(stage_.get());
            aboutBox_->links.minimiseApplication = [this] { MinimiseApplication(); };
            aboutBox_->stopSlideshow = [this] {
                if (showWin_) showWin_->StopButton->click();
            };
            return Placed(aboutBox_.get());
        case WindowId::UpgradeBox:
            upgradeBox_ = std::make_unique<TUpgradeBox>(stage_.get());
            upgradeBox_->links.minimiseApplication = [this] { MinimiseApplication(); };
            return Placed(upgradeBox_.get());
        case WindowId::PanoViewWin:
            shell_->RunStartupChecks();
            if (shell_->Quitting) return nullptr;
            WirePanorama();
            panoViewWin_ = std::make_unique<TPanoViewWin>(
                stage_.get(), QSize(shell_->env.screenWidth, shell_->env.screenHeight),
                shell_->env.wideScreen, shell_->Settings);
            if (homeWin_) {
                homeWin_->leaveViewerFullScreen = [this] {
                    if (panoViewWin_ && panoViewWin_->ViewFullScreen->isChecked())
                        panoViewWin_->FullScreen1Click();
                };
            }
            if (exploreWin_) {
                panoViewWin_->SetExploreLink(exploreWin_.get());
                exploreWin_->SetViewer(panoViewWin_.get());
            }
            if (showWin_) showWin_->SetViewer(panoViewWin_.get());
            return panoViewWin_.get();
        default:
            return nullptr;  // not built yet
    }
}

// The explore screen's minimise command, which also stops what it has running.
void TourviewApp::MinimiseApplication() {
    if (exploreWin_)
        exploreWin_->EMinimiseClick();
    else
        stage_->showMinimized();
}

// The slideshow starts with the control screen's choices and shares Wide Images with the
// explore screen.
void TourviewApp::WireSlideshow() {
    if (homeWin_) {
        showWin_->options = [this] {
            ShowOptions o;
            o.titleMode = homeWin_->RadioButton1->isChecked()   ? TitleMode::ProductText
                          : homeWin_->RadioButton2->isChecked() ? TitleMode::ScrollingTitles
                                                                : TitleMode::Captions;
            o.musicOn = homeWin_->MusicOn->isChecked();
            o.showImages = homeWin_->ShowImages->isChecked();
            o.showPanoramas = homeWin_->ShowPanoramas->isChecked();
            o.userMusic = homeWin_->MusicIHaveLoaded->isChecked();
            o.imageTime = homeWin_->imageTime;
            o.spinSpeed = homeWin_->PanoramaSpinSpeed();
            return o;
        };
        showWin_->setMusicBox = [this](bool on) { homeWin_->MusicOn->setChecked(on); };
    }
    if (exploreWin_) {
        showWin_->exploreWideImages = [this] { exploreWin_->ShowImagesWideClick(false); };
        exploreWin_->slideshowWideImages = [this] { showWin_->WideImagesClick(false); };
    }
}

// Keys typed into the help window drive the screen beneath it.
void TourviewApp::WireHelp() {
    helpWin_->passKeyDown = [this](QKeyEvent* e) {
        if (showWin_ && showWin_->isVisible()) {
            showWin_->FormKeyDown(e->key());
        } else if (exploreWin_ && exploreWin_->isVisible()) {
            exploreWin_->FormKeyDown(e);
        } else if (homeWin_) {
            bool handled = false;
            homeWin_->FormKeyDown(e, handled);
        }
    };
    helpWin_->passKeyUp = [this](QKeyEvent* e) {
        if (showWin_ && showWin_->isVisible()) return;
        if (exploreWin_) exploreWin_->FormKeyUp(e);
    };
}

bool TourviewApp::Start() {
    if (!options_.panorama.isEmpty()) return StartPanoramaAlone();
    for (WindowId id : kWindowCreationOrder) {
        shell_->Windows.Set(id, CreateAppWindow(id));
        if (shell_->Quitting) return false;  // a fatal check: nothing is shown
    }

    QTimer::singleShot(0, startWin_.get(), [this] {
        if (shell_->Quitting) return;
        // Held by the stage, the logo is shown inside it: the stage comes up first.
        if (stage_->HoldsWindows()) stage_->ShowBare();
        startWin_->show();
    });
    if (!options_.screenshot.isEmpty()) {
        screenshotTimer_.setInterval(100);
        QObject::connect(&screenshotTimer_, &QTimer::timeout, [this] { PollForScreenshot(); });
        screenshotTimer_.start();
    }
    return true;
}

// For authors checking a file and for tests: the stage with only the viewer on it, spinning
// the one panorama, with the whole popup menu.
bool TourviewApp::StartPanoramaAlone() {
    shell_->RunStartupChecks();
    if (shell_->Quitting) return false;
    const std::string path = options_.panorama.toStdString();
    if (options_.plain) {
        // An author's own picture: say what is wrong with it rather than the guide's box,
        // which speaks of the installed data and offers to retry.
        // Read as it is, not unscrambled; a camera's exact 2:1 picture is kept whole, as a
        // sphere one can look straight up and down in. The check's coarse decode of a
        // sphere is its first view.
        auto source = std::make_unique<PlainPanoSource>();
        source->SetKeepSpheres(true);
        const std::string problem = source->Check(path);
        if (!problem.empty()) {
            ShowMessageBox(path + ": " + problem, texts::kErrorCaption, MsgButtons::Ok,
                           MsgIcon::Error);
            shell_->ExitCode = 1;
            shell_->Shutdown();
            return false;
        }
        plainSource_ = std::move(source);
        UsePanoramaSource(plainSource_.get());
    }
    shell_->Windows.Set(WindowId::PanoViewWin, CreateAppWindow(WindowId::PanoViewWin));
    if (shell_->Quitting || !panoViewWin_) return false;
    // Alone, the viewer is its own screen: it applies the stored "hints off" itself.
    if (shell_->Settings.ReadStateBit(kPanoramaHintsOff)) panoViewWin_->HelpHintOnClick();
    shell_->NotYetInitialised = false;
    shell_->IntroDone = true;
    // Alone it fills the screen, and Esc, Q or the menu's Close end the program.
    panoViewWin_->SetCloseHandler([this] { shell_->Shutdown(); });
    panoViewWin_->FullScreen1Click();
    stage_->ShowStage();
    panoViewWin_->ShowFirstPanorama(path, true);
    if (!options_.screenshot.isEmpty()) {
        screenshotTimer_.setInterval(100);
        QObject::connect(&screenshotTimer_, &QTimer::timeout, [this] { PollForScreenshot(); });
        screenshotTimer_.start();
    }
    return true;
}

int TourviewApp::ExitCode() const {
    // An author's check of a panorama that ended before its picture was saved failed.
    if (shell_->ExitCode == 0 && !options_.panorama.isEmpty() && !options_.screenshot.isEmpty() &&
        !screenshotTaken_)
        return 1;
    return shell_->ExitCode;
}

void TourviewApp::PollForScreenshot() {
    if (screenshotTaken_ || shell_->Quitting) return;
    if (!options_.panorama.isEmpty()) {
        if (!Pano().engineStarted || panoViewWin_->initialising) return;
    } else if (!shell_->IntroDone || !stage_->isVisible() || startWin_->isVisible()) {
        return;
    }
    screenshotTaken_ = true;
    screenshotTimer_.stop();
    QTimer::singleShot(options_.screenshotDelayMs, stage_.get(), [this] {
        const QImage picture = GrabOwnWindows(*stage_);
        if (PictureIsEmpty(picture)) {
            std::fprintf(stderr, "tourview: the picture of the screen is empty\n");
            shell_->ExitCode = 1;
        } else if (!picture.save(options_.screenshot, "PNG")) {
            std::fprintf(stderr, "tourview: cannot write %s\n", qPrintable(options_.screenshot));
            shell_->ExitCode = 1;
        }
        shell_->Shutdown();
    });
}

}  // namespace tourview
