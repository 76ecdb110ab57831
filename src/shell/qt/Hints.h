// Application-wide tooltips ("hints") that can be switched off, as the intro and the
// shutdown do.
#pragma once

namespace tourview {

void SetApplicationHints(bool on);
bool ApplicationHintsOn();

}  // namespace tourview
