// Setup's installation and removal steps on a temporary home.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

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

const std::string kMakerVersionKey =
    "SOFTWARE\\Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0\\2.0";
const std::string kAppKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tourview";
const std::string kRemoval =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick Rondavue Demo (Vizuzoz) "
    "2.0";

const RemovalArguments kEntryArguments{kDisplayName, kProgramFileName, kMakerKeyPath, kMutexName};

// The value of one key of a desktop entry.
std::string EntryValue(const std::string& file, const std::string& key) {
    std::istringstream in(ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return "<missing>";
}

// An Exec value as a launcher reads it: string escapes first, then quoting and "%%".
std::vector<std::string> ExecArguments(const std::string& value) {
    std::string s;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            s += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            s += value[i];
        }
    }
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted && c == '\\' && i + 1 < s.size()) {
            current += s[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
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
    if (any) args.push_back(current);
    return args;
}

int Validate(const std::string& file) {
    const std::string command = std::string(DESKTOP_FILE_VALIDATE) + " '" + file + "' 1>&2";
    return std::system(command.c_str());
}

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
        SetupPlaces places{c.root, &registry, "/h", "/d", "Ann Example", "."};
        std::string value;
        EXPECT_EQ(DefaultInstallFolder(places), c.defaultFolder);
        ASSERT_TRUE(ReadSystemValue(places, SystemValue::WindowsFolder, value));
        EXPECT_EQ(value, c.windows);
        ASSERT_TRUE(ReadSystemValue(places, SystemValue::ProgramsFolder, value));
        EXPECT_EQ(value, c.programs);
        ASSERT_TRUE(ReadSystemValue(places, SystemValue::RegisteredOwner, value));
        EXPECT_EQ(value, "Ann Example");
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
    registry.WriteValue(Hive::CurrentUser, kWindowsNtKey, "SystemRoot", std::string("rel"));
    registry.CreateKey(Hive::CurrentUser, kWindowsKey);
    registry.WriteValue(Hive::CurrentUser, kWindowsKey, "ProgramFilesDir", std::string("/pf/"));
    registry.CreateKey(Hive::LocalMachine, kMachineShellFolders);
    registry.WriteValue(Hive::LocalMachine, kMachineShellFolders, "Common Programs",
                        std::string("/all/apps"));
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
    ASSERT_TRUE(ReadSystemValue(user, SystemValue::RegisteredOrganisation, value));
    EXPECT_EQ(value, "Machine Co");
    EXPECT_FALSE(ReadSystemValue(user, SystemValue::RegisteredOwner, value));
}

TEST(SetupTextsTest, TrailingSpacesDestinationsAndVersionTails) {
    const std::pair<const char*, const char*> trims[] = {
        {"Ann Example  ", "Ann Example"}, {" ", " "}, {"   ", " "}, {" Ann", " Ann"}, {"", ""}};
    for (const auto& [in, out] : trims)
        EXPECT_EQ(TrimTrailingSpaces(in), out) << in;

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
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(DestinationFolder("sub/dir", "/h"), std::string(cwd) + "/sub/dir");

    const std::pair<const char*, const char*> tails[] = {
        {"SOFTWARE\\Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0", "2.0"},
        {"SOFTWARE\\X\\v10.2.3", "10.2.3"},
        {"SOFTWARE\\X\\Demo", ""},
    };
    for (const auto& [in, out] : tails)
        EXPECT_EQ(VersionTail(in), out) << in;
    EXPECT_EQ(UninstallArguments(),
              " \"Tarnwick Rondavue Demo (Vizuzoz) 2.0\" tourview \"Tarnwick Software "
              "Ltd\\Tarnwick Rondavue Demo 2.0\" TarnwickPanoDemoRunning");
}

