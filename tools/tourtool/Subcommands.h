// tourtool's subcommands. Each lives in its own file and takes the arguments after its
// name; it returns the process exit code (0 success, 1 failure, 2 bad usage).
#pragma once

namespace tourview::tool {

struct Subcommand {
    const char* name;
    const char* usage;  // one line, without the program name
    int (*run)(int argc, char** argv);
};

int RenderView(int argc, char** argv);

}  // namespace tourview::tool
