// Writes a few valid tables from the table writer as the fuzzer's starting corpus.
#include <cstdio>
#include <fstream>
#include <string>

#include "PlaceTableWriter.h"

using namespace tourview;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
        return 2;
    }
    for (int size : {1, 3, 12}) {
        PlaceTableWriter w;
        w.rowCount = 1000;
        w.columnCount = 1000;
        std::vector<int> coast;
        for (int i = 0; i < size; ++i) {
            PlaceDescription p;
            // The step of 7 puts names out of alphabetical order (Aab0, Hab1, Oab2, Vab3, Cab4),
            // and the index at the end keeps them distinct.
            p.name =
                std::string(1, static_cast<char>('A' + (i * 7) % 26)) + "ab" + std::to_string(i);
            p.region = "Shire";
            // With i at most 11, x reaches 407 and y 583, inside the 1000 by 1000 grid set above.
            p.x = (i * 37) % 1000;
            p.y = (i * 53) % 1000;
            p.london = i % 3 == 0;
            p.beautifulBritain = i % 2 == 0;
            ViewDescription v;
            v.caption = "A castle by the river, " + std::to_string(i);
            v.topics1 = 1u << (i % 32);
            v.topics2 = static_cast<std::uint8_t>(i % 64);
            v.year = 1990 + i;
            p.views.push_back(v);
            // The same v is reused, so the second view keeps the caption and topics and differs
            // only in its panorama flag and year.
            v.panorama = true;
            v.year = 3000;
            p.views.push_back(v);
            coast.push_back(w.AddPlace(p));
        }
        w.SetCoastOrder(coast);
        BuiltTable built;
        std::string error;
        if (!w.Build(built, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::ofstream(std::string(argv[1]) + "/table" + std::to_string(size), std::ios::binary)
            << built.btab;
        // The fuzz target splits its input at the last "#COAST#", so this seed reaches the loader
        // with a coast order, while the plain table seed is parsed without one.
        std::ofstream(std::string(argv[1]) + "/coast" + std::to_string(size), std::ios::binary)
            << built.btab << "#COAST#" << built.coast;
    }
    return 0;
}
