/*
 * Tests how a web link reaches the user's browser: finding the program that a desktop has
 * registered for a scheme, turning its Exec line into arguments, and starting it. The fixture
 * points the environment at a temporary folder, where the tests write desktop entries, association
 * lists and small shell scripts. Some tests only ask BrowserCommand for the argument vector;
 * others call OpenWebLink, which really starts a script, and read back what the script recorded.
 * The environment and the working directory belong to the whole process, so they are put back
 * after use. The first two tests cover a separate text replacement in a fixed buffer.
 */
#include "Web.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace tourview {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(ReplaceTextTest, ReplacesFirstOccurrenceWithinCapacity) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        std::size_t capacity;
        const char* result;  // nullptr: refused, buffer unchanged
    };
    // A capacity of 5 holds four characters and the terminator, so "abcd" fits and "abcde" is
    // refused. An empty text, or a pattern that does not occur, is refused too rather than
    // returned unchanged.
    const Case cases[] = {
        {"open %1 now", "%1", "http://example.org", 64, "open http://example.org now"},
        {"open %1 now", "%1", "", 64, "open  now"},
        {"prefix-long-pattern-suffix", "-long-pattern-", "+", 64, "prefix+suffix"},
        {"%1 and %1", "%1", "xyz", 64, "xyz and %1"},
        {"%1", "%1", "abcd", 5, "abcd"},  // exactly fills the buffer with its terminator
        {"%1", "%1", "abcde", 5, nullptr},
        {"open %1 now", "%2", "x", 64, nullptr},
        {"", "%1", "x", 64, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " -> " + c.replacement);
        // The filler makes the whole buffer comparable, so a refused call that wrote past the
        // text's terminator would show as well.
        std::vector<char> buffer(c.capacity, '#');
        std::memcpy(buffer.data(), c.text, std::strlen(c.text) + 1);
        const std::vector<char> before = buffer;
        char* result = ReplaceText(buffer.data(), buffer.size(), c.pattern, c.replacement);
        if (c.result == nullptr) {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(buffer, before);
        } else {
            EXPECT_EQ(result, buffer.data());
            EXPECT_STREQ(buffer.data(), c.result);
        }
    }
}

TEST(ReplaceTextTest, RefusesTextWithoutTerminatorInCapacity) {
    // The pattern is there and the result would be shorter, so only the missing terminator can be
    // the reason for the refusal.
    char buffer[4] = {'a', '%', '1', 'b'};
    EXPECT_EQ(ReplaceText(buffer, sizeof buffer, "%1", ""), nullptr);
    EXPECT_EQ(std::string(buffer, 4), "a%1b");
}

