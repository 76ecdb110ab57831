// The exit credits: a borderless screen-sized dialog that the Exit command shows modally.
// It hides the rest of the program, plays the signature tune and, unless the user touches
// it, ends the program when the tune ends. Cancel brings back what the user had shown.
#pragma once

#include <optional>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include "Form.h"
#include "MusicPlayer.h"

namespace tourview {

class TExitInfoDlg : public Form<QDialog> {
    Q_OBJECT
  public:
    // `stage`: the window the dialog stands over (may be null).
    explicit TExitInfoDlg(QWidget* stage);

    MsgResult ShowModal() override;
    void SecondStageInit() override;

    QWidget* TitlePanel = nullptr;
    QLabel* ProdTitleLabel = nullptr;
    QTextEdit* TextDisplay = nullptr;
    QPushButton* ExitBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QWidget* LeftBBar = nullptr;
    QWidget* Panel1 = nullptr;
    TMusicPlayer JinglePlayer;

    bool autoExit = true;  // close the program when the tune ends

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void FormHide();
    void JinglePlayerNotify();
    void FormMouseDown();
    void TextDisplayMouseDown();
    void TextDisplayEnter();
    void HideProgramWindows();
    void RestoreProgramWindows();

    bool layoutDone_ = false;
    // What the dialog hid, to show again after a cancelled exit.
    std::vector<WindowId> hidden_;
    std::optional<WindowId> hiddenScreen_;
};

}  // namespace tourview
