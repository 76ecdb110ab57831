/*
 * Turns the plain upgrade text into two pieces of rich text and shows each above a web link in a
 * fixed-size dialog. The text is parsed once, in the constructor, while the link captions are
 * filled in at each show from the address the shell gives at that moment. A click asks the shell
 * for the address again and hands the full link to the hooks in links.
 */
#include "TwUpgrade.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Datatables.h"
#include "Startup.h"

namespace tourview {

namespace {

// Both paths begin with a slash because they are joined directly to the shell's address.
constexpr char kBuyingPage[] = "/PAGE5.htm";
constexpr char kSchoolPage[] = "/school.htm";
// The section starts only at a paragraph that equals this text exactly, case included, once outer
// spaces are trimmed.
const QString kSchoolSection = QStringLiteral("School Packs");

QFont Sans(int pixels, bool bold = false) {
    QFont f("MS Sans Serif");
    // Sizes in pixels keep the text in proportion to a box whose own size is fixed in pixels.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

}  // namespace

// Paragraphs are separated by empty lines; "* " lines are the bullet points.
UpgradeParagraphs UpgradeText(const QString& plain) {
    UpgradeParagraphs out;
    // Output goes to the offer until the section title is met, then to the schools part for the
    // rest of the text. Without that title, schools stays empty.
    QString* into = &out.offer;
    bool inList = false;
    // Extra blank lines do no harm: empty parts are skipped, and a newline left over at the start
    // of a part is trimmed below.
    for (const QString& paragraph : plain.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        const QString trimmed = paragraph.trimmed();
        if (trimmed == kSchoolSection) {
            into = &out.schools;
            *into += "<p><b>" + trimmed.toHtmlEscaped() + "</b></p>";
            continue;
        }
        // For example, the lines "Offers", "* One" and "* Two" give one paragraph followed by a
        // single list of two items. The text is escaped, so an ampersand or angle bracket in it
        // shows as typed.
        for (const QString& line : trimmed.split('\n')) {
            if (line.startsWith(QStringLiteral("* "))) {
                if (!inList) *into += "<ul style=\"margin-left:-16px\">";
                inList = true;
                *into += "<li>" + line.mid(2).toHtmlEscaped() + "</li>";
            } else {
                if (inList) *into += "</ul>";
                inList = false;
                *into += "<p>" + line.toHtmlEscaped() + "</p>";
            }
        }
        // A list ends with its paragraph. Without the reset, bullets in the next paragraph would
        // be added with no list opened for them.
        if (inList) *into += "</ul>";
        inList = false;
    }
    return out;
}

TUpgradeBox::TUpgradeBox(QWidget* stage) : Form<QDialog>(stage) {
    setObjectName("UpgradeBox");
    setWindowTitle("Upgrade and explore Britain");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(610, 442);
    PaintDarkBlue(this);
    setFont(Sans(12));

    // The offer says what the data folder holds: one place, or how many.
    const UpgradeParagraphs text = UpgradeText(
        TextForPlaceCount(InfoText("upgrade.txt"), ThePlaceTable().PlaceCount));
    Heading = new QLabel("Upgrade to Tarnwick Britain Panoramic Edition", this);
    Heading->setFont(Sans(18, true));
    Heading->setAlignment(Qt::AlignCenter);
    OfferText = new QLabel(text.offer, this);
    // The caption is empty until FormShow supplies it, so the box must be shown through the normal
    // show event to have readable links.
    Label4 = new LinkLabel(
        QString(), "Click to minimize application and show buying page on our website", this);
    Label4->onClick = [this] { Label4Click(); };
    SchoolText = new QLabel(text.schools, this);
    Label9 = new LinkLabel(
        QString(), "Click to minimize application and show school info on our website", this);
    Label9->onClick = [this] { Label9Click(); };
    for (QLabel* l : {OfferText, SchoolText}) {
        // The format is set outright, so Qt does not have to guess from the content whether a
        // label holds markup.
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
    }
    for (QLabel* l : {static_cast<QLabel*>(Label4), static_cast<QLabel*>(Label9)})
        l->setAlignment(Qt::AlignCenter);
    OKButton = new QPushButton("OK", this);
    OKButton->setDefault(true);
    OKButton->setFixedSize(76, 28);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(8);
    layout->addWidget(Heading);
    layout->addWidget(OfferText);
    layout->addWidget(Label4);
    layout->addWidget(SchoolText);
    layout->addWidget(Label9);
    // The stretch takes up the spare height, which keeps the paragraphs together and the button at
    // the bottom.
    layout->addStretch(1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
}

MsgResult TUpgradeBox::ShowModal() {
    return RunInfoBox(this);
}

void TUpgradeBox::EndModalOk() {
    // A box that is not on screen is left alone, so a late call does not set a result on it.
    if (isVisible()) accept();
}

void TUpgradeBox::showEvent(QShowEvent* event) {
    Form<QDialog>::showEvent(event);
    // Being restored from a minimised state also sends a show event, but a spontaneous one, which
    // needs no new captions.
    if (!event->spontaneous()) FormShow();
}

void TUpgradeBox::FormShow() {
    const std::string address = Shell().MakerWebAddress();
    Label4->setText(LinkCaption(address + kBuyingPage));
    Label9->setText(LinkCaption(address + kSchoolPage));
    UpgradeVisible = true;
}

void TUpgradeBox::hideEvent(QHideEvent* event) {
    Form<QDialog>::hideEvent(event);
    // OK, the close button and EndModalOk all end in a hide, so the flag is cleared here whichever
    // way the box is closed.
    if (!event->spontaneous()) FormHide();
}

void TUpgradeBox::FormHide() {
    UpgradeVisible = false;
}

void TUpgradeBox::Label4Click() {
    links.Follow(Shell().MakerWebAddress() + kBuyingPage);
}

void TUpgradeBox::Label9Click() {
    links.Follow(Shell().MakerWebAddress() + kSchoolPage);
}

}  // namespace tourview
