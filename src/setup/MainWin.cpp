/*
 * Shows a navy backdrop and either installs through a wizard or, given exactly four arguments,
 * removes an installation. For an install, showing the window starts a timer whose first tick runs
 * the wizard from start to end as one function, reusing a single dialog whose panels are hidden
 * and shown between pages. A removal instead runs to completion inside the constructor and leaves
 * Terminated set, so the caller must test that flag before entering the event loop. Leaving the
 * wizard, by stopping or finishing, goes through Terminate, which sets the flag and then calls the
 * replaceable onTerminate.
 */
#include "MainWin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include "MessageBoxes.h"
#include "SetupTexts.h"

namespace tourview::setup {

namespace {

const QColor kNavy(0, 0, 128);

}  // namespace

void ExecProgram(const std::string& programFile) {
    // execv wants writable strings, hence the copy. The path appears twice because argv[0] is the
    // program's own name and argv[1] its first real argument. On success execv does not return.
    std::string path = programFile;
    char* argv[] = {path.data(), path.data(), nullptr};
    ::execv(path.c_str(), argv);
    // Still here: the program could not be started (not executable, a noexec mount, ...).
    const int error = errno;
    // errno was saved beforehand because building this text could change it.
    ShowMessageBox(Fill(kCannotRun, programFile, std::strerror(error)), kSetupErrorCaption,
                   MsgButtons::Ok, MsgIcon::Error);
}

// FormCreate must come last: it lays out the bevels, logo and title, and in removal mode it
// returns only when the removal is over.
TMain::TMain(SetupPlaces places, const QStringList& arguments, QWidget* parent)
    : QWidget(parent), places_(std::move(places)) {
    // Queued, so the handler that ends Setup returns to the event loop before quit runs.
    onTerminate = [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    runProgram = ExecProgram;
    setWindowTitle("Compact Download Setup");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kNavy);
    setPalette(pal);

    for (auto*& bevel : bevels_) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setLineWidth(1);
        bevel = line;
    }
    Logo = new QLabel(this);
    Logo->setPixmap(LogoPicture(120, 82));
    TitleWhite = new QLabel("Rondavue™ Panorama Setup", this);
    QFont title("Arial");
    title.setPixelSize(36);
    title.setBold(true);
    title.setItalic(true);
    TitleWhite->setFont(title);
    QPalette white = TitleWhite->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    TitleWhite->setPalette(white);

    StartTimer.setInterval(500);
    StartTimer.setSingleShot(false);
    connect(&StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });

    // The unique_ptr destroys the dialog before the QWidget base deletes its remaining children,
    // so a dialog parented to this window is not deleted twice.
    Info = std::make_unique<TInfo>(this);
    FormCreate(arguments);
}

TMain::~TMain() = default;

// Places the three rules at y = 2, 6 and 10, each 3 pixels high. UninstallMode selects the tighter
// arrangement, where a 510 pixel window leaves the title 350. In the other mode qMax keeps the
// width from going negative in a narrow window.
void TMain::LayOut() {
    const int w = width();
    for (int i = 0; i < 3; ++i)
        bevels_[i]->setGeometry(0, 2 + 4 * i, w, 3);
    if (UninstallMode) {
        Logo->setGeometry(16, 28, 120, 82);
        TitleWhite->setGeometry(150, 28, w - 160, 82);
    } else {
        Logo->setGeometry(24, 28, 120, 82);
        TitleWhite->setGeometry(164, 28, qMax(0, w - 180), 82);
    }
}

void TMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void TMain::FormCreate(const QStringList& arguments) {
    LayOut();
    // Any other number of arguments is ignored and leaves the install wizard in charge.
    if (arguments.size() != 4) return;

    UninstallMode = true;  // the wizard's timer never starts
    RemovalArguments args{arguments[0].toStdString(), arguments[1].toStdString(),
                          arguments[2].toStdString(), arguments[3].toStdString()};
    setWindowTitle(QString::fromStdString(Fill("Uninstall %s", args.displayName)));
    TitleWhite->setText("Tarnwick Uninstall");
    // Set before show(), since changing the flags hides a visible window. CustomizeWindowHint
    // drops the default title bar buttons, so only the caption is asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kUninstallWidth, kUninstallHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Half the size is taken from the centre: on a 1920 x 1080 area the centre is (959, 539),
        // which puts the corner at (704, 464).
        move(screen->availableGeometry().center() -
             QPoint(kUninstallWidth / 2, kUninstallHeight / 2));
    }
    show();
    // No event loop runs yet, so pending events are handled here to let the window appear before
    // the removal occupies the thread.
    QCoreApplication::processEvents();
    Outcome = RunUninstall(places_, args);
    // Set directly and not through Terminate, because there is no event loop to quit; main returns
    // when it sees the flag.
    Terminated = true;
}

void TMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TMain::FormShow() {
    if (!UninstallMode && !Terminated) StartTimer.start();
}

void TMain::Terminate() {
    Terminated = true;
    if (onTerminate) onTerminate();
}

bool TMain::ConfirmStop() {
    if (ShowMessageBox(kStopQuestion, kStopCaption, MsgButtons::YesNo, MsgIcon::Question) ==
        MsgResult::Yes) {
        Terminate();
        return true;
    }
    return false;
}

// Cancel, Escape and closing the dialog all count as not accepted. Answering No to the stop
// question shows the same page again with its entries kept. When this returns false Terminate has
// already run, so callers just return.
bool TMain::ShowPage() {
    while (Info->exec() != QDialog::Accepted) {
        if (ConfirmStop()) return false;
    }
    return true;
}

void TMain::StartTimerTimer() {
    // The timer repeats, and the pages run nested event loops; left running, it would start a
    // second wizard on top of the first.
    StartTimer.stop();
    if (Terminated) return;
    TInfo& f = *Info;

    if (!ShowPage()) return;

    f.Logo->hide();
    f.HelloText->hide();
    f.WelcomePanel->hide();
    f.AboveLicenceLabel->show();
    f.LicenceMemo->show();
    f.BelowLicenceLabel->show();
    f.setWindowTitle("Software Licence Agreement");
    f.OKButton->setText("Yes");
    f.CancelButton->setText("No");
    if (!ShowPage()) return;

    std::string owner, organisation;
    // A value that cannot be read becomes an empty field, not an error.
    if (!ReadSystemValue(places_, SystemValue::RegisteredOwner, owner)) owner.clear();
    if (!ReadSystemValue(places_, SystemValue::RegisteredOrganisation, organisation)) {
        organisation.clear();
    }
    f.AboveLicenceLabel->hide();
    f.LicenceMemo->hide();
    f.BelowLicenceLabel->hide();
    f.Logo->show();
    f.UserNamePanel->show();
    f.setWindowTitle("Your Name");
    f.OKButton->setText("Next >");
    f.CancelButton->setText("Cancel");
    f.UserNameEdit->setText(QString::fromStdString(owner));
    f.CoNameEdit->setText(QString::fromStdString(organisation));
    f.CoNameEditChange();
    // The cursor goes to the first gap: with the owner known and the company empty it starts in
    // the company field, otherwise in the user name.
    if (f.CoNameEdit->text().isEmpty() && !f.UserNameEdit->text().isEmpty()) {
        f.CoNameEdit->setFocus();
    } else {
        f.UserNameEdit->setFocus();
    }
    if (!ShowPage()) return;
    const std::string userName = f.UserNameEdit->text().toStdString();
    const std::string companyName = f.CoNameEdit->text().toStdString();

    QString destination = QString::fromStdString(DefaultInstallFolder(places_));
    std::string folder;
    bool folderMade = false;
    // Repeats the page until the folder is both accepted and created. The text typed last is kept
    // in destination, so a refused entry can be corrected instead of retyped.
    for (;;) {
        f.UserNamePanel->hide();
        f.DestPanel->show();
        f.setWindowTitle("Destination Directory");
        f.DirNameEdit->setText(destination);
        f.OKButton->setEnabled(true);
        f.CancelButton->setFocusPolicy(Qt::StrongFocus);
        f.DirNameEdit->setFocus();
        if (!ShowPage()) return;
        destination = f.DirNameEdit->text();
        if (!AcceptDestination(places_, destination.toStdString(), folder)) continue;
        struct stat st;
        // Must be asked before MakePath, after which the folder exists either way. The answer
        // tells RunInstallation whether Setup made the folder itself.
        const bool existed = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (MakePath(folder)) {
            folderMade = !existed;
            break;
        }
    }

    std::string programFile;
    if (!RunInstallation(places_, {folder, userName, companyName, folderMade}, programFile)) {
        Terminate();
        return;
    }

    f.DestPanel->hide();
    f.CompletePanel->show();
    f.setWindowTitle("Install Complete");
    f.OKButton->setText("Finished");
    f.OKButton->move(TInfo::kFinishedLeft, TInfo::kButtonTop);
    f.CancelButton->hide();
    f.RunProgramCheck->setFocus();
    // The result is ignored: the files are installed, so closing this page needs no stop question.
    f.exec();

    // With ExecProgram a successful start replaces this process, so Terminate is reached only when
    // the program was not wanted or could not be started.
    if (f.RunProgramCheck->isChecked() && runProgram) runProgram(programFile);
    Terminate();
}

}  // namespace tourview::setup
