#include "Commands.h"

namespace tourview::datagen {

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"sources", "sources SRC", SourcesCommand},
    };
    return commands;
}

}  // namespace tourview::datagen
