// The wizard dialog: one dialog whose pages are panels that the wizard shows and hides.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

namespace tourview::setup {

// The product's logo, drawn at the given size.
QPixmap LogoPicture(int w, int h);

// A product text by its file name ("licence.txt"), empty when it is not built in.
QString SetupText(const QString& name);

class TInfo : public QDialog {
  public:
    explicit TInfo(QWidget* parent = nullptr);

    // Enables Next only with both names; a name of a single space is cleared.
    void CoNameEditChange();

    QLabel* Logo = nullptr;
    QLabel* HelloText = nullptr;
    QWidget* WelcomePanel = nullptr;
    QLabel* ActionText = nullptr;
    QLabel* WarningText = nullptr;
    QLabel* WarningText2 = nullptr;
    QLabel* AboveLicenceLabel = nullptr;
    QPlainTextEdit* LicenceMemo = nullptr;
    QLabel* BelowLicenceLabel = nullptr;
    QWidget* UserNamePanel = nullptr;
    QLabel* InstructLabel = nullptr;
    QLineEdit* UserNameEdit = nullptr;
    QLineEdit* CoNameEdit = nullptr;
    QWidget* DestPanel = nullptr;
    QLineEdit* DirNameEdit = nullptr;
    QWidget* CompletePanel = nullptr;
    QCheckBox* RunProgramCheck = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    static constexpr int kWidth = 640;
    static constexpr int kHeight = 440;
    static constexpr int kButtonTop = 396;
    static constexpr int kFinishedLeft = 270;

  private:
    void FormCreate();
};

}  // namespace tourview::setup
