// Nearest place to a map point and the four compass steps, over all places or only the
// found set. They walk the sorted arrays outwards from a start close to the answer and
// stop as soon as the remaining candidates cannot be nearer; no allocation.
//
// Squared distances are held in 64 bits: the same answers as 32-bit arithmetic for every
// point on the map, and no overflow for points or places far outside it.
#include <algorithm>

#include "Datatables.h"

namespace tourview {

namespace {

constexpr std::int64_t kFoundSearchLimit = 64'000'000;  // 8,000 map units, squared

std::int64_t Square(std::int64_t v) {
    return v * v;
}

bool WithinMaxDistance(int maxDistance, std::int64_t best) {
    return maxDistance == -1 || Square(maxDistance) >= best;
}

struct Candidate {
    int place = -1;
    int x = 0;
    int y = 0;
};

// Candidates of one step, one at a time, -1 when they run out.
//   kNorthSouth: the cone is about the y axis (North, South), else about the x axis.
template <bool kNorthSouth, class NextCandidate>
int CompassStep(int x0, int y0, NextCandidate&& next) {
    auto along = [](std::int64_t dx, std::int64_t dy) { return kNorthSouth ? dy * dy : dx * dx; };
    auto across = [](std::int64_t dx, std::int64_t dy) { return kNorthSouth ? dx * dx : dy * dy; };

    // Phase 1: the first candidate inside the cone.
    int result = -1;
    std::int64_t best = 0;
    for (Candidate c = next(); c.place != -1; c = next()) {
        const std::int64_t dx = c.x - x0;
        const std::int64_t dy = c.y - y0;
        if (along(dx, dy) >= across(dx, dy)) {
            result = c.place;
            best = dx * dx + dy * dy;
            break;
        }
    }
    if (result == -1) return -1;
    // Phase 2: nearer ones, until the offset along the direction alone is too far.
    for (Candidate c = next(); c.place != -1; c = next()) {
        const std::int64_t dx = c.x - x0;
        const std::int64_t dy = c.y - y0;
        if (along(dx, dy) > best) break;
        const std::int64_t d = dx * dx + dy * dy;
        if (along(dx, dy) >= across(dx, dy) && d < best) {
            result = c.place;
            best = d;
        }
    }
    return result;
}

// Candidates along one of the found set's link chains from p. A chain that comes back
// round (the coast order is a ring) ends when it reaches p again or has visited every place.
template <class Link>
auto FoundSetChain(const PlaceTable& t, int p, Link link) {
    return [&t, p, link, at = p, steps = 0]() mutable -> Candidate {
        at = link(t.foundSet.links[static_cast<std::size_t>(at)]);
        if (at == -1 || at == p || ++steps > t.PlaceCount) return {};
        const PlaceRecord& c = t.Place(at);
        return {at, c.x, c.y};
    };
}

}  // namespace

int PlaceTable::NearestPlace(int x, int y, int maxDistance) const {
    if (PlaceCount == 0) return -1;
    const int row = std::clamp(y, 0, RowCount - 1);
    const int start = RowIndex[static_cast<std::size_t>(row)];
    auto distance = [&](const PlaceRecord& c) {
        return Square(std::int64_t{c.x} - x) + Square(std::int64_t{c.y} - y);
    };
    std::int64_t best = distance(Place(start));
    int result = start;
    // Northwards while the rows alone are nearer than the best so far; ties keep the
    // earlier candidate.
    for (int n = start - 1; n >= 0; --n) {
        const PlaceRecord& c = Place(n);
        if (!(best > Square(std::int64_t{c.y} - y))) break;
        const std::int64_t d = distance(c);
        if (d < best) {
            best = d;
            result = n;
        }
    }
    for (int s = start + 1; s < PlaceCount; ++s) {
        const PlaceRecord& c = Place(s);
        if (!(Square(std::int64_t{c.y} - y) < best)) break;
        const std::int64_t d = distance(c);
        if (d < best) {
            best = d;
            result = s;
        }
    }
    return WithinMaxDistance(maxDistance, best) ? result : -1;
}

int PlaceTable::NearestFoundPlace(int x, int y, int maxDistance) const {
    if (!FoundSetNonEmpty()) return -1;
    std::int64_t best = kFoundSearchLimit;
    int result = -1;
    int steps = 0;
    for (int p = foundSet.headNS; p != -1 && steps < PlaceCount;
         p = foundSet.links[static_cast<std::size_t>(p)].nextNS, ++steps) {
        const PlaceRecord& c = Place(p);
        const std::int64_t d = Square(std::int64_t{c.x} - x) + Square(std::int64_t{c.y} - y);
        if (d < best) {
            best = d;
            result = p;
        }
    }
    if (result == -1) return -1;
    return WithinMaxDistance(maxDistance, best) ? result : -1;
}

int PlaceTable::NearestShowPlace(int x, int y) const {
    std::int64_t best = kFoundSearchLimit;
    int result = -1;
    // Head to tail inclusive: the coast show's list is a ring.
    int steps = 0;
    for (int p = showList.head; p != -1 && steps < PlaceCount; ++steps) {
        const PlaceRecord& c = Place(p);
        const std::int64_t d = Square(std::int64_t{c.x} - x) + Square(std::int64_t{c.y} - y);
        if (d < best) {
            best = d;
            result = p;
        }
        if (p == showList.tail) break;
        p = showList.links[static_cast<std::size_t>(p)].next;
    }
    return result;
}

int PlaceTable::StepNorth(int p, bool withinFoundSet) const {
    const PlaceRecord& from = Place(p);
    if (withinFoundSet) {
        if (!IsFoundPlace(p)) return -1;
        return CompassStep<true>(
            from.x, from.y,
            FoundSetChain(*this, p, [](const FoundSetLinks& l) { return l.prevNS; }));
    }
    return CompassStep<true>(from.x, from.y, [this, at = p]() mutable -> Candidate {
        if (--at < 0) return {};
        const PlaceRecord& c = Place(at);
        return {at, c.x, c.y};
    });
}

int PlaceTable::StepSouth(int p, bool withinFoundSet) const {
    const PlaceRecord& from = Place(p);
    if (withinFoundSet) {
        if (!IsFoundPlace(p)) return -1;
        return CompassStep<true>(
            from.x, from.y,
            FoundSetChain(*this, p, [](const FoundSetLinks& l) { return l.nextNS; }));
    }
    return CompassStep<true>(from.x, from.y, [this, at = p]() mutable -> Candidate {
        if (++at >= PlaceCount) return {};
        const PlaceRecord& c = Place(at);
        return {at, c.x, c.y};
    });
}

int PlaceTable::StepWest(int p, bool withinFoundSet) const {
    const PlaceRecord& from = Place(p);
    if (withinFoundSet) {
        if (!IsFoundPlace(p)) return -1;
        return CompassStep<false>(
            from.x, from.y,
            FoundSetChain(*this, p, [](const FoundSetLinks& l) { return l.prevWE; }));
    }
    return CompassStep<false>(from.x, from.y,
                              [this, at = int{from.eastPos}]() mutable -> Candidate {
                                  if (--at < 0) return {};
                                  const EastEntry& e = EastList[static_cast<std::size_t>(at)];
                                  return {e.place, e.x, e.y};
                              });
}

int PlaceTable::StepEast(int p, bool withinFoundSet) const {
    const PlaceRecord& from = Place(p);
    if (withinFoundSet) {
        if (!IsFoundPlace(p)) return -1;
        return CompassStep<false>(
            from.x, from.y,
            FoundSetChain(*this, p, [](const FoundSetLinks& l) { return l.nextWE; }));
    }
    return CompassStep<false>(from.x, from.y,
                              [this, at = int{from.eastPos}]() mutable -> Candidate {
                                  if (++at >= PlaceCount) return {};
                                  const EastEntry& e = EastList[static_cast<std::size_t>(at)];
                                  return {e.place, e.x, e.y};
                              });
}

}  // namespace tourview
