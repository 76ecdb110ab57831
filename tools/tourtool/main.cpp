// tourtool: the data authors' command-line companion. One program, one subcommand per file.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "ContactSheet.h"
#include "Subcommands.h"

namespace tourview::tool {
namespace {

const Subcommand kSubcommands[] = {
    {"render-view",
     "render-view PANO OUT.png --size WxH --heading DEG --tilt DEG --fov DEG --quality 0..7 "
     "--depth 16|24|32 [--plain]",
     RenderView},
    {"build-data", "build-data SRC OUT [--cache DIR|-] [--common DIR] [--threads N]",
     datagen::BuildDataCommand},
    {"verify", "verify DIR", datagen::VerifyCommand},
    {"scramble", "scramble FILE OUT", datagen::ScrambleCommand},
    {"unscramble", "unscramble FILE OUT", datagen::UnscrambleCommand},
    {"example-pictures", "example-pictures OUTDIR", datagen::ExamplePicturesCommand},
    {"contact-sheet", "contact-sheet SRC OUT.jpg [--small]", datagen::ContactSheetCommand},
};

void Usage(std::FILE* to) {
    std::fprintf(to, "usage:\n");
    for (const Subcommand& s : kSubcommands)
        std::fprintf(to, "  tourtool %s\n", s.usage);
}

bool IsHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

struct OptionName {
    std::string name;
    bool takesValue = false;
};

// The options a usage line names ("[--plain]", "--size WxH"), each with whether a value
// follows it.
std::vector<OptionName> OptionsOf(const char* usage) {
    std::vector<std::string> words;
    std::istringstream in(usage);
    for (std::string w; in >> w;) {
        std::erase(w, '[');
        std::erase(w, ']');
        words.push_back(w);
    }
    std::vector<OptionName> options;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].rfind("--", 0) != 0) continue;
        const bool value = i + 1 < words.size() && words[i + 1].rfind("--", 0) != 0;
        options.push_back({words[i], value});
    }
    return options;
}

// Answers --help and refuses options the subcommand does not know, before it runs (and
// before it takes an option for a file or folder name). -1 when the subcommand is to run.
int CheckOptions(const Subcommand& s, int argc, char** argv) {
    const std::vector<OptionName> known = OptionsOf(s.usage);
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (IsHelp(arg)) {
            std::printf("usage: tourtool %s\n", s.usage);
            return 0;
        }
        if (arg[0] != '-' || arg[1] == '\0') continue;  // a name, or "-" for none
        bool found = false;
        for (const OptionName& o : known) {
            if (o.name != arg) continue;
            found = true;
            if (o.takesValue) ++i;  // its value may start with '-' (a negative angle)
            break;
        }
        if (!found) {
            std::fprintf(stderr, "tourtool %s: unknown option '%s'\nusage: tourtool %s\n", s.name,
                         arg, s.usage);
            return 2;
        }
    }
    return -1;
}

}  // namespace
}  // namespace tourview::tool

int main(int argc, char** argv) {
    using namespace tourview::tool;
    if (argc < 2 || IsHelp(argv[1])) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Subcommand& s : kSubcommands) {
        if (std::strcmp(argv[1], s.name) != 0) continue;
        const int answered = CheckOptions(s, argc - 2, argv + 2);
        return answered >= 0 ? answered : s.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "tourtool: unknown subcommand '%s'\n", argv[1]);
    Usage(stderr);
    return 2;
}
