// datagen-cli: the data builder's commands on their own, for work on the generators.
#include <cstdio>
#include <cstring>

#include "Commands.h"

int main(int argc, char** argv) {
    using namespace tourview::datagen;
    if (argc < 2) {
        std::fprintf(stderr, "usage: datagen-cli COMMAND ARGS...\n");
        return 2;
    }
    const char* name = argv[1];
    for (const Command& c : Commands()) {
        if (std::strcmp(c.name, name) == 0) return c.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "datagen-cli: unknown command '%s'\n", name);
    return 2;
}
