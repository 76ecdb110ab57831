// The control screen: the home page of the stage. Its creation runs the application-wide
// initialisation; its options are written back to the settings store at shutdown.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "Form.h"
#include "Startup.h"

namespace tourview {

class TTwHomeWin : public Form<QWidget> {
    Q_OBJECT
  public:
    explicit TTwHomeWin(Stage* stage);

    // The four options restored from and saved to the settings store.
    ControlOptions Options;

    QLabel* TitleLabel = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* IconImage = nullptr;

    // The explore button and the Home key: to the explore screen.
    void IconImageClick();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate();
    void LayoutControlScreen();
    void CloseBtnClick();
};

}  // namespace tourview
