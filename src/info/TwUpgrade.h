// The upgrade box: what the full product offers, with links to the maker's buying page and
// school page.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "Form.h"
#include "InfoBoxes.h"

namespace tourview {

// The upgrade paragraphs as rich text, split where the "School Packs" section begins: the
// offer above the buying link, the section above the school link.
struct UpgradeParagraphs {
    QString offer;
    QString schools;
};
UpgradeParagraphs UpgradeText(const QString& plain);

class TUpgradeBox : public Form<QDialog> {
    Q_OBJECT
  public:
    explicit TUpgradeBox(QWidget* stage);

    MsgResult ShowModal() override;
    void EndModalOk() override;

    QLabel* Heading = nullptr;
    QLabel* OfferText = nullptr;
    LinkLabel* Label4 = nullptr;
    QLabel* SchoolText = nullptr;
    LinkLabel* Label9 = nullptr;
    QPushButton* OKButton = nullptr;

    bool UpgradeVisible = false;

    WebLinkHooks links;

    void Label4Click();
    void Label9Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void FormShow();
    void FormHide();
};

}  // namespace tourview
