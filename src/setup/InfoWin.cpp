/*
 * Builds the one dialog that all setup pages share: a logo and greeting at the top, the pages
 * placed by fixed coordinates, and a Next and a Cancel button below them. The constructor creates
 * every widget as a child of the dialog or of a panel, wires the signals and calls FormCreate
 * last, which stacks the panels, hides all but the first page and centres the window. Turning
 * pages is left to the user of the public members; the dialog itself only checks the two name
 * fields. Longer texts come from a Qt resource that SetupText registers on first use.
 */
#include "InfoWin.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "Logo.h"

// Q_INIT_RESOURCE declares an external function, so it cannot be used inside a namespace; this
// wrapper has to stay at file scope.
static void RegisterSetupTexts() {
    Q_INIT_RESOURCE(SetupTexts);
}

namespace tourview::setup {

namespace {

// Applies to both names and to the directory; QLineEdit cuts longer text, also when code sets it.
constexpr int kEditLimit = 254;
const QColor kSilver(192, 192, 192);

// The parent owns the label, and `place` is relative to it, so a label moves along when FormCreate
// moves its panel.
QLabel* MakeLabel(QWidget* parent, const QString& text, QRect place, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, QRect place) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(place);
    edit->setMaxLength(kEditLimit);
    return edit;
}

}  // namespace

QPixmap LogoPicture(int w, int h) {
    QPixmap pixmap(w, h);
    QPainter p(&pixmap);
    DrawLogo(p, QRectF(0, 0, w, h));
    return pixmap;
}

