#include "TwExitInfo.h"

#include <QEvent>
#include <QHideEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "InfoBoxes.h"
#include "Startup.h"

namespace tourview {

namespace {

constexpr int kTextPixels = 13;
constexpr int kHeadingGrowth = 4;
const QColor kSilver(192, 192, 192);

// The headings as the credits text writes them: three spaces, then the word.
const char* const kHeadings[] = {"   Visits", "   Copyright", "   Landowners", "   Disclaimer"};

// Everything the credits hide, in the order they hide it.
constexpr WindowId kProgramWindows[] = {
    WindowId::HelpWin, WindowId::AnimWin, WindowId::StartWin, WindowId::ShowWin,
    WindowId::MapKey,  WindowId::MapWin,  WindowId::London,   WindowId::PanoViewWin,
    WindowId::Explore, WindowId::HomeWin,
};

bool IsScreen(WindowId id) {
    return id == WindowId::HomeWin || id == WindowId::Explore || id == WindowId::ShowWin;
}

bool IsOverlay(WindowId id) {
    return id == WindowId::MapWin || id == WindowId::MapKey || id == WindowId::London ||
           id == WindowId::PanoViewWin;
}

QFont Bookman(int pixels) {
    QFont f("Bookman Old Style");
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

}  // namespace

TExitInfoDlg::TExitInfoDlg(QWidget* stage) : Form<QDialog>(stage) {
    setObjectName("ExitInfoDlg");
    setWindowTitle("Tarnwick Britain");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(800, 600);
    PaintDarkBlue(this);
    setFont(Bookman(30));

    TitlePanel = new QWidget(this);
    TitlePanel->setGeometry(0, 0, 800, 64);
    ProdTitleLabel = new QLabel(QStringLiteral("Rondavue\u2122 Demo Credits"), TitlePanel);
    ProdTitleLabel->setGeometry(TitlePanel->rect());
    ProdTitleLabel->setAlignment(Qt::AlignCenter);
    QFont title("Comic Sans MS");
    title.setPixelSize(30);
    title.setBold(true);
    ProdTitleLabel->setFont(title);

    TextDisplay = new QTextEdit(this);
    TextDisplay->setGeometry(48, 72, 704, 456);
    TextDisplay->setReadOnly(true);
    TextDisplay->setFrameShape(QFrame::NoFrame);
    TextDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextDisplay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont text("MS Sans Serif");
    text.setPixelSize(kTextPixels);
    text.setBold(false);
    TextDisplay->setFont(text);
    TextDisplay->setPlainText(InfoText("credits.txt"));
    TextDisplay->installEventFilter(this);
    TextDisplay->viewport()->installEventFilter(this);

    ExitBtn = new QPushButton("Exit", this);
    ExitBtn->setGeometry(292, 544, 100, 36);
    ExitBtn->setToolTip("Exit Tarnwick Britain");
    ExitBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setGeometry(408, 544, 100, 36);
    CancelBtn->setToolTip("Return to Tarnwick Britain");
    for (QPushButton* b : {ExitBtn, CancelBtn})
        b->setFont(Bookman(18));
    setTabOrder(ExitBtn, CancelBtn);
    setTabOrder(CancelBtn, TextDisplay);
    connect(ExitBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    LeftBBar = new QWidget(this);
    LeftBBar->setGeometry(48, 558, 228, 8);
    Panel1 = new QWidget(this);
    Panel1->setGeometry(524, 558, 228, 8);
    for (QWidget* bar : {LeftBBar, Panel1}) {
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, kSilver);
        bar->setPalette(pal);
        bar->setAutoFillBackground(true);
    }

    JinglePlayer.OnNotify = [this] { JinglePlayerNotify(); };
}

// The layout step of the second start-up stage: the section headings stand out.
void TExitInfoDlg::SecondStageInit() {
    if (layoutDone_) return;
    layoutDone_ = true;
    QTextDocument* doc = TextDisplay->document();
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setProperty(QTextFormat::FontPixelSize, kTextPixels + kHeadingGrowth);
    for (const char* text : kHeadings) {
        QTextCursor found =
            doc->find(QString::fromLatin1(text), 0, QTextDocument::FindCaseSensitively);
        if (!found.isNull()) found.mergeCharFormat(heading);
    }
    TextDisplay->moveCursor(QTextCursor::Start);
}

MsgResult TExitInfoDlg::ShowModal() {
    CentreOnStage(this);
    const int result = exec();
    // A shutdown from elsewhere ends every event loop; the program is leaving anyway.
    if (Shell().Quitting) {
        hide();
        return MsgResult::Ok;
    }
    if (result != QDialog::Rejected) return MsgResult::Ok;
    // After the Exit command has brought back the screen the user came from.
    QTimer::singleShot(0, this, [this] { RestoreProgramWindows(); });
    return MsgResult::Cancel;
}

void TExitInfoDlg::showEvent(QShowEvent* event) {
    Form<QDialog>::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TExitInfoDlg::FormShow() {
    raise();
    activateWindow();
    // The start window has checked the tune; one that will not open leaves the dialog
    // waiting for a button.
    JinglePlayer.SetNotify(false);
    JinglePlayer.FileName = Shell().DataPath("000/J0.dat");
    if (JinglePlayer.Open()) JinglePlayer.Play();
    autoExit = true;
    JinglePlayer.SetNotify(true);
    ExitBtn->setFocus(Qt::OtherFocusReason);
    HideProgramWindows();
}

void TExitInfoDlg::hideEvent(QHideEvent* event) {
    Form<QDialog>::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

void TExitInfoDlg::FormHide() {
    // No completion of the stop may reach the next showing as if it were the tune's end.
    JinglePlayer.SetNotify(false);
    if (JinglePlayer.IsOpen()) JinglePlayer.Stop();
    JinglePlayer.Close();
}

void TExitInfoDlg::JinglePlayerNotify() {
    // Only the tune's own end counts; the stop on hiding notifies as well.
    if (!isVisible() || !autoExit) return;
    if (JinglePlayer.NotifyValue() != MusicNotifyValue::Successful) return;
    ExitBtn->click();
}

void TExitInfoDlg::mousePressEvent(QMouseEvent* event) {
    FormMouseDown();
    Form<QDialog>::mousePressEvent(event);
}

bool TExitInfoDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TextDisplay->viewport() && event->type() == QEvent::MouseButtonPress)
        TextDisplayMouseDown();
    if (watched == TextDisplay && event->type() == QEvent::FocusIn) TextDisplayEnter();
    return Form<QDialog>::eventFilter(watched, event);
}

// The user is reading: the credits stay until a button is pressed.
void TExitInfoDlg::FormMouseDown() {
    autoExit = false;
}

void TExitInfoDlg::TextDisplayMouseDown() {
    autoExit = false;
}

void TExitInfoDlg::TextDisplayEnter() {
    autoExit = false;
}

void TExitInfoDlg::HideProgramWindows() {
    AppWindows& windows = Shell().Windows;
    // Noted before any is hidden: hiding a screen also hides the windows over it.
    hidden_.clear();
    hiddenScreen_.reset();
    for (WindowId id : kProgramWindows) {
        if (!windows.Visible(id)) continue;
        hidden_.push_back(id);
        if (IsScreen(id)) hiddenScreen_ = id;
    }
    for (WindowId id : hidden_) {
        if (windows.Visible(id)) windows.Get(id)->HideWindow();
    }
}

// The Exit command has shown its return screen again; the rest comes back as it was. The
// start window and the animated title are not brought back: hiding them ended the intro.
// The windows over a screen come back only over that same screen.
void TExitInfoDlg::RestoreProgramWindows() {
    AppShell& shell = Shell();
    if (shell.Quitting || isVisible()) return;
    AppWindows& windows = shell.Windows;
    const bool sameScreen = hiddenScreen_ && windows.Visible(*hiddenScreen_);
    for (WindowId id : hidden_) {
        if (id == WindowId::StartWin || id == WindowId::AnimWin || IsScreen(id)) continue;
        if (IsOverlay(id) && !sameScreen) continue;
        if (AppWindow* w = windows.Get(id); w != nullptr && !w->IsWindowVisible()) w->ShowWindow();
    }
    hidden_.clear();
    hiddenScreen_.reset();
}

}  // namespace tourview
