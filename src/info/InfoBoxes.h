// What the exit credits, the about box and the upgrade box share: their texts (product
// content kept as resources), the underlined web links and the way a link leaves the
// program for the browser.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QDialog>
#include <QLabel>
#include <QString>

#include "MessageBoxes.h"
#include "Web.h"

namespace tourview {

// A product text by its file name ("credits.txt"), empty if it is not built in.
QString InfoText(const QString& name);

// A product text for a table of `placeCount` places: a line that begins "[one place] " is
// kept for a table of one place (or none yet), one that begins "[many places] " for more,
// with %1 standing for the number; the marks are dropped, unmarked lines stay as they are.
QString TextForPlaceCount(const QString& text, int placeCount);

// The address as a link shows it: without its scheme.
QString LinkCaption(const std::string& address);

// An underlined link with the hand cursor; a left click runs onClick.
class LinkLabel : public QLabel {
  public:
    LinkLabel(const QString& text, const QString& hint, QWidget* parent);
    std::function<void()> onClick;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The box shown instead of leaving for the browser when none is set up; %1 is the address.
inline constexpr char kNoWebBrowser[] =
    "No web browser is set up on this computer to open %1.\n\nSet a default web browser "
    "for your desktop, or type the address into a web browser yourself.";

// How a box sends the user to a web page. The application minimises itself first so that
// the browser is not hidden behind its stay-on-top windows; on its restore the box closes.
struct WebLinkHooks {
    std::function<void()> minimiseApplication;
    std::function<bool(std::string_view text)> browserFor = [](std::string_view text) {
        return WebLinkCommand(text).has_value();
    };
    std::function<bool(std::string_view text, int showMode)> openWebLink = OpenWebLink;

    // With no browser set up for the address nothing changes but a box that says so: a
    // minimised program with nothing in its place would look as if it had gone. Otherwise
    // beforeLeaving runs, the application minimises and the browser starts; a start that
    // still fails leaves it minimised, as the launcher's result is not the boxes' business.
    void Follow(const std::string& address, const std::function<void()>& beforeLeaving = {}) const;
};

// Clears a minimised state the box kept from being closed while the window manager had it
// minimised with the stage (a link followed): shown so, it would come up minimised, an
// invisible modal box holding the whole program.
void ClearStaleMinimised(QWidget* box);

// Centres the box on the screen, which is the stage the box stands over.
void CentreOnStage(QWidget* box);

// Runs an information box modally, centred on the stage. Asked again while it is up (a
// second menu pick queued behind the first), the box already open is the answer: it comes
// to the front and the second request ends with Cancel, rather than the box running inside
// itself.
MsgResult RunInfoBox(QDialog* box);

// The boxes' colours: white on the program's dark blue.
void PaintDarkBlue(QWidget* widget);

}  // namespace tourview
