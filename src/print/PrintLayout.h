// The arithmetic of printing a screen picture: where it lands on the page and how it is
// cut into bands, and how a caption's body is split over three printed lines.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tourview {

// Left, top, right, bottom in printer pixels.
struct PageRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const PageRect&) const = default;
};

// The largest rectangle of the source's shape centred on a page of pageW x pageH.
PageRect PagePlacement(int sourceW, int sourceH, int pageW, int pageH);

// The picture goes to the printer in N bands of s source pixels (s even, N at least 16).
// The bands tile the source as if it began `pad` pixels further on; the first `pad`
// pixels of the bands are white.
struct BandPlan {
    int count = 0;  // N
    int size = 0;   // s
    int pad = 0;
    // Source pixels [first, first + length) go to band j at offset `into`.
    struct Slice {
        int first = 0;
        int length = 0;
        int into = 0;
    };
    Slice SliceOf(int j) const;
};

// `length`: the source's extent across the bands (its width for vertical bands).
BandPlan PlanBands(int length);

// A caption's body over three lines: cut at the first space at or after a third of its
// length and at the first later space at or after two thirds; the spaces are dropped.
std::array<std::string, 3> SplitIntoThreeLines(std::string_view body);

}  // namespace tourview
