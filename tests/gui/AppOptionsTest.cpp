// tourview's command line: the options, and its own path as the one argument Setup gives.
#include <unistd.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "Application.h"
#include "TestSupport.h"

namespace tourview {
namespace {

// The link and the other file separate two ideas of sameness. The link has a different path but
// leads to the same file, so it is accepted, while the other file has identical contents and is
// still refused.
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
    // One extra argument passes only if it leads to the file at programPath, wherever it stands
    // among the options. Given twice, it is refused, and so is a path with no file behind it. With
    // an empty programPath there is nothing to match, so even the program's own path fails.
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
        // Checked in both directions: a refusal must carry this text, and an accepted line must
        // not leave it in error.
        EXPECT_EQ(error.startsWith("Unexpected argument: "), !c.accepted);
    }
}

TEST(AppOptionsTest, HelpVersionAndBadOptionsAreAnsweredWithoutRunning) {
    QCoreApplication::setApplicationVersion("2.0");
    // Requests for information exit with 0, command lines that can't be used exit with 2. The last
    // case has a valid option that is refused because its partner is absent.
    const struct {
        QStringList arguments;
        int exitCode;
        QString inText;
    } cases[] = {
        {{"tourview", "--help"}, 0, "--panorama <FILE>"},
        {{"tourview", "-h"}, 0, "--screenshot <FILE>"},
        {{"tourview", "--version"}, 0, "2.0"},
        {{"tourview", "--data", "/d", "--bogus"}, 2, "Unknown option 'bogus'"},
        {{"tourview", "--screen", "12"}, 2, "--screen wants WxH"},
        {{"tourview", "--plain"}, 2, "--plain goes with --panorama"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const auto answer = AnswerCommandLine(c.arguments, {});
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->exitCode, c.exitCode);
        EXPECT_TRUE(answer->text.contains(c.inText)) << answer->text.toStdString();
    }
    // No answer means that the command line is good and the program should go on to run.
    EXPECT_FALSE(AnswerCommandLine({"tourview", "--data", "/d", "--screen", "800x600"}, {}));
}

TEST(AppOptionsTest, QtsOwnOptionsAreLeftToTheApplicationObject) {
    // An option's value has to go with it: "xcb" and ":1" are separate words and would otherwise
    // remain as stray arguments. "-style=fusion" carries its value inside, and "-reverse" has
    // none, so the word after it must stay.
    EXPECT_EQ(WithoutQtOptions({"tourview", "-platform", "xcb", "--data", "/d", "-style=fusion",
                                "-reverse", "--display", ":1", "--screen", "800x600"}),
              QStringList({"tourview", "--data", "/d", "--screen", "800x600"}));
    // The program's own options and their values stay, even where a value looks like one.
    EXPECT_EQ(WithoutQtOptions({"tourview", "--data", "-style", "--bogus"}),
              QStringList({"tourview", "--data", "-style", "--bogus"}));
}

}  // namespace
}  // namespace tourview
