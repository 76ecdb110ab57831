// tourview's command line: the options, and its own path as the one argument Setup gives.
#include <unistd.h>

#include <gtest/gtest.h>

#include "Application.h"
#include "TestSupport.h"

namespace tourview {
namespace {

TEST(AppOptionsTest, AcceptsItsOwnPathAsTheOnlyArgument) {
    test::TempDir dir;
    dir.Write("tourview", "program");
    dir.Write("other", "program");
    ASSERT_EQ(::symlink(dir.File("tourview").c_str(), dir.File("link").c_str()), 0);
    const QString self = QString::fromStdString(dir.File("tourview"));
    const QString link = QString::fromStdString(dir.File("link"));
    const QString other = QString::fromStdString(dir.File("other"));
    struct Case {
        QStringList arguments;
        QString programPath;
        bool accepted;
    };
    const Case cases[] = {
        {{self, self}, self, true},
        {{self, link}, self, true},
        {{self, "--screen", "800x600", self}, self, true},
        {{self, other}, self, false},
        {{self, self, self}, self, false},
        {{self, self}, QString(), false},
        {{self, QString::fromStdString(dir.File("missing"))}, self, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString error;
        const auto options = ParseAppOptions(c.arguments, error, c.programPath);
        EXPECT_EQ(options.has_value(), c.accepted);
        EXPECT_EQ(error.startsWith("Unexpected argument: "), !c.accepted);
    }
}

}  // namespace
}  // namespace tourview
