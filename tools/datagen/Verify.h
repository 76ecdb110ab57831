// Checking a data folder the way the program will read it: the place table through the
// program's loader and every invariant of the table and the coast order, every picture and
// panorama decoded through the program's unscrambling decoder at its expected size (for
// panoramas made from people's own pictures: any size the engine takes), every
// tile and mini map read and unscrambled, the marks of the places found on the map, and
// both tunes parsed.
#pragma once

#include <string>

namespace tourview::datagen {

struct VerifyReport {
    int places = 0;
    int views = 0;
    int panoramas = 0;
    int londonPlaces = 0;
    int coastPlaces = 0;
};

// False with the first problem, worded as the program would report it.
bool VerifyDataFolder(const std::string& folder, VerifyReport& report, std::string& problem);

}  // namespace tourview::datagen