TEST(MakePathTest, MakesParentsAcceptsExistingAndReportsTheFolderThatFails) {
    SetupHome h;
    MessageBoxRecorder boxes;
    const std::string deep = h.dir.File("a/b/c");
    EXPECT_TRUE(MakePath(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(MakePath(deep));
    EXPECT_TRUE(boxes.boxes.empty());

    h.dir.Write("file", "x");
    EXPECT_FALSE(MakePath(h.dir.File("file/sub/more")));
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
    EXPECT_EQ(DefaultInstallFolder(h.places), h.installFolder);
    ASSERT_TRUE(MakePath(h.installFolder));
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
    EXPECT_FALSE(Exists(h.package + "/Twk360"));

    const Registry& r = *h.registry;
    const Hive hive = h.InstallHive();
    EXPECT_EQ(Text(r, hive, kAppKey, ""), program);
    EXPECT_EQ(Text(r, hive, kAppKey, "Path"), h.installFolder);
    EXPECT_EQ(Text(r, hive, kMakerVersionKey, "Name"), "Ann Example");
    EXPECT_EQ(Text(r, hive, kMakerVersionKey, "Company"), "Example Ltd");
    EXPECT_EQ(Text(r, hive, kRemoval, "UninstallString"), h.uninstaller + UninstallArguments());
    EXPECT_EQ(Text(r, hive, kRemoval, "DisplayName"), "Tarnwick Rondavue Demo (Vizuzoz) 2.0");
    EXPECT_EQ(ReadFile(h.uninstaller), "#!/bin/sh\n");
    ASSERT_EQ(::stat(h.uninstaller.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0111u);

    // Two valid menu entries: the program, and its removal with the four arguments.
    EXPECT_EQ(Validate(h.shortcut), 0);
    EXPECT_EQ(Validate(h.uninstallEntry), 0);
    EXPECT_EQ(EntryValue(h.shortcut, "Name"), "Tarnwick Rondavue Demo (Vizuzoz) 2.0");
    EXPECT_EQ(EntryValue(h.shortcut, "Comment"), "Tarnwick Shortcut");
    EXPECT_EQ(EntryValue(h.shortcut, "Icon"), h.installFolder + "/tourview.svg");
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
    const std::string path = "/tmp/a \"b\" $HOME `x` 100% back\\slash/tourview";
    const std::string exec = DesktopExecArgument(path) + " " + DesktopExecArgument("two words");
    TempDir dir;
    ASSERT_TRUE(WriteDesktopEntry(dir.File("e.desktop"), "N", exec, "/i.svg"));
    EXPECT_THAT(ExecArguments(EntryValue(dir.File("e.desktop"), "Exec")),
                ElementsAre(path, "two words"));
    EXPECT_EQ(Validate(dir.File("e.desktop")), 0);
    EXPECT_FALSE(WriteDesktopEntry(dir.File("bad.desktop"), "N", "\"/a\x01\"", "/i.svg"));
    EXPECT_FALSE(WriteDesktopEntry(dir.File("bad.desktop"), "N", "\"/a\xff\"", "/i.svg"));
}

TEST(InstallTest, OverwritesAnExistingFolderAndStopsAtAFileItCannotMove) {
    SetupHome h;
    MessageBoxRecorder boxes;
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
    std::filesystem::create_directories(g.installFolder + "/BTab.dat");
    EXPECT_EQ(g.Install(), "");
    EXPECT_THAT(boxes.Lines(),
                ElementsAre("Tarnwick Setup Error: Error: could not move file " + g.package +
                                "/Twk360/BTab.dat to " + g.installFolder + "/BTab.dat\n",
                            ::testing::StartsWith("Tarnwick Setup Error: Error: failed to copy "
                                                  "application files to destination")));
    EXPECT_EQ(Text(*g.registry, g.InstallHive(), kAppKey, "Path"), "<missing>");
    EXPECT_FALSE(Exists(g.shortcut));
}

TEST(UninstallTest, RemovesFilesEntriesAndKeysAndReports) {
    SetupHome h;
    ASSERT_FALSE(h.Install().empty());
    MessageBoxRecorder boxes;
    boxes.answers = {MsgResult::Yes};
    EXPECT_EQ(RunUninstall(h.places, kEntryArguments), UninstallOutcome::Finished);
    EXPECT_THAT(
        boxes.Lines(),
        ElementsAre("Confirm, Please:: Are you sure you want to remove Tarnwick Rondavue Demo "
                    "(Vizuzoz) 2.0 and all its components?\n",
                    "Tarnwick Rondavue Demo (Vizuzoz) 2.0 Uninstall Finished: Application files "
                    "deleted OK, Registry keys deleted OK, Start menu icon deleted OK."));
    EXPECT_FALSE(Exists(h.installFolder));
    EXPECT_TRUE(Exists(h.home + "/.local/opt/Tarnwick"));
    EXPECT_FALSE(Exists(h.shortcut));
    EXPECT_FALSE(Exists(h.uninstallEntry));
    EXPECT_TRUE(Exists(h.uninstaller));
    const Registry& r = *h.registry;
    const Hive hive = h.InstallHive();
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
        InstanceLock running;
        ASSERT_EQ(running.Acquire(kMutexName), InstanceLock::Result::Acquired);
        boxes.answers = {MsgResult::Yes, MsgResult::Yes};
        EXPECT_EQ(RunUninstall(h.places, kEntryArguments), UninstallOutcome::Running);
    }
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
        EXPECT_FALSE(h.registry->KeyExists(h.InstallHive(), kRemoval));
    }
}

TEST(UninstallTest, NeverDeletesWhatItMustNot) {
    SetupHome h;
    ASSERT_FALSE(h.Install().empty());
    const std::string outside = h.dir.File("outside");
    h.dir.Write("outside/tourview", "someone else's");
    h.dir.Write("bare/notes.txt", "keep");
    h.dir.Write("home/tourview", "in the home");
    h.dir.Write("home/.local/share/tourview", "in the data home");
    std::filesystem::create_directories(h.dir.File("links"));
    std::filesystem::create_directory_symlink(outside, h.dir.File("links/install"));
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
        h.registry->CreateKey(h.InstallHive(), kAppKey);
        h.registry->WriteValue(h.InstallHive(), kAppKey, "Path", c.recorded);
        EXPECT_FALSE(RemoveInstallation(h.places, kEntryArguments).filesOK);
        EXPECT_TRUE(Exists(c.stays));
    }
    EXPECT_TRUE(Exists(h.dir.File("links/install")));

    // Inside a removable folder a link goes and its target stays.
    std::filesystem::create_directory_symlink(outside, h.installFolder + "/000/elsewhere");
    h.registry->CreateKey(h.InstallHive(), kAppKey);
    h.registry->WriteValue(h.InstallHive(), kAppKey, "Path", h.installFolder);
    EXPECT_TRUE(RemoveInstallation(h.places, kEntryArguments).filesOK);
    EXPECT_FALSE(Exists(h.installFolder));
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

}  // namespace
}  // namespace tourview::setup
