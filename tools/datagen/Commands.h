// The data builder's commands. Each takes the arguments after its name and returns the
// process exit code: 0 success, 1 failure, 2 bad usage. tourtool's main dispatches to the
// first four and example-pictures; the rest serve the map source script and work on the
// generators.
#pragma once

#include <vector>

namespace tourview::datagen {

int BuildDataCommand(int argc, char** argv);        // build-data SRC OUT
int VerifyCommand(int argc, char** argv);           // verify DIR
int ScrambleCommand(int argc, char** argv);         // scramble FILE OUT
int UnscrambleCommand(int argc, char** argv);       // unscramble FILE OUT
int MapSourceCommand(int argc, char** argv);        // map-source GRID W H W E S N RIVERS OUTDIR
int SourcesCommand(int argc, char** argv);          // sources SRC: read and summarise
int PreviewMapCommand(int argc, char** argv);       // preview-map SRC OUTDIR
int PreviewPicturesCommand(int argc, char** argv);  // preview-pictures OUTDIR [SCENE]
int PreviewMusicCommand(int argc, char** argv);     // preview-music OUTDIR
int ExamplePicturesCommand(int argc, char** argv);  // example-pictures OUTDIR

struct Command {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);
};
const std::vector<Command>& Commands();

}  // namespace tourview::datagen
