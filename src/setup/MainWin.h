// Setup's backdrop and the wizard it runs; with four arguments, the uninstaller's window.
#pragma once

#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "InfoWin.h"
#include "Install.h"

namespace tourview::setup {

class TMain : public QWidget {
  public:
    // FormCreate runs here: the wizard's backdrop, or the whole removal when `arguments`
    // (without the program's name) are exactly four.
    TMain(SetupPlaces places, const QStringList& arguments, QWidget* parent = nullptr);
    ~TMain() override;

    void FormShow();
    // The whole wizard, once.
    void StartTimerTimer();
    // The stop question; true when Setup is to end.
    bool ConfirmStop();

    QTimer StartTimer;
    QLabel* Logo = nullptr;
    QLabel* TitleWhite = nullptr;
    std::unique_ptr<TInfo> Info;

    bool UninstallMode = false;
    bool Terminated = false;
    UninstallOutcome Outcome = UninstallOutcome::Declined;

    // How Setup ends and how it hands over to the installed program; tests replace them.
    std::function<void()> onTerminate;
    std::function<void(const std::string& programFile)> runProgram;

    static constexpr int kUninstallWidth = 510;
    static constexpr int kUninstallHeight = 150;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void FormCreate(const QStringList& arguments);
    void Terminate();
    // Shows the dialog until it is not cancelled; false when the user stopped Setup.
    bool ShowPage();
    void LayOut();

    SetupPlaces places_;
    QWidget* bevels_[3] = {};
};

// Replaces this process with the program, given its own path as its one argument.
void ExecProgram(const std::string& programFile);

}  // namespace tourview::setup
