// The central London inset: the crowded centre of London six times enlarged, with the
// current place's mark ringed in step with the map's flashing. Pointing, clicking and
// double-clicking act as on the map. Being a child of the stage, it draws its own small
// title bar "Central London" with a close box.
#pragma once

#include <QWidget>

#include "ExploreLinks.h"
#include "Form.h"

namespace tourview {

class TMapWin;
class TTwLondon;

// The enlarged picture: shows the inset picture and turns pointer events into the map's.
class TLonImage : public QWidget {
  public:
    explicit TLonImage(TTwLondon* form);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    TTwLondon* form_;
    bool pressed_ = false;
};

class TTwLondon : public Form<QWidget> {
  public:
    static constexpr int kTitleHeight = 18;

    TTwLondon(Stage* stage, TMapWin* map, ExploreLink* explore);

    void SetExploreLink(ExploreLink* explore) { explore_ = explore != nullptr ? explore : &none_; }
    TMapWin* Map() const { return map_; }

    // At start-up: top-left corner of the stage, client 384 x 276, the enlarged picture.
    void LondonLayout();
    void SecondStageInit() override { LondonLayout(); }

    // Draws (or, drawn again, removes) the ring of a London place.
    void ToggleLondonRing(int place);
    // Removes the ring of the place if the map's flash has it drawn.
    void RemoveLondonRing(int place);
    // Recolours the marks of both London pictures for the found-set state.
    void MarkLondonInset(bool withinSet);
    // The close box.
    void FormClose();

    void LonImageMouseDown(QPoint pos);
    void LonImageClick();
    void LonImageDblClick();
    void FormKeyDown(QKeyEvent* event);
    void FormKeyUp(QKeyEvent* event);

    TLonImage* LonImage = nullptr;
    bool laidOut = false;
    QRect CloseBox() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    TMapWin* map_;
    ExploreLink none_;
    ExploreLink* explore_ = &none_;
};

}  // namespace tourview