// Points HOME, every XDG base directory variable and PATH into a temporary folder, and
// puts the caller's values back afterwards.
class WebLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Set("HOME", dir.File("home"));
        Set("XDG_CONFIG_HOME", dir.File("config"));
        Set("XDG_CONFIG_DIRS", dir.File("etc-xdg"));
        Set("XDG_DATA_HOME", dir.File("data"));
        Set("XDG_DATA_DIRS", dir.File("share"));
        // The system folders stay on PATH behind the test's bin, since the recorder script needs
        // mv.
        Set("PATH", dir.File("bin") + ":/usr/bin:/bin");
        Set("XDG_CURRENT_DESKTOP", std::nullopt);
    }

    void TearDown() override {
        // Backwards, because a variable set twice is saved twice, and its oldest value must be
        // written last to win.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

    void Set(const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. A variable that was unset is kept as nullopt, not as an empty string.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    // exec goes into the file as it stands, so callers must already have written the escapes that
    // the desktop entry format wants.
    void WriteEntry(const std::string& file, const std::string& exec, bool hidden = false) {
        dir.Write(file, "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + exec + "\n" +
                            (hidden ? "Hidden=true\n" : ""));
    }

    // Makes id the default handler of scheme in the user's mimeapps.list.
    void SetDefault(const std::string& scheme, const std::string& id) {
        // The file is rewritten whole each time from defaults_, so schemes set earlier keep their
        // handlers and setting a scheme again replaces its handler.
        defaults_[scheme] = id;
        std::string list = "[Default Applications]\n";
        for (const auto& [s, i] : defaults_)
            list += "x-scheme-handler/" + s + "=" + i + ";\n";
        dir.Write("config/mimeapps.list", list);
    }

    // Makes a new entry with this Exec line the default handler of scheme.
    void Handle(const std::string& scheme, const std::string& id, const std::string& exec) {
        WriteEntry("data/applications/" + id, exec);
        SetDefault(scheme, id);
    }

    // An executable file in the test's bin folder, which is on PATH.
    std::string Program(const std::string& name) {
        const std::string path = dir.File("bin/" + name);
        dir.Write("bin/" + name, "#!/bin/sh\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // A program that writes its arguments, one a line, to the file "args".
    std::string Recorder() {
        const std::string path = dir.File("bin/record");
        // The script writes to args.part and then renames it, so a reader that sees args sees all
        // of it. An argument with a line break would come back as two.
        dir.Write("bin/record", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                    dir.File("args.part") + "'\nmv '" + dir.File("args.part") +
                                    "' '" + dir.File("args") + "'\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // The recorder's arguments, once it has run.
    std::optional<Args> AwaitArgs(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        // The recorder may still be running when OpenWebLink returns, so its file is polled for
        // every 20 ms up to the deadline. A timeout yields nullopt, which a test can also expect,
        // to show that nothing ran.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!fs::exists(dir.File("args"))) {
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::istringstream lines(dir.Read("args"));
        Args args;
        for (std::string line; std::getline(lines, line);)
            args.push_back(line);
        // Removed so that the next call waits for a new run instead of reading this one's
        // arguments again.
        fs::remove(dir.File("args"));
        return args;
    }

    // No child of ours is left, running or waiting to be reaped.
    static bool NoChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

    test::TempDir dir;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::map<std::string, std::string> defaults_;
};

TEST_F(WebLinkTest, ExecLineBecomesArgumentVector) {
    // The address holds a field code of its own, which must arrive as written.
    const std::string address = "example.org/a%ub c";
    Program("browser");
    const std::string spaced = dir.File("web browser/bin/browser");
    dir.Write("web browser/bin/browser", "#!/bin/sh\n");
    fs::permissions(spaced, fs::perms::owner_all);
    struct Case {
        std::string exec;  // as it stands in the desktop entry file
        std::optional<Args> command;
    };
    // The address fills the first of the address codes and is added at the end if there is none;
    // %i, %c and %k disappear and %% becomes a percent sign. Backslashes are undone twice, first
    // as in any string of the file, then inside the quotes: a\\\\b becomes a\\b and then a\b. An
    // open quote, or a line from which nothing remains, gives no command.
    const Case cases[] = {
        {"browser %u", Args{"browser", address}},
        {"browser \"%u\"", Args{"browser", address}},
        {"browser --new-window %U --private",
         Args{"browser", "--new-window", address, "--private"}},
        {"browser --new-tab", Args{"browser", "--new-tab", address}},
        {"\"" + spaced + "\" %i %c %k %u", Args{spaced, address}},
        {R"(browser "say \\"hi\\"" "\\$HOME" "a\\\\b" %u)",
         Args{"browser", "say \"hi\"", "$HOME", "a\\b", address}},
        {"browser 100%% %f", Args{"browser", "100%", address}},
        {"browser --url=%u", Args{"browser", "--url=" + address}},
        {"browser %u %U %F", Args{"browser", address}},
        {"browser \"\" %u", Args{"browser", "", address}},
        {"browser \"unterminated %u", std::nullopt},
        {"%i", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        WriteEntry("data/applications/web.desktop", c.exec);
        dir.Write("config/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/web=web.desktop\n");
        EXPECT_EQ(BrowserCommand("web", address), c.command);
    }
}

TEST_F(WebLinkTest, HandlerIsTheFirstInstalledDefaultInXdgOrder) {
    const std::string list = "[Default Applications]\nx-scheme-handler/web=";
    // vendor-first.desktop is found as vendor/first.desktop, since a dash in an id can stand for a
    // subfolder. The entry before it is not installed and is skipped, and the added association
    // must wait until no default is left.
    dir.Write("config/mimeapps.list", "[Added Associations]\nx-scheme-handler/web=added.desktop\n" +
                                          list + "missing.desktop;vendor-first.desktop;\n");
    dir.Write("etc-xdg/mimeapps.list", list + "second.desktop\n");
    dir.Write("share/applications/mimeapps.list", list + "third.desktop\n");
    WriteEntry("share/applications/added.desktop", "added");
    WriteEntry("data/applications/vendor/first.desktop", "first");
    WriteEntry("share/applications/second.desktop", "second");
    WriteEntry("share/applications/third.desktop", "third");
    for (const char* name : {"added", "first", "second", "third"})
        Program(name);

    // Capital letters in the scheme make no difference, and an Exec line without a field code gets
    // the address added at the end.
    EXPECT_EQ(BrowserCommand("WEB", "a"), (Args{"first", "a"}));

    fs::remove(dir.File("data/applications/vendor/first.desktop"));
    EXPECT_EQ(BrowserCommand("web", "a"), (Args{"second", "a"}));

    // The data home's copy of an entry stands for it, and a hidden one is deleted.
    WriteEntry("data/applications/second.desktop", "second", true);
    EXPECT_EQ(BrowserCommand("web", "a"), (Args{"third", "a"}));
}

// Desktops register browsers in several ways; each is found, in the order of importance
// of the lists, and a removed association takes an entry out of the lists after it.
TEST_F(WebLinkTest, HandlerIsFoundHoweverTheDesktopRegisteredIt) {
    Program("browser");
    // Each entry passes its own name as an option, so the resulting command tells which entry was
    // chosen.
    for (const char* id : {"one", "two", "three", "gnome", "kde", "added", "cached"})
        WriteEntry("share/applications/" + std::string(id) + ".desktop",
                   "browser --" + std::string(id) + " %u");
    WriteEntry("data/applications/home.desktop", "browser --home %u");
    // Entries of browsers that have gone: their programs are not there.
    dir.Write("share/applications/tried.desktop",
              "[Desktop Entry]\nType=Application\nName=Web\nTryExec=no-such-browser\nExec=browser "
              "--tried %u\n");
    WriteEntry("share/applications/lost.desktop", "no-such-browser %u");

    const std::string def = "[Default Applications]\nx-scheme-handler/web=";
    const std::string added = "[Added Associations]\nx-scheme-handler/web=";
    const std::string removed = "[Removed Associations]\nx-scheme-handler/web=";
    const std::string cache = "[MIME Cache]\nx-scheme-handler/web=";
    using Files = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        const char* desktops;  // XDG_CURRENT_DESKTOP, nullptr for unset
        Files files;
        std::optional<std::string> handler;
    };
    // Three rounds show in the expected names: defaults from all the lists, then added
    // associations, then the caches. Within a folder the desktop's own lists precede the plain
    // one, with the desktop's name in lower case in the file name. A removal strikes ids from
    // lists after its own: where the user removes two ids, two.desktop is struck from the system
    // default, so three.desktop wins before the cache is asked.
    const Case cases[] = {
        {"the desktop's own list before the plain one",
         "Openbox:GNOME",
         {{"config/gnome-mimeapps.list", def + "gnome.desktop\n"},
          {"config/mimeapps.list", def + "one.desktop\n"}},
         "gnome"},
        {"the desktop's names in their order",
         "Openbox:GNOME",
         {{"config/gnome-mimeapps.list", def + "gnome.desktop\n"},
          {"config/openbox-mimeapps.list", def + "one.desktop\n"}},
         "one"},
        {"another desktop's list is not read",
         "GNOME",
         {{"config/kde-mimeapps.list", def + "kde.desktop\n"},
          {"share/applications/mimeapps.list", def + "two.desktop\n"}},
         "two"},
        {"a desktop-specific list of the system after the user's plain list",
         "GNOME",
         {{"etc-xdg/gnome-mimeapps.list", def + "gnome.desktop\n"},
          {"config/mimeapps.list", def + "one.desktop\n"}},
         "one"},
        {"a distribution's desktop-specific list",
         "GNOME",
         {{"share/applications/gnome-mimeapps.list", def + "gnome.desktop\n"}},
         "gnome"},
        {"an added association alone",
         nullptr,
         {{"config/mimeapps.list", added + "added.desktop;\n"}},
         "added"},
        {"the cache alone",
         nullptr,
         {{"share/applications/mimeinfo.cache", cache + "cached.desktop;\n"}},
         "cached"},
        {"a default anywhere before an added association",
         nullptr,
         {{"config/mimeapps.list", added + "added.desktop\n"},
          {"share/applications/mimeapps.list", def + "two.desktop\n"}},
         "two"},
        {"an added association before the cache",
         nullptr,
         {{"share/applications/mimeapps.list", added + "added.desktop\n"},
          {"share/applications/mimeinfo.cache", cache + "cached.desktop\n"}},
         "added"},
        {"the data home's cache before the system's",
         nullptr,
         {{"share/applications/mimeinfo.cache", cache + "cached.desktop\n"},
          {"data/applications/mimeinfo.cache", cache + "home.desktop\n"}},
         "home"},
        {"a cache names only its own folder's entries",
         nullptr,
         {{"data/applications/mimeinfo.cache", cache + "cached.desktop;two.desktop\n"}},
         std::nullopt},
        {"the user's removal takes a system default and a cached entry out",
         nullptr,
         {{"config/mimeapps.list", removed + "two.desktop;cached.desktop\n"},
          {"etc-xdg/mimeapps.list", def + "two.desktop;three.desktop\n"},
          {"share/applications/mimeinfo.cache", cache + "cached.desktop;one.desktop\n"}},
         "three"},
        {"removed from the cache's list, the next cached entry",
         nullptr,
         {{"config/mimeapps.list", removed + "cached.desktop\n"},
          {"share/applications/mimeinfo.cache", cache + "cached.desktop;one.desktop\n"}},
         "one"},
        {"a system list's removal does not reach the data home's entries",
         nullptr,
         {{"share/applications/mimeapps.list", removed + "home.desktop\n"},
          {"data/applications/mimeinfo.cache", cache + "home.desktop\n"}},
         "home"},
        {"a list's removal does not undo its own default",
         nullptr,
         {{"config/mimeapps.list", def + "one.desktop\n" + removed + "one.desktop\n"}},
         "one"},
        {"desktop-specific lists neither add nor remove",
         "GNOME",
         {{"config/gnome-mimeapps.list", added + "added.desktop\n" + removed + "cached.desktop\n"},
          {"share/applications/mimeinfo.cache", cache + "cached.desktop\n"}},
         "cached"},
        {"entries whose programs have gone are passed over",
         nullptr,
         {{"config/mimeapps.list", def + "tried.desktop;lost.desktop;one.desktop\n"}},
         "one"},
        {"nothing but removed and gone entries",
         nullptr,
         {{"config/mimeapps.list", removed + "cached.desktop\n"},
          {"share/applications/mimeapps.list", added + "lost.desktop\n"},
          {"share/applications/mimeinfo.cache", cache + "cached.desktop;tried.desktop\n"}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Set("XDG_CURRENT_DESKTOP",
            c.desktops ? std::optional<std::string>(c.desktops) : std::nullopt);
        for (const auto& [file, text] : c.files)
            dir.Write(file, text);
        const auto command = BrowserCommand("web", "a");
        if (c.handler)
            EXPECT_EQ(command, (Args{"browser", "--" + *c.handler, "a"}));
        else
            EXPECT_EQ(command, std::nullopt);
        // Only the lists go; the entries and programs are shared by all cases. A list left behind
        // would take part in the next case's search.
        for (const auto& [file, text] : c.files)
            fs::remove(dir.File(file));
    }
}

TEST_F(WebLinkTest, UnsetOrRelativeXdgVariablesMeanTheDefaultsUnderHome) {
    // The base directory rules make a relative path count as unset, so the lookup must fall back
    // to .config in the home folder.
    Set("XDG_CONFIG_HOME", "relative/config");
    Set("XDG_CONFIG_DIRS", std::nullopt);
    Set("XDG_DATA_HOME", std::nullopt);
    // With this and XDG_CONFIG_DIRS unset, the machine's own system folders are searched as well,
    // hence a scheme that a real desktop is unlikely to have registered.
    Set("XDG_DATA_DIRS", std::nullopt);
    dir.Write("relative/config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/tourview-test=wrong.desktop\n");
    dir.Write("home/.config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/tourview-test=home.desktop\n");
    WriteEntry("home/.local/share/applications/home.desktop", "home-browser %u");
    // The wrong handler is fully installed too, so that choosing it would give a wrong command and
    // not just be passed over.
    WriteEntry("home/.local/share/applications/wrong.desktop", "wrong-browser %u");
    Program("home-browser");
    Program("wrong-browser");
    // Where a relative path would resolve, it names another handler.
    const fs::path cwd = fs::current_path();
    // A relative path resolves against the working directory, so this makes the wrong list
    // reachable. The old directory is restored before the result is checked.
    fs::current_path(dir.Path());
    const auto command = BrowserCommand("tourview-test", "a");
    fs::current_path(cwd);

    EXPECT_EQ(command, (Args{"home-browser", "a"}));
}

TEST_F(WebLinkTest, StartsTheHandlerWithTheAddress) {
    const std::string recorder = Recorder();
    struct Case {
        std::string scheme;
        const char* exec;  // after the recorder's name
        std::string text;
        Args args;
    };
    const Case cases[] = {
        {"https",
         "--new-window \"%u\"",
         "https://example.org/tour?a=1&b=2",
         {"--new-window", "example.org/tour?a=1&b=2"}},
        {"https", "--new-tab", "https://example.org/", {"--new-tab", "example.org/"}},
        {"http", "%U", "www.example.org/britain", {"www.example.org/britain"}},
        {std::string(kMaxSchemeLength, 's'),
         "%u",
         std::string(kMaxSchemeLength, 's') + "://x",
         {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every other handler records a mark that the expected arguments lack.
        Handle("http", "decoy-http.desktop", recorder + " decoy %u");
        Handle("https", "decoy-https.desktop", recorder + " decoy %u");
        // This has to follow the decoys, since it replaces the decoy set for the same scheme.
        Handle(c.scheme, "case.desktop", recorder + " " + c.exec);

        EXPECT_TRUE(OpenWebLink(c.text, kShowNormal));
        EXPECT_EQ(AwaitArgs(), c.args);
        // A child left here would pile up as a zombie in a program that opens many links.
        EXPECT_TRUE(NoChildLeft());
    }
}

TEST_F(WebLinkTest, ShellMetacharactersInTheAddressArriveAsOneLiteralArgument) {
    Handle("https", "browser.desktop", Recorder() + " %u");
    // If a shell ever saw this text, one of the touch commands would create its file; the quotes,
    // the backslash and the spaces would also change or split the argument.
    const std::string address = "example.org/a b$(touch " + dir.File("ran") + ");touch " +
                                dir.File("ran2") + " `touch " + dir.File("ran3") +
                                "`|&<>*'\"\\;rm -rf";

    ASSERT_TRUE(OpenWebLink("https://" + address, kShowNormal));
    EXPECT_EQ(AwaitArgs(), Args{address});
    for (const char* name : {"ran", "ran2", "ran3"})
        EXPECT_FALSE(fs::exists(dir.File(name))) << name;
}

TEST_F(WebLinkTest, NothingStartsWithoutAUsableHandler) {
    const std::string recorder = Recorder();
    const std::string longScheme(kMaxSchemeLength + 1, 's');
    Handle("http", "browser.desktop", recorder + " %u");
    // Both have a working handler, so a refusal can only come from the scheme itself: one holds an
    // underscore, which URL schemes do not allow, and the other is one letter too long.
    for (const auto& scheme : {std::string("web_link"), longScheme})
        Handle(scheme, "refused.desktop", recorder + " %u");
    // The three fail at different points: gone has no entry file, hidden has one marked as
    // deleted, and open has an Exec line whose quote is never closed.
    for (const char* scheme : {"gone", "hidden", "open"})
        SetDefault(scheme, std::string(scheme) + ".desktop");
    WriteEntry("data/applications/hidden.desktop", recorder + " %u", true);
    WriteEntry("data/applications/open.desktop", recorder + " \"%u");

    const std::string refused[] = {
        "gopher://example.org", "gone://x",          "hidden://x", "open://x",
        "web_link://x",         longScheme + "://x", "://x"};
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(OpenWebLink(text, kShowNormal));
    }
    // One wait is enough for all the texts, since a program started by any of them would have left
    // the args file.
    EXPECT_EQ(AwaitArgs(std::chrono::milliseconds(500)), std::nullopt);
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(WebLinkTest, AProgramThatCannotBeExecutedIsAFailure) {
    // This file exists and may be executed, but its interpreter is missing, so the failure appears
    // only when the system tries to run it.
    dir.Write("bin/no-interpreter", "#!/nonexistent/interpreter\n");
    fs::permissions(dir.File("bin/no-interpreter"), fs::perms::owner_all);
    dir.Write("bin/not-executable", "#!/bin/sh\n");
    fs::permissions(dir.File("bin/not-executable"), fs::perms::owner_read);
    // The last one is a folder, whose execute permission means only that it can be entered, so a
    // permission test alone would accept it.
    const std::string programs[] = {dir.File("missing/browser"), "tourview-no-such-browser",
                                    dir.File("bin/no-interpreter"), dir.File("bin/not-executable"),
                                    dir.File("bin")};
    for (const auto& program : programs) {
        SCOPED_TRACE(program);
        Handle("https", "browser.desktop", program + " %u");
        EXPECT_FALSE(OpenWebLink("https://example.org", kShowNormal));
        EXPECT_TRUE(NoChildLeft());
    }
}

}  // namespace
}  // namespace tourview
