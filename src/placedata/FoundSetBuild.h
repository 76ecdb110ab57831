// The one way the found set is rebuilt, shared by the search, the timeline and the tour:
// each visited view's found mark becomes its test result and the places with a found
// view become the new north-to-south list. Internal to the library.
#pragma once

#include "Datatables.h"

namespace tourview::detail {

// Visits all places (or only the current members, when onlyMembers) north to south, and
// their views (or only the already found ones, when onlyMembers). Returns the number of
// member places; FinishFoundSet has run.
template <class ViewTest>
int RebuildFoundSet(PlaceTable& t, bool onlyMembers, ViewTest&& test) {
    FoundSet& fs = t.foundSet;
    for (PlaceRecord& place : t.places) {
        place.placeFlags = static_cast<std::uint8_t>(place.placeFlags & ~kPlaceFoundPanorama);
    }

    int head = -1;
    int last = -1;
    int count = 0;
    int p = onlyMembers ? fs.headNS : (t.PlaceCount > 0 ? 0 : -1);
    while (p != -1) {
        FoundSetLinks& links = fs.links[static_cast<std::size_t>(p)];
        // Read the next place before this one's links are rewritten.
        const int next = onlyMembers ? links.nextNS : (p + 1 < t.PlaceCount ? p + 1 : -1);

        bool anyFound = false;
        bool panoramaFound = false;
        const ViewRange range = t.ViewsOfPlace(p);
        for (int v = range.first; v < range.end; ++v) {
            ViewRecord& view = t.views[static_cast<std::size_t>(v)];
            if (onlyMembers && !view.Found()) continue;
            const bool found = test(view);
            view.SetFound(found);
            if (found) {
                anyFound = true;
                panoramaFound = panoramaFound || view.IsPanorama();
            }
        }

        if (anyFound) {
            PlaceRecord& place = t.places[static_cast<std::size_t>(p)];
            if (panoramaFound) place.placeFlags |= kPlaceFoundPanorama;
            links.prevNS = static_cast<std::int16_t>(last);
            links.nextNS = -1;
            if (last != -1) {
                fs.links[static_cast<std::size_t>(last)].nextNS = static_cast<std::int16_t>(p);
            } else {
                head = p;
            }
            last = p;
            ++count;
        } else {
            links.prevNS = links.nextNS = -1;
        }
        p = next;
    }
    fs.headNS = head;
    fs.tailNS = last;
    t.FinishFoundSet();
    return count;
}

}  // namespace tourview::detail
