// Search, timeline, tour, nearest place and compass steps over a table of the largest size
// (32000 places, 32000 views) built by the table writer. The anchor is one plain pass over
// every view's text (strnlen of title and caption), the floor any text search pays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "Datatables.h"
#include "PlaceTableWriter.h"

namespace tourview {
namespace {

// Builds one table in memory with a single view for each place, and runs every benchmark on that
// shared object. The plain passes named Anchor give the floor or the naive cost, and the "vs="
// label of each other benchmark names the one to set it against. Searches and timelines leave
// their selection behind in the table, so a benchmark that depends on a selection has to make its
// own first.
constexpr int kPlaces = 32000;

// The words searched for below are all in this list, so the searches have matches to find. Entries
// must start with a lower-case ASCII letter, because Words makes a capital by subtracting 32.
const char* const kWords[] = {
    "abbey", "bridge", "castle", "church", "market",  "harbour",   "river",  "valley",  "hill",
    "tower", "garden", "museum", "ruin",   "village", "cathedral", "street", "square",  "quay",
    "moor",  "coast",  "cliff",  "palace", "park",    "mill",      "canal",  "station", "inn",
    "the",   "and",    "of",     "with",   "from",    "over",      "beside", "old",     "new",
};

// Joins count random words, with a comma after about one in six. With capital set only the first
// word changes, "castle" to "Castle", so the case-sensitive search for "Castle" matches far fewer
// places than the one that ignores case.
std::string Words(std::mt19937& random, int count, bool capital) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += (random() % 6 == 0) ? ", " : " ";
        std::string w = kWords[random() % std::size(kWords)];
        if (capital && i == 0) w[0] = static_cast<char>(w[0] - 32);
        text += w;
    }
    return text;
}

// Built once, on first use. The fixed seed and the plain modulo draws give the same table on every
// run, so figures from different runs can be compared. Adding or reordering a draw changes all the
// data after it.
PlaceTable& BigTable() {
    static PlaceTable table = [] {
        std::mt19937 random(1997);
        PlaceTableWriter w;
        for (int i = 0; i < kPlaces; ++i) {
            PlaceDescription p;
            p.name = Words(random, 1, true) + " " + std::to_string(i);
            p.region = "Shire " + std::to_string(i % 97) + ", England";
            p.x = static_cast<int>(random() % 3072);
            p.y = static_cast<int>(random() % 4864);
            ViewDescription v;
            v.caption = Words(random, 16 + static_cast<int>(random() % 10), true);
            // The 16 to 25 words may be cut in the middle of one; with the full stop a caption has
            // at most 151 characters.
            v.caption.resize(std::min<std::size_t>(v.caption.size(), 150));  // room for the title
            v.caption += ".";
            // Exactly one of the 32 topic bits is set.
            v.topics1 = 1u << (random() % 32);
            v.panorama = random() % 4 == 0;
            // Years run evenly from 1000 to 2099, which the year ranges of the timeline and step
            // benchmarks rely on.
            v.year = 1000 + static_cast<int>(random() % 1100);
            p.views.push_back(v);
            w.AddPlace(std::move(p));
        }
        BuiltTable built;
        std::string error;
        PlaceTable t;
        // A failed build skips the parse. There is nothing to measure without the table, so either
        // failure ends the program.
        if (!w.Build(built, &error) ||
            t.ParsePlaceTable(built.btab, std::nullopt) != LoadResult::Ok) {
            std::fprintf(stderr, "cannot build the table: %s\n", error.c_str());
            std::exit(1);
        }
        return t;
    }();
    return table;
}

void BM_TextScanAnchor(benchmark::State& state) {
    const PlaceTable& t = BigTable();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const ViewRecord& v : t.views)
            total += v.Title().size() + v.Caption().size();
        // Keeps the compiler from dropping a loop whose sum is otherwise unused.
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_TextScanAnchor)->Name("Anchor/TextScan")->Unit(benchmark::kMillisecond);

