// tourtool's command line: every subcommand answers --help with its usage and refuses an
// option it does not know, before doing anything with its arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace tourview {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs tourtool with `arguments` in `folder`, its two outputs kept in files there.
ToolRun Tourtool(const std::string& folder, const std::string& arguments) {
    const std::string command =
        "cd '" + folder + "' && '" TOURTOOL "' " + arguments + " > .out 2> .err";
    const int status = std::system(command.c_str());
    ToolRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [&](const char* name) {
        std::string s;
        if (std::FILE* f = std::fopen((folder + "/" + name).c_str(), "rb")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                s.append(buf, n);
            std::fclose(f);
        }
        std::remove((folder + "/" + name).c_str());
        return s;
    };
    r.out = slurp(".out");
    r.err = slurp(".err");
    return r;
}

TEST(TourtoolCli, EverySubcommandAnswersHelpAndRefusesUnknownOptions) {
    test::TempDir dir;
    for (const char* sub :
         {"render-view", "build-data", "verify", "scramble", "unscramble", "example-pictures",
          "contact-sheet"}) {
        SCOPED_TRACE(sub);
        const std::string usage = std::string("usage: tourtool ") + sub;
        for (const char* help : {"--help", "-h"}) {
            // Alone, and where a file or folder name would be.
            for (const std::string& args : {std::string(help), std::string("somewhere ") + help}) {
                const ToolRun r = Tourtool(dir.Path(), std::string(sub) + " " + args);
                EXPECT_EQ(r.exitCode, 0) << args;
                EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
            }
        }
        const ToolRun bad = Tourtool(dir.Path(), std::string(sub) + " a b --bogus");
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_NE(bad.err.find("unknown option '--bogus'"), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find(usage), std::string::npos) << bad.err;
        // Nothing was made of the arguments.
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << sub;
    }
}

TEST(TourtoolCli, NegativeValuesAreNotTakenForOptions) {
    test::TempDir dir;
    const ToolRun r = Tourtool(dir.Path(),
                               "render-view missing.jpg out.png --size 64x32 --heading -30 "
                               "--tilt -5 --fov 60 --quality 0 --depth 24");
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
    EXPECT_NE(r.exitCode, 0);  // the panorama is missing
}

}  // namespace
}  // namespace tourview
