// Feeds arbitrary bytes to the place-table loader as "BTab.dat" (and, after a split, as
// "Coast.dat"), then runs every query over whatever loaded. A loaded table must answer
// every query without reading outside its arrays and without hanging.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Datatables.h"

using namespace tourview;

namespace {

void Exercise(PlaceTable& t) {
    std::vector<std::string> names;
    t.FillPlaceNameList(names);
    for (const std::string& name : names)
        t.FindPlaceByName(name);
    t.FindPlaceByName("Ab");
    SearchRequest r;
    r.texts[0] = "a";
    r.texts[2] = "e";
    t.RunSearch(r);
    r.wholeWords = true;
    r.onlyLastFoundSet = true;
    t.RunSearch(r);
    t.RunTimeline(-32768, 32767);
    t.RunTourTag(kCoastTourTag);
    for (int type = 0; type < 4; ++type)
        t.BuildShowList(type, true, true);
    t.ComputeNowYear();
    for (int p = 0; p < t.PlaceCount; ++p) {
        const ViewRange views = t.ViewsOfPlace(p);
        for (int v = views.first; v < views.end; ++v) {
            t.PictureFileName(v);
            t.View(v).Title();
            t.View(v).Caption();
            t.View(v).Region();
        }
        const PlaceRecord& place = t.Place(p);
        t.NearestPlace(place.x, place.y, 10);
        t.NearestFoundPlace(place.x, place.y, -1);
        for (bool within : {false, true}) {
            t.StepNorth(p, within);
            t.StepSouth(p, within);
            t.StepEast(p, within);
            t.StepWest(p, within);
        }
        t.CoastNext(p);
        t.CoastPrevious(p);
        t.NextShowView(p, -1, true, true);
    }
    for (int i = 0; i < t.PlaceCount && t.ShowListNotEmpty(); ++i)
        t.NextShowPlace(t.showList.head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // An optional "Coast.dat" follows the marker "#COAST#".
    std::optional<std::string_view> coast;
    std::string_view btab = bytes;
    if (const std::size_t at = bytes.rfind("#COAST#"); at != std::string_view::npos) {
        btab = bytes.substr(0, at);
        coast = bytes.substr(at + 7);
    }
    PlaceTable t;
    if (t.ParsePlaceTable(btab, coast) == LoadResult::Ok) Exercise(t);
    return 0;
}
