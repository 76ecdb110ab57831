// Setup's installation and removal steps on a temporary home.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "InstanceLock.h"
#include "SetupFixture.h"

namespace tourview::setup {
namespace {

using test::Exists;
using test::ReadFile;
using test::SetupHome;
using test::Text;
using ::testing::ElementsAre;
using tourview::test::MessageBoxRecorder;
using tourview::test::TempDir;

// The version appears twice because Setup registers under a subkey named after the version tail of
// the product key: "...Demo 2.0" gives the tail "2.0". A full removal has to clear both levels,
// which the removal tests check.
const std::string kMakerVersionKey =
    "SOFTWARE\\Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0\\2.0";
// The link between installing and removing: Setup records the program under the key's default
// value and its folder under "Path", and removal reads "Path" back to learn which folder to clear.
// Tests that change this value therefore steer the removal.
const std::string kAppKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tourview";
// The last component is the display name, so removal finds this key only through the display name
// it is given. An empty name would leave the parent Uninstall key, which
// OddArgumentsTouchNothingOutsideTheirPlace covers.
const std::string kRemoval =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick Rondavue Demo (Vizuzoz) "
    "2.0";

// The same four values, in the same order, that the uninstall menu entry passes on its Exec line:
// display name, program file, maker key path, mutex name.
const RemovalArguments kEntryArguments{kDisplayName, kProgramFileName, kMakerKeyPath, kMutexName};

// The value of one key of a desktop entry.
std::string EntryValue(const std::string& file, const std::string& key) {
    // Returns the first line that starts with the key and "=", so asking for "Name" does not match
    // "Name[de]=". The value comes back raw, with its escapes, which is why Exec values go through
    // ExecArguments afterwards. "<missing>" tells an absent key from an empty value.
    std::istringstream in(ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return "<missing>";
}

// An Exec value as a launcher reads it: string escapes first, then quoting and "%%".
std::vector<std::string> ExecArguments(const std::string& value) {
    // The first pass undoes the escapes that hold for string values of the file format. It must
    // finish before quotes are looked at: a backslash inside a quoted argument is stored as four,
    // becomes two here and one in the second pass.
    std::string s;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as an ordinary character.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            // A letter without a special meaning stands for itself, which is also how a doubled
            // backslash becomes a single one.
            s += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            s += value[i];
        }
    }
    std::vector<std::string> args;
    std::string current;
    // "any" records that an argument has begun, so several spaces in a row yield no empty
    // arguments while a pair of quotes with nothing between them still yields one.
    bool quoted = false, any = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // This has to be tested before the quote below; otherwise an escaped quote would end the
        // quoted part and split a path at its next space.
        if (quoted && c == '\\' && i + 1 < s.size()) {
            current += s[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
            // A single "%" would introduce a field code, so a literal one is written doubled:
            // "100%%" reads as "100%". This holds inside quotes as well as outside.
            current += '%';
            ++i;
        } else if (c == ' ' && !quoted) {
            if (any) args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last argument has no space after it to push it, so it is added here.
    if (any) args.push_back(current);
    return args;
}

int Validate(const std::string& file) {
    // Single quotes keep the shell from splitting names with spaces or parentheses, which the
    // entries of this product have. The validator's messages go to standard error, where they show
    // beside the test's own output; a status of 0 means that the entry was accepted.
    const std::string command = std::string(DESKTOP_FILE_VALIDATE) + " '" + file + "' 1>&2";
    return std::system(command.c_str());
}

// Runs in two halves on one registry. While it is still empty, the built-in folders for root and
// for a user show; then values are written to both hives to prove which of them each kind of run
// takes notice of.
TEST(SetupPlacesTest, FoldersAndNamesForRootAndForAUser) {
    TempDir dir;
    Registry registry(dir.File("machine.ini"), dir.File("user.ini"));
    struct Case {
        bool root;
        const char* defaultFolder;
        const char* windows;
        const char* programs;
    };
    const Case cases[] = {
        {true, "/opt/Tarnwick/Rondavue Demo (Vizuzoz) 2.0", "/usr/local/lib/tarnwick",
         "/usr/share/applications"},
        {false, "/h/.local/opt/Tarnwick/Rondavue Demo (Vizuzoz) 2.0", "/d/tarnwick",
         "/d/applications"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root ? "root" : "user");
        // "/h" is the home and "/d" the data home. They are never touched on disk, since the calls
        // below only compute names.
        SetupPlaces places{c.root, &registry, "/h", "/d", "Ann Example", "."};
        std::string value;
        EXPECT_EQ(DefaultInstallFolder(places), c.defaultFolder);
        ASSERT_TRUE(ReadSystemValue(places, SystemValue::WindowsFolder, value));
        EXPECT_EQ(value, c.windows);
        ASSERT_TRUE(ReadSystemValue(places, SystemValue::ProgramsFolder, value));
        EXPECT_EQ(value, c.programs);
        ASSERT_TRUE(ReadSystemValue(places, SystemValue::RegisteredOwner, value));
        EXPECT_EQ(value, "Ann Example");
        // The organisation has no built-in fallback, unlike the owner, which comes from the places
        // when the registry has none. The call then reports false.
        EXPECT_FALSE(ReadSystemValue(places, SystemValue::RegisteredOrganisation, value));
    }

    // The hive of each run names its own folders; the organisation is the machine's only;
    // relative folders and the root's machine-wide programs folder for a user are ignored.
    registry.CreateKey(Hive::LocalMachine, kWindowsNtKey);
    registry.WriteValue(Hive::LocalMachine, kWindowsNtKey, "RegisteredOrganization",
                        std::string("Machine Co"));
    registry.CreateKey(Hive::CurrentUser, kWindowsNtKey);
    registry.WriteValue(Hive::CurrentUser, kWindowsNtKey, "RegisteredOrganization",
                        std::string("User Co"));
    // "rel" is not absolute, so the user's Windows folder stays at "/d/tarnwick" below instead of
    // landing under whatever the current folder is.
    registry.WriteValue(Hive::CurrentUser, kWindowsNtKey, "SystemRoot", std::string("rel"));
    registry.CreateKey(Hive::CurrentUser, kWindowsKey);
    // The slash at the end checks the joining: the result is "/pf/Tarnwick/..." without a doubled
    // slash. As the value sits in the user's hive, root's default remains under "/opt".
    registry.WriteValue(Hive::CurrentUser, kWindowsKey, "ProgramFilesDir", std::string("/pf/"));
    registry.CreateKey(Hive::LocalMachine, kMachineShellFolders);
    registry.WriteValue(Hive::LocalMachine, kMachineShellFolders, "Common Programs",
                        std::string("/all/apps"));
    // Both runs share one registry and differ only in the root flag, so a difference between their
    // answers comes from the choice of hive. The empty owner name leaves RegisteredOwner without a
    // source, hence the false at the end.
    SetupPlaces user{false, &registry, "/h", "/d", "", "."};
    SetupPlaces root{true, &registry, "/h", "/d", "", "."};
    std::string value;
    EXPECT_EQ(DefaultInstallFolder(user), "/pf/Tarnwick/Rondavue Demo (Vizuzoz) 2.0");
    EXPECT_EQ(DefaultInstallFolder(root), "/opt/Tarnwick/Rondavue Demo (Vizuzoz) 2.0");
    ASSERT_TRUE(ReadSystemValue(user, SystemValue::WindowsFolder, value));
    EXPECT_EQ(value, "/d/tarnwick");
    ASSERT_TRUE(ReadSystemValue(user, SystemValue::ProgramsFolder, value));
    EXPECT_EQ(value, "/d/applications");
    ASSERT_TRUE(ReadSystemValue(root, SystemValue::ProgramsFolder, value));
    EXPECT_EQ(value, "/all/apps");
    // The user's hive holds "User Co" for the same name, yet the machine's value is the one
    // returned.
    ASSERT_TRUE(ReadSystemValue(user, SystemValue::RegisteredOrganisation, value));
    EXPECT_EQ(value, "Machine Co");
    EXPECT_FALSE(ReadSystemValue(user, SystemValue::RegisteredOwner, value));
}

TEST(SetupTextsTest, TrailingSpacesDestinationsAndVersionTails) {
    // The first character is kept even when it is a space, so three spaces shrink to one and not
    // to an empty string. Leading spaces are left alone.
    const std::pair<const char*, const char*> trims[] = {
        {"Ann Example  ", "Ann Example"}, {" ", " "}, {"   ", " "}, {" Ann", " Ann"}, {"", ""}};
    for (const auto& [in, out] : trims)
        EXPECT_EQ(TrimTrailingSpaces(in), out) << in;

    // The path is tidied as text, so the folders need not exist: "/a/./b/../c" drops "." and lets
    // ".." cancel "b", giving "/a/c". At the root ".." has nothing to cancel. An empty input stays
    // empty and does not turn into the current folder.
    const std::pair<const char*, const char*> folders[] = {
        {"~/apps/x", "/h/apps/x"},
        {"~", "/h"},
        {"/a//b/", "/a/b"},
        {"/a/./b/../c", "/a/c"},
        {"/..", "/"},
        {"", ""},
        {"/", "/"},
    };
    for (const auto& [in, out] : folders)
        EXPECT_EQ(DestinationFolder(in, "/h"), out) << in;
    // A relative destination counts from the current folder, so the expected value has to be built
    // from the folder the test happens to run in.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(DestinationFolder("sub/dir", "/h"), std::string(cwd) + "/sub/dir");

    // The tail is the run of digits and dots at the end of the key: "v10.2.3" loses its "v", and a
    // key that ends in a letter has no version at all.
    const std::pair<const char*, const char*> tails[] = {
        {"SOFTWARE\\Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0", "2.0"},
        {"SOFTWARE\\X\\v10.2.3", "10.2.3"},
        {"SOFTWARE\\X\\Demo", ""},
    };
    for (const auto& [in, out] : tails)
        EXPECT_EQ(VersionTail(in), out) << in;
    // The text starts with a space because it is appended directly to the uninstaller's path to
    // form UninstallString. Only the two arguments that contain spaces are quoted.
    EXPECT_EQ(UninstallArguments(),
              " \"Tarnwick Rondavue Demo (Vizuzoz) 2.0\" tourview \"Tarnwick Software "
              "Ltd\\Tarnwick Rondavue Demo 2.0\" TarnwickPanoDemoRunning");
}

// MakePath builds missing parents, treats a folder that is already there as success, and on
// failure shows one box and returns false.
TEST(MakePathTest, MakesParentsAcceptsExistingAndReportsTheFolderThatFails) {
    SetupHome h;
    MessageBoxRecorder boxes;
    const std::string deep = h.dir.File("a/b/c");
    EXPECT_TRUE(MakePath(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(MakePath(deep));
    EXPECT_TRUE(boxes.boxes.empty());

    // A regular file in the middle of the path blocks it. The box names "file", the element that
    // stopped the work, and not the longer path that was asked for.
    h.dir.Write("file", "x");
    EXPECT_FALSE(MakePath(h.dir.File("file/sub/more")));
    // An empty path and one with a line break are both refused with a box, and the empty one
    // leaves the name in the message blank.
    EXPECT_FALSE(MakePath(""));
    EXPECT_FALSE(MakePath(h.dir.File("new\nline")));
    EXPECT_THAT(boxes.Lines(),
                ElementsAre("Tarnwick Setup Error: Error: could not create directory " +
                                h.dir.File("file") + "\n",
                            "Tarnwick Setup Error: Error: could not create directory \n",
                            "Tarnwick Setup Error: Error: could not create directory " +
                                h.dir.File("new\nline") + "\n"));
}

TEST(InstallTest, MovesTheFilesRegistersAndLeavesTheUninstaller) {
    SetupHome h;
    MessageBoxRecorder boxes;
    // The fixture works out its install folder by itself; this ties it to Setup's default, so the
    // paths checked below are the ones a user would get.
    EXPECT_EQ(DefaultInstallFolder(h.places), h.installFolder);
    ASSERT_TRUE(MakePath(h.installFolder));
    // Install returns the path of the installed program, or an empty string when the installation
    // failed. The other tests use that result as their success check.
    const std::string program = h.Install();
    ASSERT_EQ(program, h.installFolder + "/tourview");
    EXPECT_TRUE(boxes.boxes.empty());

    // Moved with their permission bits.
    EXPECT_EQ(ReadFile(program), "new program");
    EXPECT_EQ(ReadFile(h.installFolder + "/000/J0.dat"), "tune");
    struct stat st;
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_FALSE(Exists(h.package + "/Twk360/tourview"));
    // Once its last file has moved out, the package's folder is removed too, which shows that this
    // is a move and not a copy.
    EXPECT_FALSE(Exists(h.package + "/Twk360"));

    const Registry& r = *h.registry;
    const Hive hive = h.InstallHive();
    EXPECT_EQ(Text(r, hive, kAppKey, ""), program);
    EXPECT_EQ(Text(r, hive, kAppKey, "Path"), h.installFolder);
    EXPECT_EQ(Text(r, hive, kMakerVersionKey, "Name"), "Ann Example");
    EXPECT_EQ(Text(r, hive, kMakerVersionKey, "Company"), "Example Ltd");
    // The command is the uninstaller's path followed directly by UninstallArguments, whose leading
    // space separates the two.
    EXPECT_EQ(Text(r, hive, kRemoval, "UninstallString"), h.uninstaller + UninstallArguments());
    EXPECT_EQ(Text(r, hive, kRemoval, "DisplayName"), "Tarnwick Rondavue Demo (Vizuzoz) 2.0");
    EXPECT_EQ(ReadFile(h.uninstaller), "#!/bin/sh\n");
    ASSERT_EQ(::stat(h.uninstaller.c_str(), &st), 0);
    // All three execute bits are required, for owner, group and others, since the uninstaller has
    // to start for whoever opens the menu entry.
    EXPECT_EQ(st.st_mode & 0111, 0111u);

    // Two valid menu entries: the program, and its removal with the four arguments.
    EXPECT_EQ(Validate(h.shortcut), 0);
    EXPECT_EQ(Validate(h.uninstallEntry), 0);
    EXPECT_EQ(EntryValue(h.shortcut, "Name"), "Tarnwick Rondavue Demo (Vizuzoz) 2.0");
    EXPECT_EQ(EntryValue(h.shortcut, "Comment"), "Tarnwick Shortcut");
    EXPECT_EQ(EntryValue(h.shortcut, "Icon"), h.installFolder + "/tourview.svg");
    // The install path holds spaces and parentheses, so getting exactly one argument back proves
    // that the quoting kept it whole.
    EXPECT_THAT(ExecArguments(EntryValue(h.shortcut, "Exec")), ElementsAre(program));
    EXPECT_EQ(EntryValue(h.uninstallEntry, "Name"),
              "Uninstall Tarnwick Rondavue Demo (Vizuzoz) 2.0");
    EXPECT_THAT(ExecArguments(EntryValue(h.uninstallEntry, "Exec")),
                ElementsAre(h.uninstaller, "Tarnwick Rondavue Demo (Vizuzoz) 2.0", "tourview",
                            "Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0",
                            "TarnwickPanoDemoRunning"));

    // The package is used up: a second run only says so.
    EXPECT_EQ(h.Install(), "");
    EXPECT_THAT(boxes.Lines(),
                ElementsAre("Tarnwick Setup Error: Error: failed to copy application files to "
                            "destination " +
                            h.installFolder +
                            " - check that this directory is not write-protected, then start "
                            "setup again.\n"));
}

TEST(InstallTest, ExecLinesKeepAwkwardPathsWhole) {
    // Carries the characters that are special inside a quoted Exec argument or to a shell: double
    // quote, dollar, backtick, percent and backslash, with spaces between. Written through
    // DesktopExecArgument and WriteDesktopEntry and read back by ExecArguments, the path must come
    // out unchanged.
    const std::string path = "/tmp/a \"b\" $HOME `x` 100% back\\slash/tourview";
    const std::string exec = DesktopExecArgument(path) + " " + DesktopExecArgument("two words");
    TempDir dir;
    ASSERT_TRUE(WriteDesktopEntry(dir.File("e.desktop"), "N", exec, "/i.svg"));
    EXPECT_THAT(ExecArguments(EntryValue(dir.File("e.desktop"), "Exec")),
                ElementsAre(path, "two words"));
    EXPECT_EQ(Validate(dir.File("e.desktop")), 0);
    // Quoting can't rescue these two: a control character, and a byte that is not valid UTF-8. The
    // entry is refused instead of being written in a form that launchers would reject.
    EXPECT_FALSE(WriteDesktopEntry(dir.File("bad.desktop"), "N", "\"/a\x01\"", "/i.svg"));
    EXPECT_FALSE(WriteDesktopEntry(dir.File("bad.desktop"), "N", "\"/a\xff\"", "/i.svg"));
}

TEST(InstallTest, OverwritesAnExistingFolderAndStopsAtAFileItCannotMove) {
    SetupHome h;
    MessageBoxRecorder boxes;
    // Two kinds of existing file: "tourview" is also in the package and is replaced, while
    // "UserMusic.mid" is not and must survive. Neither brings up a box.
    h.dir.Write("home/.local/opt/Tarnwick/Rondavue Demo (Vizuzoz) 2.0/tourview", "old");
    h.dir.Write("home/.local/opt/Tarnwick/Rondavue Demo (Vizuzoz) 2.0/UserMusic.mid", "mine");
    h.dir.Write("package/Twk360/.hidden", "stays");
    ASSERT_FALSE(h.Install().empty());
    EXPECT_EQ(ReadFile(h.installFolder + "/tourview"), "new program");
    EXPECT_EQ(ReadFile(h.installFolder + "/UserMusic.mid"), "mine");
    EXPECT_TRUE(boxes.boxes.empty());
    // Names beginning with "." are not moved, so their folder stays too.
    EXPECT_FALSE(Exists(h.installFolder + "/.hidden"));
    EXPECT_EQ(ReadFile(h.package + "/Twk360/.hidden"), "stays");

    // A folder where a file must go: that file's box, the move's box, nothing registered.
    SetupHome g;
    // A folder can't be replaced by a file, so the move of BTab.dat fails. The recorder made for
    // the first home also collects this one's boxes, which works because that list was still
    // empty.
    std::filesystem::create_directories(g.installFolder + "/BTab.dat");
    EXPECT_EQ(g.Install(), "");
    EXPECT_THAT(boxes.Lines(),
                ElementsAre("Tarnwick Setup Error: Error: could not move file " + g.package +
                                "/Twk360/BTab.dat to " + g.installFolder + "/BTab.dat\n",
                            ::testing::StartsWith("Tarnwick Setup Error: Error: failed to copy "
                                                  "application files to destination")));
    // Registration comes after the move, so a failed move must leave no key and no menu entry that
    // point to a program which is not there.
    EXPECT_EQ(Text(*g.registry, g.InstallHive(), kAppKey, "Path"), "<missing>");
    EXPECT_FALSE(Exists(g.shortcut));
}

TEST(UninstallTest, RemovesFilesEntriesAndKeysAndReports) {
    SetupHome h;
    ASSERT_FALSE(h.Install().empty());
    MessageBoxRecorder boxes;
    // Answers the confirmation. The report that follows is the second box, and its three parts
    // stand for files, keys and menu entries.
    boxes.answers = {MsgResult::Yes};
    EXPECT_EQ(RunUninstall(h.places, kEntryArguments), UninstallOutcome::Finished);
    EXPECT_THAT(
        boxes.Lines(),
        ElementsAre("Confirm, Please:: Are you sure you want to remove Tarnwick Rondavue Demo "
                    "(Vizuzoz) 2.0 and all its components?\n",
                    "Tarnwick Rondavue Demo (Vizuzoz) 2.0 Uninstall Finished: Application files "
                    "deleted OK, Registry keys deleted OK, Start menu icon deleted OK."));
    EXPECT_FALSE(Exists(h.installFolder));
    // Only the install folder itself goes. The maker's folder above it stays, just as the maker's
    // key stays in the registry below, because both may hold other products.
    EXPECT_TRUE(Exists(h.home + "/.local/opt/Tarnwick"));
    EXPECT_FALSE(Exists(h.shortcut));
    EXPECT_FALSE(Exists(h.uninstallEntry));
    // The uninstaller lives outside the install folder and outlasts the removal.
    EXPECT_TRUE(Exists(h.uninstaller));
    const Registry& r = *h.registry;
    const Hive hive = h.InstallHive();
    // The version subkey and the product key above it are checked separately, so a removal that
    // cleared only the subkey would be noticed.
    for (const std::string& key : {kAppKey, kMakerVersionKey,
                                   std::string("SOFTWARE\\Tarnwick Software Ltd\\Tarnwick "
                                               "Rondavue Demo 2.0"),
                                   kRemoval}) {
        EXPECT_FALSE(r.KeyExists(hive, key)) << key;
    }
    EXPECT_TRUE(r.KeyExists(hive, "SOFTWARE\\Tarnwick Software Ltd"));
}

TEST(UninstallTest, RefusedWhileTheProgramRunsAndWhenNotConfirmed) {
    SetupHome h;
    ASSERT_FALSE(h.Install().empty());
    MessageBoxRecorder boxes;
    {
        // The inner block ends the lock's life. Without it the second run would also be refused as
        // running and would never reach the question.
        InstanceLock running;
        ASSERT_EQ(running.Acquire(kMutexName), InstanceLock::Result::Acquired);
        // Consent is on offer, so the refusal can only come from the lock. The box list further
        // down shows no question for this run: the running check comes first.
        boxes.answers = {MsgResult::Yes, MsgResult::Yes};
        EXPECT_EQ(RunUninstall(h.places, kEntryArguments), UninstallOutcome::Running);
    }
    // Replaces the unused answers of the first run; a leftover Yes would otherwise confirm this
    // one.
    boxes.answers = {MsgResult::No};
    EXPECT_EQ(RunUninstall(h.places, kEntryArguments), UninstallOutcome::Declined);
    EXPECT_THAT(boxes.Lines(),
                ElementsAre("Tarnwick Uninstall Error:: Error: Tarnwick Rondavue Demo (Vizuzoz) "
                            "2.0 is running, so can't be uninstalled.\n",
                            ::testing::StartsWith("Confirm, Please:: ")));
    EXPECT_TRUE(Exists(h.installFolder + "/tourview"));
    EXPECT_TRUE(Exists(h.shortcut));
    EXPECT_TRUE(h.registry->KeyExists(h.InstallHive(), kRemoval));
}

// Takes away one part by hand before each removal, to show that the others are still removed and
// that the report blames the right part.
TEST(UninstallTest, ReportsWhatWasAlreadyGone) {
    struct Case {
        const char* name;
        bool deleteFolder;
        bool deleteAppKey;
        bool deleteShortcut;
        const char* report;
    };
    const Case cases[] = {
        {"folder deleted by hand", true, false, false,
         "Application files not all deleted, Registry keys deleted OK, Start menu icon deleted "
         "OK."},
        {"application-path key gone", false, true, false,
         "Application files not all deleted, Registry keys not all deleted, Start menu icon "
         "deleted OK."},
        {"menu entry gone", false, false, true,
         "Application files deleted OK, Registry keys deleted OK, Start menu icon not all "
         "deleted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupHome h;
        ASSERT_FALSE(h.Install().empty());
        if (c.deleteFolder) std::filesystem::remove_all(h.installFolder);
        if (c.deleteAppKey) h.registry->DeleteKey(h.InstallHive(), kAppKey);
        if (c.deleteShortcut) std::filesystem::remove(h.shortcut);
        EXPECT_EQ(RemoveInstallation(h.places, kEntryArguments).Text(), c.report);
        // The removal key goes even after a partial result, so the product is no longer listed as
        // installed.
        EXPECT_FALSE(h.registry->KeyExists(h.InstallHive(), kRemoval));
    }
}

TEST(UninstallTest, NeverDeletesWhatItMustNot) {
    SetupHome h;
    ASSERT_FALSE(h.Install().empty());
    // Several of these places hold a file called "tourview", so finding a file of that name is not
    // enough to make a folder Setup's own. "bare" covers the opposite case, a folder without one.
    const std::string outside = h.dir.File("outside");
    h.dir.Write("outside/tourview", "someone else's");
    h.dir.Write("bare/notes.txt", "keep");
    h.dir.Write("home/tourview", "in the home");
    h.dir.Write("home/.local/share/tourview", "in the data home");
    std::filesystem::create_directories(h.dir.File("links"));
    std::filesystem::create_directory_symlink(outside, h.dir.File("links/install"));
    // "recorded" is put into the registry as if it were the install folder, and "stays" is a path
    // that must still exist after the removal.
    struct Case {
        const char* name;
        std::string recorded;
        std::string stays;
    };
    const Case cases[] = {
        {"the root folder", "/", "/"},
        {"the home folder", h.home, h.home + "/tourview"},
        {"the home folder written with a slash", h.home + "/", h.home + "/tourview"},
        {"the data home", h.dataHome, h.dataHome + "/tourview"},
        {"a folder without the program", h.dir.File("bare"), h.dir.File("bare/notes.txt")},
        {"a link to a folder outside", h.dir.File("links/install"), outside + "/tourview"},
        {"a path through ..", h.dir.File("bare/../outside"), outside + "/tourview"},
        {"a relative path", "outside", outside + "/tourview"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A removal deletes this key, so it is created anew for each case before the false folder
        // is written to it.
        h.registry->CreateKey(h.InstallHive(), kAppKey);
        h.registry->WriteValue(h.InstallHive(), kAppKey, "Path", c.recorded);
        EXPECT_FALSE(RemoveInstallation(h.places, kEntryArguments).filesOK);
        EXPECT_TRUE(Exists(c.stays));
    }
    // Refusing a linked folder means leaving both ends alone, the link as well as what it leads
    // to.
    EXPECT_TRUE(Exists(h.dir.File("links/install")));

    // A link put into the install folder is not Setup's: it stays, and so does its target.
    std::filesystem::create_directory_symlink(outside, h.installFolder + "/000/elsewhere");
    // Points the key back at the real folder. The installed program goes this time, so the refused
    // removals above must have left the record of the installation in place. The link keeps "000"
    // from being emptied, and so the files are reported as not all deleted.
    h.registry->CreateKey(h.InstallHive(), kAppKey);
    h.registry->WriteValue(h.InstallHive(), kAppKey, "Path", h.installFolder);
    EXPECT_FALSE(RemoveInstallation(h.places, kEntryArguments).filesOK);
    EXPECT_FALSE(Exists(h.installFolder + "/tourview"));
    EXPECT_TRUE(Exists(h.installFolder + "/000/elsewhere"));
    EXPECT_EQ(ReadFile(outside + "/tourview"), "someone else's");
}

TEST(UninstallTest, OddArgumentsTouchNothingOutsideTheirPlace) {
    SetupHome h;
    ASSERT_FALSE(h.Install().empty());
    // Names that would reach other keys, other files or the whole Uninstall key.
    const RemovalArguments args{"", "../tourview", "", "../TarnwickPanoDemoRunning"};
    const RemovalReport report = RemoveInstallation(h.places, args);
    EXPECT_EQ(report.Text(),
              "Application files not all deleted, Registry keys not all deleted, Start menu icon "
              "not all deleted.");
    EXPECT_TRUE(Exists(h.installFolder + "/tourview"));
    EXPECT_TRUE(Exists(h.shortcut));
    EXPECT_TRUE(h.registry->KeyExists(h.InstallHive(), kRemoval));
    EXPECT_TRUE(h.registry->KeyExists(h.InstallHive(), "SOFTWARE"));
    EXPECT_TRUE(h.registry->KeyExists(h.InstallHive(), kMakerVersionKey));
}

// The package's three files are all where they were, with their contents.
void ExpectPackageWhole(const SetupHome& h) {
    // Compares contents, so a file that was emptied or half written counts as lost too. The checks
    // don't stop at the first failure, and the caller's trace names the case.
    EXPECT_EQ(ReadFile(h.package + "/Twk360/tourview"), "new program");
    EXPECT_EQ(ReadFile(h.package + "/Twk360/BTab.dat"), "places");
    EXPECT_EQ(ReadFile(h.package + "/Twk360/000/J0.dat"), "tune");
}

// A destination as typed on the destination page, from acceptance through installation to
// removal. "~" is the home; "@" the unpacked package, which is also the current folder.
// In the home, apps-link leads to real-apps and pkg-link to the package.
TEST(DestinationTest, RefusedOrInstalledAndRemovedWithoutLosingAUsersFile) {
    // A case is either a refusal, with "recorded" and "report" null, or an acceptance, with
    // "refusal" null. The loop relies on this, because it uses "recorded" and "report" without
    // checking them once a destination is accepted.
    struct Case {
        const char* name;
        std::vector<const char*> before;  // the user's files, below the home
        const char* typed;
        const char* refusal;   // part of the box's text, or null when accepted
        const char* recorded;  // below the home, when accepted
        const char* report;    // of the removal
    };
    const char* allDeleted =
        "Application files deleted OK, Registry keys deleted OK, Start menu icon deleted OK.";
    const char* filesKept =
        "Application files not all deleted, Registry keys deleted OK, Start menu icon deleted "
        "OK.";
    const char* package = " - it is the folder Setup installs from, lies inside it or holds it.";
    const char* kept = " - it is your home folder, a system folder or a folder that holds one";
    const char* badName = " - a directory name must not contain \\ or %.";
    // The reports follow from who owns the folder. "~/Work" held files before, so it stays and the
    // files count as not all deleted; a new folder goes entirely. Through a link the real folder
    // is recorded: "~/apps-link/Tourview" becomes "real-apps/Tourview".
    const Case cases[] = {
        {"a new folder", {}, "~/Apps/Tourview", nullptr, "Apps/Tourview", allDeleted},
        {"a folder of the user's",
         {"Work/notes.txt", "Work/thesis/chapter1.tex"},
         "~/Work",
         nullptr,
         "Work",
         filesKept},
        {"a hidden folder of the user's",
         {".ssh/id_ed25519", ".ssh/000/x"},
         "~/.ssh",
         nullptr,
         ".ssh",
         filesKept},
        {"through a link",
         {"real-apps/keep.txt"},
         "~/apps-link/Tourview",
         nullptr,
         "real-apps/Tourview",
         allDeleted},
        {"the package's folder", {}, "@/Twk360", package, nullptr, nullptr},
        {"the package's folder, relative", {}, "Twk360", package, nullptr, nullptr},
        {"inside the package", {}, "Twk360/new", package, nullptr, nullptr},
        {"the folder holding the package", {}, "@", package, nullptr, nullptr},
        {"the package through a link", {}, "~/pkg-link/Twk360/sub", package, nullptr, nullptr},
        {"the home folder", {"notes.txt"}, "~", kept, nullptr, nullptr},
        {"the home folder, written long", {}, "~/Work/..", kept, nullptr, nullptr},
        {"the data home", {}, "~/.local/share", kept, nullptr, nullptr},
        {"a system folder", {}, "/usr", kept, nullptr, nullptr},
        {"a backslash", {}, "~/Apps\\Tour", badName, nullptr, nullptr},
        {"a percent sign", {}, "~/100% Tours", badName, nullptr, nullptr},
    };
    // Kept to return to after each case, because the relative destinations need the package as
    // current folder and every case has a package of its own.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupHome h;
        MessageBoxRecorder boxes;
        // Each file's text contains its own name, so the check at the end of the loop notices
        // files that were swapped as well as lost.
        for (const char* file : c.before)
            h.dir.Write(std::string("home/") + file, std::string("mine: ") + file);
        std::filesystem::create_directories(h.home + "/real-apps");
        std::filesystem::create_directory_symlink(h.home + "/real-apps", h.home + "/apps-link");
        std::filesystem::create_directory_symlink(h.package, h.home + "/pkg-link");
        ASSERT_EQ(::chdir(h.package.c_str()), 0);
        // "@/Twk360" becomes the package's path followed by "/Twk360", and "@" alone the package
        // itself. "~" is left for AcceptDestination to expand.
        std::string typed = c.typed;
        if (typed.starts_with("@")) typed = h.package + typed.substr(1);

        std::string folder;
        const bool accepted = AcceptDestination(h.places, typed, folder);
        // Must stop the test on a mismatch: the branches below read fields that are null for the
        // other outcome.
        ASSERT_EQ(accepted, c.refusal == nullptr);
        if (!accepted) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            // The message shows an absolute path even when a relative one was typed, hence the
            // slash.
            EXPECT_THAT(
                boxes.Lines()[0],
                ::testing::StartsWith("Tarnwick Setup Error: Error: cannot install into /"));
            EXPECT_THAT(boxes.Lines()[0], ::testing::HasSubstr(c.refusal));
            EXPECT_FALSE(Exists(h.package + "/Twk360/new"));
            // Nor does the installation itself go there when asked directly.
            if (c.refusal == package) {
                std::string programFile;
                EXPECT_FALSE(RunInstallation(
                    h.places, {DestinationFolder(typed, h.home), "Ann", "Co"}, programFile));
            }
            ExpectPackageWhole(h);
        } else {
            EXPECT_EQ(folder, h.home + "/" + c.recorded);
            // Has to be read before MakePath, which creates the folder. Its negation tells the
            // installation that Setup made the folder, and on that depends whether removal may
            // delete it.
            const bool existed = Exists(folder);
            ASSERT_TRUE(MakePath(folder));
            std::string programFile;
            ASSERT_TRUE(RunInstallation(h.places, {folder, "Ann", "Co", !existed}, programFile));
            EXPECT_EQ(Text(*h.registry, h.InstallHive(), kAppKey, "Path"), folder);
            EXPECT_EQ(ReadFile(folder + "/tourview"), "new program");
            // The viewer's own copy of the user's music goes with the installation.
            h.dir.Write("home/" + std::string(c.recorded) + "/000/UserMusic.mid", "copy");
            EXPECT_TRUE(boxes.boxes.empty());

            EXPECT_EQ(RemoveInstallation(h.places, kEntryArguments).Text(), c.report);
            // Setup's own files go in every accepted case, even where the folder is kept for the
            // user's sake.
            for (const char* installed : {"tourview", "BTab.dat", "000/J0.dat"})
                EXPECT_FALSE(Exists(folder + "/" + installed)) << installed;
            // Another comparison of pointers: the folder is left exactly when the expected report
            // is not "allDeleted".
            EXPECT_EQ(Exists(folder), c.report != allDeleted);
            EXPECT_TRUE(Exists(h.home + "/apps-link"));
            // In ".ssh" the user already had a "000" folder with a file in it, so there it has to
            // stay. In the other accepted cases Setup created it.
            if (std::string(c.recorded) != ".ssh") {
                EXPECT_FALSE(Exists(folder + "/000")) << "made by Setup, so removed";
            }
        }
        // Applies to refusals, installations and removals alike: whatever happened, the user's
        // files read as they did before.
        for (const char* file : c.before)
            EXPECT_EQ(ReadFile(h.home + "/" + file), std::string("mine: ") + file);
        // Done while the temporary home still exists, so that the process isn't left in a folder
        // that is going away.
        ASSERT_EQ(::chdir(cwd), 0);
    }
}

// A move that fails part of the way: the package stays whole, the destination gets nothing,
// and a second try never reports a partial installation as complete.
TEST(InstallTest, AFailedMoveLeavesThePackageWholeAndTheDestinationAsItWas) {
    // "arrange" puts the obstacle in place, and "clear", where it isn't null, lifts it after the
    // first try.
    struct Case {
        const char* name;
        bool needsUser;       // root writes into read-only folders
        bool blockedForGood;  // the fault is in the package, so a second try fails too
        std::function<void(const SetupHome&)> arrange;
        std::function<void(const SetupHome&)> clear;
    };
    const Case cases[] = {
        {"a folder where a file goes", false, false,
         [](const SetupHome& h) {
             std::filesystem::create_directories(h.installFolder + "/BTab.dat");
         },
         nullptr},
        {"a read-only install folder", true, false,
         [](const SetupHome& h) {
             // 000/J0.dat can be copied, the files beside it not.
             h.dir.Write("home/.local/opt/Tarnwick/Rondavue Demo (Vizuzoz) 2.0/000/J0.dat", "old");
             // "000" remains writable while its parent is not, so one file can get through before
             // the failure. Its old text must then be back, which makes this the case that tests
             // undoing.
             h.dir.Write("home/.local/opt/Tarnwick/Rondavue Demo (Vizuzoz) 2.0/tourview", "old");
             ::chmod(h.installFolder.c_str(), 0555);
         },
         [](const SetupHome& h) { ::chmod(h.installFolder.c_str(), 0755); }},
        {"a named pipe in the package", false, true,
         [](const SetupHome& h) {
             // A failing ASSERT leaves only this lambda; the test itself goes on.
             ASSERT_EQ(::mkfifo((h.package + "/Twk360/pipe").c_str(), 0644), 0);
         },
         nullptr},
        {"a link in the package", false, true,
         [](const SetupHome& h) {
             // The target exists and can be read, so a move that followed the link would succeed.
             // The refusal shows that the link itself is looked at.
             std::filesystem::create_symlink("/etc/passwd", h.package + "/Twk360/link");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUser && ::geteuid() == 0) {
            std::printf(
                "[ NOTE     ] \"%s\" needs an unprivileged run: the test "
                "setup_steps_tests_unprivileged makes it\n",
                c.name);
            continue;
        }
        SetupHome h;
        MessageBoxRecorder boxes;
        c.arrange(h);
        // Taken after the obstacle is set up and before Setup runs, so it holds exactly what a
        // failed move must leave behind. Only regular files are listed; folders are not compared.
        std::vector<std::pair<std::string, std::string>> before;
        if (Exists(h.installFolder)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(h.installFolder)) {
                if (e.is_regular_file()) before.emplace_back(e.path(), ReadFile(e.path()));
            }
        }
        // A pipe that is opened would hang here for ever.
        EXPECT_EQ(h.Install(), "");
        // Gives the folder its write permission back, without which its entries could not be
        // deleted afterwards.
        if (c.clear) c.clear(h);
        // Exactly two boxes: the move stops at the first file that fails, then the installation as
        // a whole reports its failure.
        EXPECT_THAT(
            boxes.Lines(),
            ElementsAre(::testing::StartsWith("Tarnwick Setup Error: Error: could not move file "),
                        ::testing::StartsWith("Tarnwick Setup Error: Error: failed to copy "
                                              "application files to destination")));
        ExpectPackageWhole(h);
        std::vector<std::pair<std::string, std::string>> after;
        if (Exists(h.installFolder)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(h.installFolder)) {
                if (e.is_regular_file()) after.emplace_back(e.path(), ReadFile(e.path()));
            }
        }
        EXPECT_EQ(after, before) << "the destination holds nothing new and lost nothing";
        EXPECT_EQ(Text(*h.registry, h.InstallHive(), kAppKey, "Path"), "<missing>");

        // The box advises starting again; into another folder that is complete or fails.
        h.installFolder = h.dir.File("second try");
        const std::string program = h.Install();
        if (c.blockedForGood) {
            EXPECT_EQ(program, "");
            ExpectPackageWhole(h);
            // For a faulty package the new folder must not hold the program either, or it would
            // look installed.
            EXPECT_FALSE(Exists(h.installFolder + "/tourview"));
        } else {
            ASSERT_EQ(program, h.installFolder + "/tourview");
            EXPECT_EQ(ReadFile(h.installFolder + "/tourview"), "new program");
            EXPECT_EQ(ReadFile(h.installFolder + "/BTab.dat"), "places");
            EXPECT_EQ(ReadFile(h.installFolder + "/000/J0.dat"), "tune");
        }
    }
}

TEST(InstallTest, ModesAreSetWhateverTheUmask) {
    SetupHome h;
    // The strictest usual mask: files asked for as 0755 or 0644 would end up as 0700 or 0600, so
    // the modes below come out right only if Setup sets them explicitly.
    const mode_t previous = ::umask(077);
    // The result is stored and asserted only after the mask is restored, because a failing ASSERT
    // returns at once and would pass the mask on to later tests.
    const bool installed = !h.Install().empty();
    ::umask(previous);
    ASSERT_TRUE(installed);
    // Gives 0 for a path that can't be read, so a missing file fails the comparison as well. The
    // mask 07777 includes the set-id and sticky bits, which must be clear.
    auto mode = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    std::string record;
    ASSERT_TRUE(InstallRecordFile(h.places, record));
    // Covers the folders Setup creates as well as the files, since other users can reach a file
    // only if every folder above it lets them through.
    const std::pair<std::string, unsigned> modes[] = {
        {h.installFolder, 0755u},
        {h.installFolder + "/000", 0755u},
        {h.installFolder + "/tourview", 0755u},
        {h.installFolder + "/BTab.dat", 0644u},
        {h.installFolder + "/000/J0.dat", 0644u},
        {h.programs, 0755u},
        {h.shortcut, 0644u},
        {h.uninstallEntry, 0644u},
        {h.dataHome + "/tarnwick", 0755u},
        {h.uninstaller, 0755u},
        {record, 0644u},
    };
    for (const auto& [path, expected] : modes)
        EXPECT_EQ(mode(path), expected) << path;
}

TEST(UninstallTest, AUsersRemovalKeepsTheViewersSettings) {
    SetupHome h;
    h.places.root = false;  // the machine-wide keys then go to the user's hive
    ASSERT_FALSE(h.Install().empty());
    Registry& r = *h.registry;
    // Stands for a setting the viewer saved in the very key where Setup wrote "Name" and
    // "Company". The key therefore can't simply be deleted, and removal has to take out Setup's
    // two values one by one.
    r.WriteValue(Hive::CurrentUser, kMakerVersionKey, "StateBits", std::uint32_t{5});
    // Keeping the key for the viewer's sake counts as success, so the report still says that the
    // registry keys were deleted.
    EXPECT_EQ(RemoveInstallation(h.places, kEntryArguments).Text(),
              "Application files deleted OK, Registry keys deleted OK, Start menu icon deleted "
              "OK.");
    auto bits = r.ReadValue(Hive::CurrentUser, kMakerVersionKey, "StateBits");
    ASSERT_TRUE(bits.has_value());
    EXPECT_EQ(std::get<std::uint32_t>(*bits), 5u);
    EXPECT_EQ(Text(r, Hive::CurrentUser, kMakerVersionKey, "Name"), "<missing>");
    EXPECT_EQ(Text(r, Hive::CurrentUser, kMakerVersionKey, "Company"), "<missing>");
    EXPECT_FALSE(r.KeyExists(Hive::CurrentUser, kAppKey));
    EXPECT_FALSE(r.KeyExists(Hive::CurrentUser, kRemoval));
}

TEST(UninstallTest, AnInstallationRepeatedOverItselfIsRemovedWhole) {
    SetupHome h;
    ASSERT_FALSE(h.Install().empty());
    // The first installation used the package up, so it has to be filled again. By the second one
    // the install folder already exists, yet removal must still treat it as Setup's and delete it.
    h.MakePackage();
    ASSERT_FALSE(h.Install().empty());
    EXPECT_EQ(RemoveInstallation(h.places, kEntryArguments).Text(),
              "Application files deleted OK, Registry keys deleted OK, Start menu icon deleted "
              "OK.");
    EXPECT_FALSE(Exists(h.installFolder));
}

TEST(UninstallTest, WithoutARecordOfTheInstallationNoFileIsDeleted) {
    // Spoils the record in three ways while the registry still names the right folder, to show
    // that the "Path" value alone is not enough to delete files.
    for (const char* how : {"missing", "naming another folder", "reaching outside"}) {
        SCOPED_TRACE(how);
        SetupHome h;
        ASSERT_FALSE(h.Install().empty());
        std::string record;
        ASSERT_TRUE(InstallRecordFile(h.places, record));
        // The conversion to std::string makes this compare text and not two pointers.
        if (how == std::string("missing")) {
            std::filesystem::remove(record);
        } else if (how == std::string("naming another folder")) {
            // Write takes names relative to the temporary folder, so its path and the slash after
            // it are cut off. The record is well formed but names the home, which doesn't match
            // the folder in the registry.
            h.dir.Write(record.substr(h.dir.Path().size() + 1),
                        "folder " + h.home + "\nmade yes\nF tourview\n");
        } else {
            // The folder matches here, but the listed file climbs out of it with "..", so the
            // removal reports failure and the program stays.
            h.dir.Write(record.substr(h.dir.Path().size() + 1),
                        "folder " + h.installFolder + "\nmade yes\nF ../../notes.txt\n");
        }
        EXPECT_FALSE(RemoveInstallation(h.places, kEntryArguments).filesOK);
        EXPECT_EQ(ReadFile(h.installFolder + "/tourview"), "new program");
    }
}

}  // namespace
}  // namespace tourview::setup
