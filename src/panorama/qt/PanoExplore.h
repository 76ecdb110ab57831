// What the panorama viewer asks of the screen it is shown over (the explore screen, or
// the slideshow for keys): the default does nothing, so the viewer also runs alone.
#pragma once

class QKeyEvent;

namespace tourview {

class PanoExploreLink {
  public:
    virtual ~PanoExploreLink() = default;
    virtual void NextView() {}
    virtual void PrintImage() {}
    // The viewer's own print command: prints the panorama view.
    virtual void PrintPanoramaView() {}
    virtual void CopyCaption() {}
    virtual void PrintSetup() {}
    virtual void ShowHelp() {}
    virtual void ShowAbout() {}
    // The displays of the explore screen's panorama buttons.
    virtual void ShowTiltLimitState(int /*state*/) {}
    virtual void ShowZoomLimitState(int /*state*/) {}
    virtual void ShowAutoSpin(bool /*on*/) {}
    virtual void ShowHintState(bool /*on*/) {}
    // One of its turn (tilt false) or tilt buttons for that direction is still pressed.
    virtual bool ButtonHeld(bool /*tilt*/, int /*direction*/) { return false; }
    // Keys the viewer does not use: to the slideshow while it is visible, else here.
    virtual void KeyDown(QKeyEvent* /*event*/) {}
    virtual void KeyUp(QKeyEvent* /*event*/) {}
};

}  // namespace tourview