// One pass reading every view's year: the floor of any selection.
void BM_ViewPassAnchor(benchmark::State& state) {
    const PlaceTable& t = BigTable();
    for (auto _ : state) {
        int total = 0;
        for (const ViewRecord& v : t.views)
            total += v.year;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ViewPassAnchor)->Name("Anchor/ViewPass")->Unit(benchmark::kMillisecond);

// Every place's distance: what the row index and the pruning save.
void BM_NearestExhaustiveAnchor(benchmark::State& state) {
    const PlaceTable& t = BigTable();
    int x = 1500, y = 2400;
    for (auto _ : state) {
        std::int64_t best = -1;
        int result = -1;
        for (int p = 0; p < t.PlaceCount; ++p) {
            const std::int64_t dx = t.Place(p).x - x, dy = t.Place(p).y - y;
            // Comparing squared distances gives the same order as the distances and needs no root.
            // The largest, 3071² + 4863², is about 33 million. The strict comparison keeps the
            // lowest index on a tie.
            if (best == -1 || dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                result = p;
            }
        }
        benchmark::DoNotOptimize(result);
        // Moves the query point each time, from 1500, 2400 to 1537, 2453 and so on, wrapping
        // within the range the places were drawn from.
        x = (x + 37) % 3072;
        y = (y + 53) % 4864;
    }
}
BENCHMARK(BM_NearestExhaustiveAnchor)->Name("Anchor/NearestExhaustive");

void Search(benchmark::State& state, const char* text, bool caseSensitive, bool wholeWords) {
    PlaceTable& t = BigTable();
    SearchRequest r;
    r.texts[0] = text;
    r.caseSensitive = caseSensitive;
    r.wholeWords = wholeWords;
    int found = 0;
    for (auto _ : state)
        found = t.RunSearch(r);
    // Reports the number of places found, so a change in speed can be checked against an unchanged
    // result.
    state.counters["places"] = found;
    state.SetLabel("vs=Anchor/TextScan");
}
void BM_SearchSubstringNoCase(benchmark::State& s) {
    Search(s, "castle", false, false);
}
void BM_SearchWholeWordNoCase(benchmark::State& s) {
    Search(s, "castle", false, true);
}
void BM_SearchSubstringCase(benchmark::State& s) {
    Search(s, "Castle", true, false);
}
void BM_SearchWholeWordShort(benchmark::State& s) {
    Search(s, "of", false, true);
}
BENCHMARK(BM_SearchSubstringNoCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWholeWordNoCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchSubstringCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWholeWordShort)->Unit(benchmark::kMillisecond);

void BM_SearchTwoPairs(benchmark::State& state) {
    PlaceTable& t = BigTable();
    // Fills four text slots where Search fills one.
    SearchRequest r;
    r.texts[0] = "castle";
    r.texts[1] = "abbey";
    r.texts[2] = "river";
    r.texts[3] = "ruin";
    for (auto _ : state)
        benchmark::DoNotOptimize(t.RunSearch(r));
    state.SetLabel("vs=Anchor/TextScan");
}
BENCHMARK(BM_SearchTwoPairs)->Unit(benchmark::kMillisecond);

void BM_RunTimeline(benchmark::State& state) {
    PlaceTable& t = BigTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.RunTimeline(1066, 1500));
    state.SetLabel("vs=Anchor/ViewPass");
}
BENCHMARK(BM_RunTimeline)->Unit(benchmark::kMillisecond);

void BM_RunTour(benchmark::State& state) {
    PlaceTable& t = BigTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.RunTourTag(4));
    state.SetLabel("vs=Anchor/ViewPass");
}
BENCHMARK(BM_RunTour)->Unit(benchmark::kMillisecond);

void BM_NearestPlace(benchmark::State& state) {
    const PlaceTable& t = BigTable();
    std::mt19937 random(3);
    // Points are drawn before the timing starts. The count is a power of two so that the mask with
    // 4095 wraps the index: 4096 goes back to 0.
    std::vector<std::pair<int, int>> points(4096);
    for (auto& p : points)
        p = {static_cast<int>(random() % 3072), static_cast<int>(random() % 4864)};
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = points[i++ & 4095];
        benchmark::DoNotOptimize(t.NearestPlace(p.first, p.second, -1));
    }
    state.SetLabel("vs=Anchor/NearestExhaustive");
}
BENCHMARK(BM_NearestPlace);

// The step is a template argument, so the compiler knows the target and the four directions share
// one loop.
template <int (PlaceTable::*kStep)(int, bool) const>
void Step(benchmark::State& state) {
    PlaceTable& t = BigTable();
    const bool within = state.range(0) != 0;
    // Years 1000 to 1550 are 551 of the 1100 possible. Run here because an earlier benchmark may
    // have left another selection in the shared table.
    if (within) t.RunTimeline(1000, 1550);  // about half the places
    int p = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize((t.*kStep)(p, within));
        // 7919 shares no factor with 32000, so all places are visited before one repeats: 0, 7919,
        // 15838, 23757, 31676, then 7595.
        p = (p + 7919) % kPlaces;
    }
    state.SetLabel("vs=Anchor/NearestExhaustive");
}
void BM_StepNorth(benchmark::State& s) {
    Step<&PlaceTable::StepNorth>(s);
}
void BM_StepSouth(benchmark::State& s) {
    Step<&PlaceTable::StepSouth>(s);
}
void BM_StepWest(benchmark::State& s) {
    Step<&PlaceTable::StepWest>(s);
}
void BM_StepEast(benchmark::State& s) {
    Step<&PlaceTable::StepEast>(s);
}
// Argument 0 steps among all places, 1 only within the selection.
BENCHMARK(BM_StepNorth)->Arg(0)->Arg(1);
BENCHMARK(BM_StepSouth)->Arg(0)->Arg(1);
BENCHMARK(BM_StepWest)->Arg(0)->Arg(1);
BENCHMARK(BM_StepEast)->Arg(0)->Arg(1);

}  // namespace
}  // namespace tourview

BENCHMARK_MAIN();
