/*
 * Builds the strip that shows the mile scale and the current place name. The constructor only
 * creates and colours the child widgets; MapKeyLayout then takes keyGeometry from the screen size
 * and places them. DrawScale, PlaceLineCount and SetPlaceLine measure by keyGeometry, so the
 * layout has to come before the first place name. Key events go on to the explore link, menu
 * requests to the map window.
 */
#include "TwMapKey.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "Startup.h"
#include "TwMap.h"

namespace tourview {

namespace {

QFont KeyFont(int pixelHeight, bool bold) {
    QFont font("Arial");
    // Qt refuses a pixel size of zero or less, so a zero height becomes one pixel.
    font.setPixelSize(std::max(pixelHeight, 1));
    font.setBold(bold);
    return font;
}

}  // namespace

TMapKey::TMapKey(Stage* stage, ExploreLink* explore) {
    setObjectName("MapKey");
    SetExploreLink(explore);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    pal.setColor(QPalette::Base, kDarkBlue);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
    if (stage != nullptr) stage->AddOverlay(this);

    // The panel takes no input: presses and the pop-up menu reach the key itself.
    KeyPanel = new QWidget(this);
    KeyPanel->setObjectName("KeyPanel");
    KeyPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    Spacer = new QWidget(KeyPanel);
    Spacer->setObjectName("Spacer");
    MilesTitle = new QLabel("Miles", KeyPanel);
    MilesTitle->setObjectName("MilesTitle");
    MilesTitle->setAlignment(Qt::AlignCenter);
    MileScale = new QLabel(KeyPanel);
    MileScale->setObjectName("MileScale");
    MileScale->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Placename = new QTextEdit(KeyPanel);
    Placename->setObjectName("Placename");
    Placename->setReadOnly(true);
    Placename->setFrameStyle(QFrame::NoFrame);
    // With no focus here, the keyboard stays with the key itself, whose handlers pass the keys on.
    Placename->setFocusPolicy(Qt::NoFocus);
    Placename->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Placename->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Placename->setContextMenuPolicy(Qt::NoContextMenu);
    Placename->viewport()->setAutoFillBackground(false);
    Placename->setPalette(pal);
    // The default margin would narrow the text area; at zero, lines wrap at the full width that
    // PlaceLineCount sets.
    Placename->document()->setDocumentMargin(0);
}

void TMapKey::MapKeyLayout() {
    if (Shell().Quitting) return;
    RunStartupChecks();
    // Tested again because the startup checks may have set it.
    if (Shell().Quitting) return;
    const Environment& env = Shell().env;
    keyGeometry = MapKeyLayoutFor(env.screenWidth, env.screenHeight);
    const MapKeyGeometry& g = keyGeometry;
    setGeometry(g.left, g.top, g.width, g.height);
    KeyPanel->setGeometry(0, 0, g.width, g.height);
    Spacer->setGeometry(0, 0, g.width, g.spacerHeight);
    MilesTitle->setGeometry(0, g.titleTop, g.width, g.titleHeight);
    MilesTitle->setFont(KeyFont(g.fontHeight, true));
    Placename->setFont(KeyFont(g.fontHeight, false));
    Placename->setGeometry(0, g.height - g.placeLineHeight, g.width, g.placeLineHeight);
    MileScale->setGeometry(0, g.scaleTop, g.scaleWidth, std::max(g.scaleHeight, 0));
    DrawScale();
}

void TMapKey::DrawScale() {
    const MapKeyGeometry& g = keyGeometry;
    // An image with a zero side is null and cannot be painted on, hence at least one pixel each
    // way.
    scaleImage =
        QImage(std::max(g.scaleWidth, 1), std::max(g.scaleHeight, 1), QImage::Format_RGB32);
    scaleImage.fill(kDarkBlue);
    const MileScaleGeometry scale = MileScaleFor(g.scaleWidth);
    QPainter p(&scaleImage);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Segments of ten miles, alternately outlined and filled, starting outlined.
    for (int i = 0; i < scale.segments; ++i) {
        const int left = scale.offset + kUnitsPerTenMiles * i;
        p.setBrush(i % 2 == 0 ? Qt::NoBrush : QBrush(Qt::white));
        p.drawRect(QRectF(left + 0.5, 0.5, kUnitsPerTenMiles - 1, 8));
    }
    QFont font("Arial");
    font.setPointSize(8);
    p.setFont(font);
    const QFontMetrics metrics(font);
    for (const MileScaleLabel& label : scale.labels) {
        const QString text = QString::fromStdString(label.text);
        const int w = metrics.horizontalAdvance(text);
        // drawText takes the baseline, so adding the ascent puts the text's top at 10, just under
        // the bars. A text 14 wide starts 7 left of centreX.
        p.drawText(label.centreX - w / 2, 10 + metrics.ascent(), text);
    }
    p.end();
    MileScale->setPixmap(QPixmap::fromImage(scaleImage));
}

int TMapKey::PlaceLineCount() const {
    QTextDocument* doc = Placename->document();
    doc->setTextWidth(keyGeometry.width);
    int lines = 0;
    // A name with line breaks makes several blocks, and each may wrap, so the lines of all blocks
    // are summed.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        doc->documentLayout()->blockBoundingRect(block);  // lays the block out
        if (QTextLayout* layout = block.layout()) lines += layout->lineCount();
    }
    return lines;
}

void TMapKey::SetPlaceLine(const QString& placeName) {
    Placename->setPlainText("Now at: " + placeName);
    // Works on the paragraph at the text cursor, so it has to follow the new text.
    Placename->setAlignment(Qt::AlignHCenter);
    // Measured at the base height's width: the line count does not depend on the height.
    Placename->setGeometry(0, keyGeometry.height - keyGeometry.placeLineHeight, keyGeometry.width,
                           keyGeometry.placeLineHeight);
    const int h = PlaceLineHeightFor(keyGeometry.placeLineHeight, PlaceLineCount());
    // The bottom edge stays put: in a strip 90 high, a line cut from 30 to 20 starts at 70 instead
    // of 60.
    Placename->setGeometry(0, keyGeometry.height - h, keyGeometry.width, h);
}

void TMapKey::keyPressEvent(QKeyEvent* event) {
    // explore_ is never null: SetExploreLink puts none_ in place of a null link.
    explore_->FormKeyDown(event);
}

void TMapKey::keyReleaseEvent(QKeyEvent* event) {
    explore_->FormKeyUp(event);
}

void TMapKey::contextMenuEvent(QContextMenuEvent* event) {
    // Until SetMapWin has given a map, the request does nothing.
    if (map_ != nullptr) map_->PopupAt(event->globalPos());
}

}  // namespace tourview
