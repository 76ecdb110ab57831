// The about box: the product and version, a line about the machine, the panorama display
// quality the viewer found in a window and on the full screen, and a link to the maker's
// web site.
#pragma once

#include <functional>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "Form.h"
#include "InfoBoxes.h"

namespace tourview {

struct Environment;

// "Linux 6.01    Mem 512MB    Screen 1024x768 at 32bpp"
QString MachineDescription(const Environment& env);
// "Pano in window: ... - full screen: ..." for the viewer's two sizes on this screen.
QString PanoDescription(const Environment& env);

class TTwAboutBox : public Form<QDialog> {
    Q_OBJECT
  public:
    explicit TTwAboutBox(QWidget* stage);

    MsgResult ShowModal() override;
    void EndModalOk() override;

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* MachineTitle = nullptr;
    QLabel* MachineDesc = nullptr;
    QLabel* PanoDesc = nullptr;
    QLabel* StaticText1 = nullptr;
    LinkLabel* Label1 = nullptr;
    QPushButton* OKButton = nullptr;

    bool AboutVisible = false;

    WebLinkHooks links;
    // Clicks the slideshow's Stop button; run when the link is followed during a show.
    std::function<void()> stopSlideshow;

    void Label1Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void FormShow();
    void FormHide();
};

}  // namespace tourview
