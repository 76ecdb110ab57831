// Where tourview finds its data without --data: its own folder when that holds the place
// table (as Setup leaves it), else <prefix>/share/tourview beside <prefix>/bin (a package).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application.h"
#include "TestSupport.h"

namespace tourview {
namespace {

TEST(InstalledDataFolderTest, PackageLayoutOnlyWhenTheProgramFolderHasNoTable) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // under the case's own folder
        std::string program;
        std::string expected;  // below the case's folder; "" for the program's own folder
    };
    const Case cases[] = {
        {"package", {"usr/share/tourview/BTab.dat"}, "usr/bin/tourview", "usr/share/tourview/"},
        {"setup", {"opt/t/BTab.dat", "opt/share/tourview/BTab.dat"}, "opt/t/tourview", ""},
        {"table beside the program wins",
         {"usr/bin/BTab.dat", "usr/share/tourview/BTab.dat"},
         "usr/bin/tourview",
         ""},
        {"shared folder without a table", {"usr/share/tourview/J0.dat"}, "usr/bin/tourview", ""},
        {"not a bin folder", {"x/share/tourview/BTab.dat"}, "x/tools/tourview", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const std::string& file : c.files)
            dir.Write(file, "x");
        dir.Write(c.program, "program");
        const std::string expected = c.expected.empty() ? "" : dir.File(c.expected);
        EXPECT_EQ(InstalledDataFolder(dir.File(c.program)), expected);
    }
    EXPECT_EQ(InstalledDataFolder(""), "");
}

}  // namespace
}  // namespace tourview
