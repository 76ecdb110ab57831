/*
 * Builds a fixed-size box once and fills in its changeable texts each time the program shows it.
 * The constructor lays out the labels, leaving the machine, panorama and link lines empty.
 * RunInfoBox then runs the box modally, and the resulting show event leads to FormShow, which
 * reads the shell's environment and web address. A click on the link goes through WebLinkHooks,
 * with a step that first ends a running slideshow.
 */
#include "TwAbout.h"

#include <QCoreApplication>
#include <QHideEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

#include <string>

#include "Panorama.h"
#include "Panoviewer.h"
#include "Startup.h"

namespace tourview {

namespace {

// Sizes are in pixels because the labels have fixed pixel rectangles; point sizes would grow with
// the screen's DPI and could overflow them.
QFont Sans(int pixels, bool bold = false) {
    QFont f("MS Sans Serif");
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QString QualityOf(QSize size) {
    std::string text;
    Pano().QualityText(text, size.width(), size.height());
    return QString::fromStdString(text);
}

// The program's picture: a panorama band of sky and hills in a frame.
QPixmap ProgramPicture() {
    QPixmap picture(48, 48);
    picture.fill(QColor(208, 208, 208));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF band(4, 10, 40, 28);
    QLinearGradient sky(band.topLeft(), band.bottomLeft());
    sky.setColorAt(0.0, QColor(70, 120, 190));
    sky.setColorAt(1.0, QColor(225, 215, 180));
    p.fillRect(band, sky);
    QPainterPath hills;
    hills.moveTo(band.left(), band.bottom());
    // The factor (i * 7) % 5 runs 0, 2, 4, 1, 3 and round again, giving an uneven ridge between
    // 0.2 and 0.35 of the band's height. At i = 2 it is 4, so the point lies at x = 14, 9.8 pixels
    // above the band's bottom.
    for (int i = 0; i <= 8; ++i)
        hills.lineTo(band.left() + band.width() * i / 8.0,
                     band.bottom() - band.height() * (0.2 + 0.15 * ((i * 7) % 5) / 4.0));
    hills.lineTo(band.right(), band.bottom());
    p.fillPath(hills, QColor(60, 110, 60));
    p.setPen(QPen(kDarkBlue, 2));
    p.drawRect(band);
    return picture;
}

}  // namespace

// The version packs major * 256 + minor: 1537 gives 1537 / 256 = 6 and 1537 % 256 = 1, shown as
// "6.01".
QString MachineDescription(const Environment& env) {
    // The kernel's major.minor stands where a Windows version stood, minor in two digits.
    return QString::asprintf("%s %1.1d.%2.2d    Mem %dMB    Screen %dx%d at %dbpp", "Linux",
                             env.windowsVersion / 256, env.windowsVersion % 256, env.memoryMB,
                             env.screenWidth, env.screenHeight, env.colourBits);
}

QString PanoDescription(const Environment& env) {
    const QSize screen(env.screenWidth, env.screenHeight);
    // Both values go in with one arg call, so a percent sign within the first can't be taken for a
    // place marker.
    return QStringLiteral("Pano in window: %1 - full screen: %2")
        .arg(QualityOf(TPanoViewWin::WindowedSize(screen)),
             QualityOf(TPanoViewWin::FullScreenSize(screen)));
}

TTwAboutBox::TTwAboutBox(QWidget* stage) : Form<QDialog>(stage) {
    setObjectName("TwAboutBox");
    setWindowTitle("About Rondavue Demo");
    // CustomizeWindowHint switches off the default title bar buttons, so those wanted are listed
    // one by one.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(368, 368);
    PaintDarkBlue(this);
    setFont(Sans(12));

    ProgramIcon = new QLabel(this);
    ProgramIcon->setGeometry(24, 20, 48, 48);
    ProgramIcon->setPixmap(ProgramPicture());
    ProductName = new QLabel(QStringLiteral("Rondavue\u2122  Panorama Demo"), this);
    ProductName->setGeometry(88, 20, 264, 24);
    ProductName->setFont(Sans(16, true));
    Version = new QLabel("Version 2.0", this);
    Version->setGeometry(88, 48, 264, 20);

    MachineTitle = new QLabel("Machine:", this);
    MachineTitle->setGeometry(24, 96, 320, 18);
    MachineTitle->setFont(Sans(12, true));
    MachineDesc = new QLabel(this);
    MachineDesc->setGeometry(8, 120, 352, 36);
    PanoDesc = new QLabel(this);
    PanoDesc->setGeometry(8, 160, 352, 36);
    for (QLabel* l : {MachineDesc, PanoDesc}) {
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setWordWrap(true);
        l->setFont(Sans(11));
    }

    StaticText1 = new QLabel(InfoText("about-upgrade.txt"), this);
    StaticText1->setGeometry(16, 216, 336, 40);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setFont(Sans(12, true));

    // The caption stays empty until FormShow sets it from the same address that Label1Click
    // follows.
    Label1 = new LinkLabel(QString(), "Click to minimize application and show our website", this);
    Label1->setGeometry(16, 266, 336, 22);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->onClick = [this] { Label1Click(); };

    OKButton = new QPushButton("OK", this);
    OKButton->setGeometry(146, 318, 76, 28);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

MsgResult TTwAboutBox::ShowModal() {
    return RunInfoBox(this);
}

// A box that is not on show is left alone, so a late call can't set a result or signal acceptance.
void TTwAboutBox::EndModalOk() {
    if (isVisible()) accept();
}

void TTwAboutBox::showEvent(QShowEvent* event) {
    Form<QDialog>::showEvent(event);
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window. They are passed over here and in hideEvent, so AboutVisible follows the program's
    // own showing and hiding.
    if (!event->spontaneous()) FormShow();
}

void TTwAboutBox::FormShow() {
    const Environment& env = Shell().env;
    MachineDesc->setText(MachineDescription(env));
    PanoDesc->setText(PanoDescription(env));
    Label1->setText(LinkCaption(Shell().MakerWebAddress()));
    AboutVisible = true;
}

void TTwAboutBox::hideEvent(QHideEvent* event) {
    Form<QDialog>::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

void TTwAboutBox::FormHide() {
    AboutVisible = false;
}

void TTwAboutBox::Label1Click() {
    // The show stops and the explore screen opens at the place on the map, so that is
    // where the user comes back to.
    links.Follow(Shell().MakerWebAddress(), [this] {
        // Follow runs this after its browser check and before minimising, so a missing browser
        // leaves the show running.
        if (Shell().Windows.Visible(WindowId::ShowWin) && stopSlideshow) {
            stopSlideshow();
            // Lets events queued by the stop be handled before Follow goes on to minimise the
            // application.
            QCoreApplication::processEvents();
        }
    });
}

}  // namespace tourview
