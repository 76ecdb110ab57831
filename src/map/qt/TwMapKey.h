// The map key: a strip below the map with the mile scale and the "Now at: " line. It takes
// no input of its own: its keys go to the explore screen and its pop-up menu is the map's.
#pragma once

#include <QImage>
#include <QLabel>
#include <QTextEdit>
#include <QWidget>

#include "ExploreLinks.h"
#include "Form.h"
#include "MapGeometry.h"

namespace tourview {

class TMapWin;

class TMapKey : public Form<QWidget> {
  public:
    TMapKey(Stage* stage, ExploreLink* explore);

    void SetExploreLink(ExploreLink* explore) { explore_ = explore != nullptr ? explore : &none_; }
    void SetMapWin(TMapWin* map) { map_ = map; }

    // Lays out the window and draws the scale, once at start-up.
    void MapKeyLayout();
    void SecondStageInit() override { MapKeyLayout(); }

    // "Now at: " and the name; the line is two thirds high when the text fits one line.
    void SetPlaceLine(const QString& placeName);
    // Lines the place line's text takes at its width.
    int PlaceLineCount() const;

    QWidget* KeyPanel = nullptr;
    QWidget* Spacer = nullptr;
    QLabel* MilesTitle = nullptr;
    QLabel* MileScale = nullptr;
    QTextEdit* Placename = nullptr;
    QImage scaleImage;           // the drawn scale
    MapKeyGeometry keyGeometry;  // the sizes laid out

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void DrawScale();

    ExploreLink none_;
    ExploreLink* explore_ = &none_;
    TMapWin* map_ = nullptr;
};

}  // namespace tourview
