/*
 * Ties each command name to its usage line and handler in one table. Handlers get the arguments
 * after the name, so an entry's usage must match what its handler reads.
 */
#include "Commands.h"
#include "ContactSheet.h"

namespace tourview::datagen {

const std::vector<Command>& Commands() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference and to pointers into it.
    static const std::vector<Command> commands = {
        {"build-data", "build-data SRC OUT [--cache DIR|-] [--common DIR] [--threads N]",
         BuildDataCommand},
        {"verify", "verify DIR", VerifyCommand},
        {"scramble", "scramble FILE OUT", ScrambleCommand},
        {"unscramble", "unscramble FILE OUT", UnscrambleCommand},
        {"sources", "sources SRC", SourcesCommand},
        {"preview-map", "preview-map SRC OUTDIR", PreviewMapCommand},
        {"preview-pictures", "preview-pictures OUTDIR [SCENE]", PreviewPicturesCommand},
        {"contact-sheet", "contact-sheet SRC OUT.jpg [--small]", ContactSheetCommand},
        {"preview-music", "preview-music OUTDIR", PreviewMusicCommand},
        {"example-pictures", "example-pictures OUTDIR", ExamplePicturesCommand},
        {"map-source", "map-source GRID COLUMNS ROWS WEST EAST SOUTH NORTH RIVERS OUTDIR",
         MapSourceCommand},
    };
    return commands;
}

}  // namespace tourview::datagen
