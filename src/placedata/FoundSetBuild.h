// The one way the found set is rebuilt, shared by the search, the timeline and the tour:
// each visited view's found mark becomes its test result and the places with a found
// view become the new north-to-south list. Internal to the library.
#pragma once

#include "Datatables.h"

namespace tourview::detail {

// Tests all views (or, when onlyMembers, only the found views of the current members)
// and rebuilds the north-to-south list from the places with a found view. Returns the
// number of member places; FinishFoundSet has run.
//
// The views are tested in file order rather than place by place: the groups follow the
// alphabet while the places run north to south, and walking the records in place order
// would jump about the whole view array. The outcome does not depend on the order.
template <class ViewTest>
int RebuildFoundSet(PlaceTable& t, bool onlyMembers, ViewTest&& test) {
    constexpr std::uint8_t kHit = 1;
    constexpr std::uint8_t kPanoramaHit = 2;
    constexpr std::uint8_t kMember = 4;
    FoundSet& fs = t.foundSet;
    std::uint8_t* hits = fs.placeHits.data();
    for (int p = 0; p < t.PlaceCount; ++p) {
        hits[p] = onlyMembers && t.IsFoundPlace(p) ? kMember : 0;
    }

    for (ViewRecord& view : t.views) {
        std::uint8_t& hit = hits[view.place];
        if (onlyMembers && (!(hit & kMember) || !view.Found())) continue;
        const bool found = test(view);
        view.SetFound(found);
        if (found) hit |= view.IsPanorama() ? kHit | kPanoramaHit : kHit;
    }

    int head = -1;
    int last = -1;
    int count = 0;
    for (int p = 0; p < t.PlaceCount; ++p) {
        PlaceRecord& place = t.places[static_cast<std::size_t>(p)];
        FoundSetLinks& links = fs.links[static_cast<std::size_t>(p)];
        place.placeFlags =
            static_cast<std::uint8_t>((place.placeFlags & ~kPlaceFoundPanorama) |
                                      (hits[p] & kPanoramaHit ? kPlaceFoundPanorama : 0));
        if (!(hits[p] & kHit)) {
            links.prevNS = links.nextNS = -1;
            continue;
        }
        links.prevNS = static_cast<std::int16_t>(last);
        links.nextNS = -1;
        if (last != -1) {
            fs.links[static_cast<std::size_t>(last)].nextNS = static_cast<std::int16_t>(p);
        } else {
            head = p;
        }
        last = p;
        ++count;
    }
    fs.headNS = head;
    fs.tailNS = last;
    t.FinishFoundSet();
    return count;
}

}  // namespace tourview::detail
