// A contact sheet of the drawn scenes: for every kind of scene one still and the part of a
// panorama around its landmark, side by side, captioned, for judging them as a whole.
#pragma once

#include <string>
#include <vector>

#include "Illustrator.h"
#include "Sources.h"

namespace tourview::datagen {

struct SheetCell {
    std::string caption;
    IllustrationRequest still;
    IllustrationRequest panorama;
};

// One cell a kind of scene. With sources, each kind shows the first drawn still and the
// first drawn panorama of that kind in them (a kind they lack is drawn from a fixed seed,
// and a missing still or panorama is drawn from the other's place); without, every kind
// is drawn from a fixed seed.
std::vector<SheetCell> SheetOfEveryKind(const SourceSet* sources);

// Draws the cells, four kinds to a row, and writes the sheet as a JPEG; small: cells of
// 150 x 100 instead of 240 x 160.
bool WriteContactSheet(const std::vector<SheetCell>& cells, const std::string& path,
                       bool small = false);

// contact-sheet SRC OUT.jpg [--small]
int ContactSheetCommand(int argc, char** argv);

}  // namespace tourview::datagen