QString SetupText(const QString& name) {
    // The static makes the registration run once, before the first file is opened.
    static const bool registered = (RegisterSetupTexts(), true);
    (void)registered;
    QFile file(":/setup-texts/" + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Trimming drops the text file's final newline, which would otherwise show as an empty line.
    return QString::fromUtf8(file.readAll()).trimmed();
}

TInfo::TInfo(QWidget* parent) : QDialog(parent) {
    // A dialog border without the system menu's icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("Welcome");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kSilver);
    pal.setColor(QPalette::Button, kSilver);
    setPalette(pal);

    Logo = new QLabel(this);
    Logo->setGeometry(20, 20, 160, 110);
    Logo->setPixmap(LogoPicture(160, 110));
    HelloText = new QLabel(
        "Welcome to Rondavue panoramas from Tarnwick Software. This Setup program will now "
        "install a Rondavue Demo on your computer.",
        this);
    HelloText->setGeometry(196, 20, 424, 110);
    HelloText->setWordWrap(true);
    HelloText->setAlignment(Qt::AlignCenter);
    QFont hello = HelloText->font();
    hello.setPixelSize(20);
    HelloText->setFont(hello);

    // The design spreads the pages over a larger area; FormCreate stacks them.
    WelcomePanel = new QWidget(this);
    // FormCreate reads this position and gives it to the other three panels, so it decides where
    // they all appear.
    WelcomePanel->setGeometry(20, 140, 600, 240);
    ActionText = MakeLabel(WelcomePanel,
                           "Click Next to continue setup.\nCancel stops setup - you can then "
                           "install later using your downloaded files.",
                           QRect(0, 0, 600, 44), true);
    WarningText = MakeLabel(WelcomePanel, SetupText("setup-notice.txt"), QRect(0, 56, 600, 90));
    WarningText2 =
        MakeLabel(WelcomePanel, SetupText("setup-distribution.txt"), QRect(0, 156, 600, 70));

    AboveLicenceLabel = MakeLabel(this, "", QRect(20, 8, 600, 16));
    // The licence page is no panel: the memo spans y 28 to 380, over the logo, the greeting and
    // the panels' place, so it cannot be shown together with them.
    LicenceMemo = new QPlainTextEdit(this);
    LicenceMemo->setGeometry(20, 28, 600, 352);
    LicenceMemo->setReadOnly(true);
    LicenceMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LicenceMemo->setPlainText(SetupText("licence.txt"));
    BelowLicenceLabel = MakeLabel(this, "", QRect(20, 382, 380, 16));

    UserNamePanel = new QWidget(this);
    // y 700 lies below the window's height of 440, as x 680 lies right of its width of 640;
    // FormCreate brings these panels into view.
    UserNamePanel->setGeometry(20, 700, 600, 240);
    InstructLabel = MakeLabel(UserNamePanel,
                              "Please enter your name and your company's name below, and click "
                              "Next to continue. Cancel stops setup.",
                              QRect(0, 0, 600, 44), true);
    MakeLabel(UserNamePanel, "Your name:", QRect(0, 72, 120, 22));
    UserNameEdit = MakeEdit(UserNamePanel, QRect(130, 68, 400, 26));
    MakeLabel(UserNamePanel, "Your company:", QRect(0, 112, 120, 22));
    CoNameEdit = MakeEdit(UserNamePanel, QRect(130, 108, 400, 26));

    DestPanel = new QWidget(this);
    DestPanel->setGeometry(680, 140, 600, 240);
    MakeLabel(DestPanel, "Setup will install Rondavue Panorama Demo 2.0 in the directory below.",
              QRect(0, 0, 600, 22));
    MakeLabel(DestPanel,
              "Click Next to continue and install to this directory. Cancel stops setup.",
              QRect(0, 28, 600, 22), true);
    MakeLabel(DestPanel,
              "If you wish to choose a different destination directory, edit the directory "
              "name below.",
              QRect(0, 66, 600, 40));
    MakeLabel(DestPanel, "Destination Directory:", QRect(0, 120, 600, 22));
    DirNameEdit = MakeEdit(DestPanel, QRect(0, 144, 600, 26));

    CompletePanel = new QWidget(this);
    CompletePanel->setGeometry(680, 700, 600, 240);
    MakeLabel(CompletePanel,
              "Rondavue Panorama Demo 2.0 is now installed. Choose whether to run it now, then "
              "click Finish.",
              QRect(0, 0, 600, 44), true);
    RunProgramCheck = new QCheckBox("Run application now", CompletePanel);
    RunProgramCheck->setGeometry(0, 70, 300, 24);
    RunProgramCheck->setChecked(false);

    OKButton = new QPushButton("Next >", this);
    OKButton->setGeometry(420, kButtonTop, 96, 28);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setGeometry(526, kButtonTop, 96, 28);
    // Without this Cancel would become the default button on getting the focus, and Enter would
    // then stop setup.
    CancelButton->setAutoDefault(false);
    // Both buttons only end the dialog with a result; no page is turned here.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The handler runs only on a change, so Next starts enabled even while both names are empty.
    connect(UserNameEdit, &QLineEdit::textChanged, this, [this] { CoNameEditChange(); });
    connect(CoNameEdit, &QLineEdit::textChanged, this, [this] { CoNameEditChange(); });

    setTabOrder(UserNameEdit, CoNameEdit);
    setTabOrder(CoNameEdit, DirNameEdit);
    setTabOrder(DirNameEdit, RunProgramCheck);
    setTabOrder(RunProgramCheck, OKButton);
    setTabOrder(OKButton, CancelButton);
    FormCreate();
}

// Needs every widget to exist already, hence the call at the constructor's end.
void TInfo::FormCreate() {
    // Every page in one place; the first page as designed.
    const QPoint pagePlace = WelcomePanel->pos();
    for (QWidget* panel : {UserNamePanel, DestPanel, CompletePanel}) {
        panel->move(pagePlace);
        panel->hide();
    }
    AboveLicenceLabel->hide();
    LicenceMemo->hide();
    BelowLicenceLabel->hide();
    setFixedSize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For a free area of 1920 by 1080 at 0, 0 the centre is 959, 539 and the window goes to
        // 639, 319.
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

void TInfo::CoNameEditChange() {
    for (QLineEdit* edit : {UserNameEdit, CoNameEdit}) {
        // clear() emits textChanged and so enters this method again; the inner call finds the
        // field empty and the recursion ends there. Two spaces are kept and count as a name.
        if (edit->text() == " ") edit->clear();
    }
    const bool complete = !UserNameEdit->text().isEmpty() && !CoNameEdit->text().isEmpty();
    OKButton->setEnabled(complete);
    // While a name is missing Cancel cannot take the focus, but a mouse click still works.
    CancelButton->setFocusPolicy(complete ? Qt::StrongFocus : Qt::NoFocus);
}

}  // namespace tourview::setup
