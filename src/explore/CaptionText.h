// The text of a view's caption and the place a selection in it names.
#pragma once

#include <string>
#include <string_view>

namespace tourview {

struct PlaceTable;

struct CaptionText {
    std::string text;    // lines separated by '\n'
    int boldLength = 0;  // characters of the title, bold
    int bodyLength = 0;  // characters of the body, regular
};

// Landscape: the title line, then the body. Portrait: the name with its first separator
// character, the region, an empty line, then the body.
CaptionText BuildCaption(const PlaceTable& table, int view, bool landscape);

// The place a selection names, or -1: the alphabetically first place whose title begins
// with the selection and a comma (" Gov" after London in a landscape caption).
int CaptionLinkTarget(const PlaceTable& table, std::string_view selection, bool landscape,
                      bool withinSet);

}  // namespace tourview
