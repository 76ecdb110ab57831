// The found set (timeline and tour selections, west-to-east and coast orders), the
// slideshow's show list and the timeline's "now" year.
#include <array>
#include <cstdio>

#include "Datatables.h"
#include "FoundSetBuild.h"
#include "MessageBoxes.h"
#include "Texts.h"

namespace tourview {

namespace {

// The shifted 1 is unsigned and 32 bits wide because the table below uses bit 31; n must stay
// within 0..31, as a wider shift is undefined.
constexpr std::uint32_t Bit(int n) {
    return std::uint32_t{1} << n;
}

// Indexed by the Tour tab's panel tag, alphabetical by tour name.
constexpr std::array<TourMasks, kTourCount> kTourMasks = {{
    {Bit(2), 0},           // 0 Artwork
    {0, Bit(5)},           // 1 Beautiful Britain
    {Bit(4), 0},           // 2 Big Industry
    {Bit(3), 0},           // 3 Business Centres
    {Bit(5), 0},           // 4 Castles
    {Bit(6), 0},           // 5 Coast
    {Bit(19), 0},          // 6 Crime and Punishment
    {Bit(7), 0},           // 7 Distant Views
    {Bit(16), 0},          // 8 Famous Sights
    {Bit(9), 0},           // 9 Festivals
    {Bit(21), 0},          // 10 Film, TV and Press
    {Bit(11), 0},          // 11 Gardens and Parks
    {Bit(10), 0},          // 12 Government
    {Bit(0), 0},           // 13 Great Artists
    {Bit(14), 0},          // 14 Historic Monuments
    {Bit(13), 0},          // 15 Historic Towns
    {Bit(12), 0},          // 16 Hospitals
    {Bit(15), 0},          // 17 Hotels + Restaurants
    {Bit(18), 0},          // 18 Landscape Views
    {Bit(22), 0},          // 19 Mazes
    {Bit(20), 0},          // 20 Museums + Exhibitions
    {Bit(30), 0},          // 21 Old Transport
    {0, Bit(1) | Bit(2)},  // 22 Oxford and Cambridge Universities
    {Bit(23), 0},          // 23 Police and the Military
    {Bit(8), 0},           // 24 Record Breakers
    {Bit(25), 0},          // 25 Royal Connections
    {Bit(27), 0},          // 26 Shops and Markets
    {Bit(28), 0},          // 27 Sporting Centres
    {Bit(26), 0},          // 28 Stately Homes
    {Bit(29), 0},          // 29 Theatres, Cinemas and Concert Halls
    {Bit(31), 0},          // 30 Transport
    {0, Bit(0)},           // 31 Universities and Schools
    {0, Bit(3)},           // 32 Worship
    {0, Bit(4)},           // 33 Zoos
}};

constexpr std::uint32_t kCoastTopic = Bit(6);             // topics1
constexpr std::uint32_t kBeautifulBritainTopic = Bit(5);  // second mask
// The first 20 coast places missing from the found set pass silently; the 21st and each later one
// brings up a message box.
constexpr int kCoastMismatchesTolerated = 20;
constexpr std::int64_t kNowYearFirst = 1990;
// One counter per year from 1990, so the slots cover 1990 to 2189.
constexpr int kNowYearCounters = 200;

}  // namespace

// An out-of-range tag gets entry 1, so the masks returned are never both zero and RunTour does not
// refuse them.
TourMasks TourMasksForTag(int tag) {
    if (tag < 0 || tag >= kTourCount) return kTourMasks[1];
    return kTourMasks[static_cast<std::size_t>(tag)];
}

// Both ends are inclusive, yet equal years are refused: 1990 to 1995 takes views of 1990 and of
// 1995, while 1990 to 1990 returns -1 and leaves the found set as it was. Present-day views carry
// the year 3000, so they match only when toYear reaches that far.
int PlaceTable::RunTimeline(int fromYear, int toYear) {
    if (fromYear >= toYear) return -1;
    return detail::RebuildFoundSet(*this, false, [fromYear, toYear](const ViewRecord& v) {
        return fromYear <= v.year && v.year <= toYear;
    });
}

// A view matches when it shares at least one bit with either mask. Keep mask2 within bits 0..5:
// Topics2Word also carries the portrait bit and the found mark, and the test runs before the mark
// is rewritten, so bit 7 would select by the previous selection.
int PlaceTable::RunTour(std::uint32_t mask1, std::uint32_t mask2) {
    if (mask1 == 0 && mask2 == 0) return -1;
    return detail::RebuildFoundSet(*this, false, [mask1, mask2](const ViewRecord& v) {
        return (mask1 & v.topics1) != 0 || (mask2 & v.Topics2Word()) != 0;
    });
}

int PlaceTable::RunTourTag(int tag) {
    const TourMasks masks = TourMasksForTag(tag);
    const int count = RunTour(masks.mask1, masks.mask2);
    // This has to follow RunTour, whose rebuild ends in FinishFoundSet and there relinks west to
    // east and clears IsCoastTour. Reordering changes no membership, so the count stays valid.
    if (tag == kCoastTourTag) OrderFoundSetAlongCoast();
    return count;
}

// Derives the west-to-east links from membership, which IsFoundPlace reads from the north-to-south
// links and headNS, so those must be complete first. With EastList holding places 7, 2, 5 and 2
// not found, 7 and 5 are linked to each other and 2 gets -1 both ways.
void PlaceTable::FinishFoundSet() {
    int last = -1;
    for (const EastEntry& e : EastList) {
        FoundSetLinks& links = foundSet.links[static_cast<std::size_t>(e.place)];
        if (!IsFoundPlace(e.place)) {
            links.nextWE = links.prevWE = -1;
            continue;
        }
        links.prevWE = static_cast<std::int16_t>(last);
        links.nextWE = -1;
        if (last != -1) foundSet.links[static_cast<std::size_t>(last)].nextWE = e.place;
        last = e.place;
    }
    // BuildShowList stores this number for a show of the last found set, which ties that list to
    // one selection.
    ++foundSet.FoundSetId;
    foundSet.IsCoastTour = false;
}

void PlaceTable::OrderFoundSetAlongCoast() {
    if (!CoastOrder.empty()) {
        // Starting from the last coast entry closes the ring: for the order 3, 8, 5 with all
        // found, 3 gets 5 as its predecessor and 5 gets 3 as its successor.
        int a = CoastOrder.back();
        int missing = 0;
        for (std::int16_t c : CoastOrder) {
            if (IsFoundPlace(c)) {
                foundSet.links[static_cast<std::size_t>(c)].prevWE = static_cast<std::int16_t>(a);
                foundSet.links[static_cast<std::size_t>(a)].nextWE = c;
                // Only found places advance a, so a missing one is bridged by its neighbours.
                a = c;
            } else if (++missing > kCoastMismatchesTolerated) {
                char text[64];
                std::snprintf(text, sizeof text, "List mis-match: place %d not in found set", c);
                ShowMessageBox(text, texts::kInternalErrorCaption, MsgButtons::Ok, MsgIcon::Error);
            }
        }
    }
    // Set even without a coast order; the links then remain the open west-to-east chain, with -1
    // at both ends.
    foundSet.IsCoastTour = true;
}

int PlaceTable::CoastNext(int p) const {
    if (!foundSet.IsCoastTour) return -1;
    if (IsFoundPlace(p)) return foundSet.links[static_cast<std::size_t>(p)].nextWE;
    // A place outside the set has no links to follow, so the user joins the tour at a found place
    // near it; CoastPrevious does the same.
    return NearestFoundPlace(Place(p).x, Place(p).y, -1);
}

int PlaceTable::CoastPrevious(int p) const {
    if (!foundSet.IsCoastTour) return -1;
    if (IsFoundPlace(p)) return foundSet.links[static_cast<std::size_t>(p)].prevWE;
    return NearestFoundPlace(Place(p).x, Place(p).y, -1);
}

// Returns the number of places, 0 when neither kind of view is wanted, or -1 when no place
// qualifies. In the 0 case the count is cleared but the old links and settings stay.
int PlaceTable::BuildShowList(int showType, bool images, bool panoramas) {
    ShowList& s = showList;
    s.count = 0;
    if (!images && !panoramas) return 0;
    // Must be stored before qualifies runs, because NextShowView picks views by showList.showType
    // and not by a parameter.
    s.showType = showType;
    s.images = images;
    s.panoramas = panoramas;
    s.builtForGeneration = showType == kShowLastFoundSet ? foundSet.FoundSetId : -1;

    auto qualifies = [&](int p) {
        if (NextShowView(p, -1, images, panoramas) == -1) return false;
        switch (showType) {
            case kShowBeautifulBritain:
                return (Place(p).showFlags & kShowFlagBeautifulBritain) != 0;
            case kShowLastFoundSet:
                return IsFoundPlace(p);
            default:
                return true;
        }
    };
    auto append = [&](int p) {
        ShowLinks& links = s.links[static_cast<std::size_t>(p)];
        links.prev = static_cast<std::int16_t>(s.tail);
        links.next = -1;
        if (s.tail != -1) {
            s.links[static_cast<std::size_t>(s.tail)].next = static_cast<std::int16_t>(p);
        } else {
            s.head = p;
        }
        s.tail = p;
        ++s.count;
    };

    s.links.assign(static_cast<std::size_t>(PlaceCount), ShowLinks{});
    s.head = s.tail = -1;
    if (showType == kShowRoundCoast) {
        for (std::int16_t c : CoastOrder) {
            if (qualifies(c)) append(c);
        }
        // A single place becomes its own predecessor and successor.
        if (s.head != -1) {  // the trip goes round and round
            s.links[static_cast<std::size_t>(s.head)].prev = static_cast<std::int16_t>(s.tail);
            s.links[static_cast<std::size_t>(s.tail)].next = static_cast<std::int16_t>(s.head);
        }
    } else {
        for (int p = 0; p < PlaceCount; ++p) {
            if (qualifies(p)) append(p);
        }
    }
    return s.count > 0 ? s.count : -1;
}

// Pass -1 to start at the place's first view, or the view last returned to continue after it.
// Without a known show type the answer is -1.
int PlaceTable::NextViewOfShowType(int p, int previousView) const {
    const ViewRange range = ViewsOfPlace(p);
    const int start = previousView == -1 ? range.first : previousView + 1;
    for (int v = start; v < range.end; ++v) {
        const ViewRecord& view = View(v);
        switch (showList.showType) {
            case kShowBeautifulBritain:
                if ((view.Topics2Word() & kBeautifulBritainTopic) != 0) return v;
                break;
            case kShowRoundCoast:
                if ((view.topics1 & kCoastTopic) != 0) return v;
                break;
            case kShowEverywhere:
                return v;
            case kShowLastFoundSet:
                if (view.Found()) return v;
                break;
            default:
                return -1;
        }
    }
    return -1;
}

int PlaceTable::NextShowView(int p, int previousView, bool images, bool panoramas) const {
    if (!images && !panoramas) return -1;
    // "Everywhere" shows one view per place.
    if (showList.showType == kShowEverywhere && previousView != -1) return -1;
    int v = previousView;
    // Each rejected view is fed back as the previous one. With found views 10 (still), 11
    // (panorama) and 12 (still) in a found-set show of panoramas only, 10 is skipped and 11
    // returned; the next call tries 12 and ends with -1.
    while ((v = NextViewOfShowType(p, v)) != -1) {
        if (View(v).IsPanorama() ? panoramas : images) return v;
    }
    return -1;
}

// Removes p, which must be in the list, and returns the place to show next. In a coast ring of 3
// and 8, leaving 3 links 8 to itself, makes it head and tail, and returns 8.
int PlaceTable::NextShowPlace(int p) {
    ShowList& s = showList;
    if (s.count > 1) {
        ShowLinks& links = s.links[static_cast<std::size_t>(p)];
        const int prev = links.prev;
        const int next = links.next;
        if (prev != -1)
            s.links[static_cast<std::size_t>(prev)].next = static_cast<std::int16_t>(next);
        if (next != -1)
            s.links[static_cast<std::size_t>(next)].prev = static_cast<std::int16_t>(prev);
        if (s.head == p) s.head = next;
        if (s.tail == p) s.tail = prev;
        // The neighbours were copied beforehand because the coast show still returns next after
        // this.
        links.prev = links.next = -1;
        --s.count;
        if (s.showType == kShowRoundCoast) return next;
        return NearestShowPlace(Place(p).x, Place(p).y);
    }
    // With at most one place left the round is over: the list is built anew with the same
    // settings, and the show goes on from startPlace, or stays at p if only one place qualifies.
    if (s.showType == kShowNone) return -1;
    BuildShowList(s.showType, s.images, s.panoramas);
    return s.count == 1 ? p : s.startPlace;
}

// Finds the latest view year above 1997 that lies below a bound, and falls back to 1997. With 60
// views of 1999, 5 of 1998 and 10 present-day ones, the bound is 1999 and the result 1998.
int PlaceTable::ComputeNowYear() const {
    std::array<int, kNowYearCounters> counters{};
    int presentDay = 0;
    for (const ViewRecord& v : views) {
        if (v.year == kPresentDayYear) ++presentDay;
        const std::int64_t slot = v.year - kNowYearFirst;
        // Drops years before 1990 and also 3000, whose slot would be 1010, so present-day views
        // are counted only in presentDay.
        if (slot >= 0 && slot < kNowYearCounters) ++counters[static_cast<std::size_t>(slot)];
    }
    int best = 0;
    for (int i = 1; i < kNowYearCounters; ++i) {
        // The strict comparison lets the earlier year win a tie.
        if (counters[static_cast<std::size_t>(i)] > counters[static_cast<std::size_t>(best)]) {
            best = i;
        }
    }
    // Present-day views must outnumber the commonest year to lift the bound to 3000; on a tie that
    // year stays the bound.
    const int bound = presentDay > counters[static_cast<std::size_t>(best)]
                          ? kPresentDayYear
                          : static_cast<int>(kNowYearFirst) + best;
    int year = 1997;
    for (const ViewRecord& v : views) {
        if (v.year < bound && v.year > year) year = v.year;
    }
    return year;
}

}  // namespace tourview
