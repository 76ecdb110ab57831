// The about box's machine and panorama lines, the links of the about and upgrade boxes
// (minimise, then the browser on the installation's address, and the box closing when the
// program is restored), the credits' headings, and what a cancelled exit brings back.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MusicPlayer.h"
#include "Panorama.h"
#include "Registry.h"
#include "Startup.h"
#include "TestShell.h"
#include "TestSupport.h"
#include "Texts.h"
#include "TwAbout.h"
#include "TwExitInfo.h"
#include "TwUpgrade.h"

namespace tourview {
namespace {

// A window of the program as the shell sees it.
struct StubWindow : AppWindow {
    // Set by ShowWindow and HideWindow, and also written straight by the tests to put a window on
    // the screen without going through the shell.
    bool visible = false;
    int shows = 0;
    void ShowWindow() override {
        visible = true;
        ++shows;
    }
    void HideWindow() override { visible = false; }
    void SetWindowEnabled(bool) override {}
    bool IsWindowVisible() const override { return visible; }
    void BringToFront() override {}
};

// Each test gets its own folder and its own pair of registry files. The members depend on their
// order: registry takes its paths from dir, so dir must be declared above it. Within one test the
// registry, the facts and the recorded boxes outlive every shell, so what one case of a loop
// leaves in them is still there for the next.
struct InfoBoxes : ::testing::Test {
    test::TempDir dir;
    test::FakeSystemFacts facts;
    test::MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    std::unique_ptr<AppShell> shell;

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::setenv("HOME", dir.Path().c_str(), 1);
        ::unsetenv("TOURVIEW_MESSAGE_BOXES");
        SetMusicOutput({"none", ""});
        // Pano() is shared by the whole test program, so its records are emptied both before and
        // after a test; otherwise one test's viewer sizes would turn up in another's about box.
        Pano().qualityRecords.clear();
    }
    void TearDown() override {
        Pano().qualityRecords.clear();
        // The shell is uninstalled before it is destroyed, so nothing that asks for the installed
        // shell can be handed one that is already gone.
        InstallShell(nullptr);
        shell.reset();
    }

    // Gives a case a fresh shell that has passed the start-up checks, with the old one destroyed
    // first. A failed ASSERT here returns only from this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The recorded box lines are printed on failure
    // because they say why the shell is quitting.
    void StartShell() {
        shell.reset();
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"), dir.File("data"));
        shell->RunStartupChecks();
        ASSERT_FALSE(shell->Quitting) << ::testing::PrintToString(boxes.Lines());
    }

    // Shows the box modally and runs `during` inside its loop; a box still open after five
    // seconds is closed and reported.
    static MsgResult RunModal(AppWindow& box, QWidget& widget, std::function<void()> during) {
        // Queued before ShowModal, which blocks: a timer of zero fires as soon as the box's own
        // loop turns.
        QTimer::singleShot(0, &widget, during);
        bool timedOut = false;
        // Closing the widget ends the modal loop, so a stuck box fails one check instead of
        // hanging the program. The guard is a local and stops when it goes out of scope, so it
        // cannot fire after the return and write to a timedOut that no longer exists.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &widget, [&] {
            timedOut = true;
            widget.close();
        });
        guard.start(5000);
        const MsgResult result = box.ShowModal();
        EXPECT_FALSE(timedOut) << "the box did not close";
        return result;
    }
};

TEST_F(InfoBoxes, AboutBoxDescribesTheMachineAndThePanoramaQualityOfBothViewerSizes) {
    struct Case {
        int major, minor;
        ScreenFacts screen;
        std::uint64_t memoryMB;
        std::vector<QualityRecord> tested;  // the sizes the viewer has tested, by depth
        // The minor version is padded to two digits: 4 and 10 give 4.10, while 6 and 1 give 6.01.
        const char* machine;
        // A tested size reads as frame rate, then spin/tilt, then a letter for the memory used.
        // Spin 7, tilt 3, 60 fps with systemMemory false gives 60fps,7/3V; the record that leaves
        // systemMemory at its default ends in S. A size with no matching record reads "not used".
        const char* pano;
    } cases[] = {
        {4,
         10,
         {1024, 768, 32},
         512,
         // The windowed viewer on 1024 x 768: 986 and 658 rounded down to eights; full
         // screen was tested at another depth only.
         {{.depth = 32, .width = 984, .height = 656, .spin = 5, .tilt = 2, .spinFps = 25},
          {.depth = 16, .width = 1024, .height = 768, .spinFps = 9}},
         "Linux 4.10    Mem 512MB    Screen 1024x768 at 32bpp",
         "Pano in window: 25fps,5/2S - full screen: not used"},
        {6,
         1,
         {1030, 770, 16},
         15890,
         // Full screen on 1030 x 770 is 1024 x 768.
         {{.depth = 16,
           .width = 1024,
           .height = 768,
           .spin = 7,
           .tilt = 3,
           .spinFps = 60,
           .systemMemory = false},
          {.depth = 32, .width = 984, .height = 656, .spinFps = 9}},
         "Linux 6.01    Mem 15890MB    Screen 1030x770 at 16bpp",
         "Pano in window: not used - full screen: 60fps,7/3V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        facts.version = {OsFamily::Linux, c.major, c.minor, 0, "test"};
        facts.screen = c.screen;
        // The product is worked out in 64 bits, as it must be: 15890 MB is 16,661,872,640 bytes,
        // far beyond what 32 bits hold.
        facts.memory = c.memoryMB * 1024 * 1024;
        ASSERT_NO_FATAL_FAILURE(StartShell());
        // The depth decides which records count. At 32 bits the 1024 x 768 record made at 16 bits
        // is passed over, so the full screen half of the line reads "not used" although the size
        // itself matches.
        Pano().screenDepth = c.screen.bitsPerPixel;
        Pano().qualityRecords = c.tested;

        TTwAboutBox about(nullptr);
        about.show();
        EXPECT_TRUE(about.AboutVisible);
        EXPECT_EQ(about.MachineDesc->text().toStdString(), c.machine);
        EXPECT_EQ(about.PanoDesc->text().toStdString(), c.pano);
        about.hide();
        EXPECT_FALSE(about.AboutVisible);
    }
}

// A second About picked while the box is up (a menu pick queued behind the first) leaves
// the open box as it is, rather than running it again inside itself.
TEST_F(InfoBoxes, ABoxAskedAgainWhileOpenStaysTheOneBox) {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    // Qt's own complaint about a dialog run inside itself.
    static std::vector<std::string> warnings;
    // Qt takes a plain function pointer, so the lambda can capture nothing and collects into a
    // static list. The handler holds for the whole program and drops every other message, so it
    // must be put back at the end; for that reason only EXPECT checks, which do not return early,
    // stand between here and there.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains("Recursive")) warnings.push_back(text.toStdString());
        });
    TTwAboutBox about(nullptr);
    TUpgradeBox upgrade(nullptr);
    // Inside this test the name hides the fixture's message box recorder.
    const std::pair<const char*, Form<QDialog>*> boxes[] = {{"about", &about},
                                                            {"upgrade", &upgrade}};
    for (const auto& [what, box] : boxes) {
        SCOPED_TRACE(what);
        warnings.clear();
        QDialog* dialog = box;
        // Starts as the wrong answer, as openAfter does, so the checks fail if the callback never
        // gets as far as setting them.
        MsgResult again = MsgResult::Ok;
        bool openAfter = false;
        const MsgResult first = RunModal(*box, *dialog, [&] {
            // Called from inside the first ShowModal's loop. It has to come back at once with
            // Cancel; a second loop started here would hold up the accept below until the guard
            // closed the box.
            again = box->ShowModal();
            openAfter = dialog->isVisible();
            dialog->accept();
        });
        EXPECT_EQ(again, MsgResult::Cancel);
        EXPECT_TRUE(openAfter);
        EXPECT_EQ(first, MsgResult::Ok);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(warnings, std::vector<std::string>{});
    }
    qInstallMessageHandler(previous);
}

TEST_F(InfoBoxes, ALinkMinimisesOpensTheAddressWithItsPageAndTheRestoreClosesTheBox) {
    enum Link { About, Buying, School };
    struct Case {
        const char* what;
        // One address ends in a slash and the other does not, yet both expect exactly one slash
        // before the page name.
        const char* setting;  // the machine hive's address; null: none
        Link link;
        // Only the about box is given a stopSlideshow hook, so the school page expects no "stop
        // show" even with the show running.
        bool showRunning;
        std::vector<std::string> events;
        bool browser = true;        // one is set up for the address
        const char* box = nullptr;  // the box shown instead of leaving, if any
    } cases[] = {
        {"about, default address",
         nullptr,
         About,
         false,
         {"minimise", "open http://www.tarnwick.co.uk 5"}},
        {"about during a slideshow",
         nullptr,
         About,
         true,
         {"stop show", "minimise", "open http://www.tarnwick.co.uk 5"}},
        // With no browser the program stays as it is, the show running, and says so.
        {"about during a slideshow, no browser",
         nullptr,
         About,
         true,
         {},
         false,
         "Rondavue Demo Error: No web browser is set up on this computer to open "
         "http://www.tarnwick.co.uk.\n\nSet a default web browser for your desktop, or type "
         "the address into a web browser yourself."},
        {"buying page",
         "https://shop.example.org/tw/",
         Buying,
         false,
         {"minimise", "open https://shop.example.org/tw/PAGE5.htm 5"}},
        {"school page",
         "https://shop.example.org/tw",
         School,
         true,
         {"minimise", "open https://shop.example.org/tw/school.htm 5"}},
        {"school page, no browser",
         "https://shop.example.org/tw",
         School,
         false,
         {},
         false,
         "Rondavue Demo Error: No web browser is set up on this computer to open "
         "https://shop.example.org/tw/school.htm.\n\nSet a default web browser for your "
         "desktop, or type the address into a web browser yourself."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartShell());
        // The address stays in the registry for the cases that follow, so the cases that rely on
        // the default must come before those that set one.
        if (c.setting != nullptr) {
            ASSERT_TRUE(registry.WriteValue(Hive::LocalMachine, texts::kSettingsKey,
                                            texts::kWebAddressValue, std::string(c.setting)));
        }
        shell->RestoreHandlerInstalled = true;
        StubWindow slideshow;
        slideshow.visible = c.showRunning;
        shell->Windows.Set(WindowId::ShowWin, &slideshow);

        std::vector<std::string> events;
        WebLinkHooks hooks;
        hooks.minimiseApplication = [&] { events.push_back("minimise"); };
        // Asking for a browser is not logged, but its answer matters first: on false the expected
        // events are empty, so the box must ask before it stops the show or minimises.
        hooks.browserFor = [&](std::string_view) { return c.browser; };
        hooks.openWebLink = [&](std::string_view text, int mode) {
            events.push_back("open " + std::string(text) + " " + std::to_string(mode));
            return false;  // a start that fails: the box does not care
        };
        TTwAboutBox about(nullptr);
        TUpgradeBox upgrade(nullptr);
        about.links = upgrade.links = hooks;
        about.stopSlideshow = [&] {
            events.push_back("stop show");
            slideshow.visible = false;
        };
        shell->Windows.Set(WindowId::AboutBox, &about);
        shell->Windows.Set(WindowId::UpgradeBox, &upgrade);

        // One object seen through two of its bases: the widget is watched and closed, the
        // AppWindow is run. The cast on one arm gives both arms of the choice a common type.
        QWidget& box = c.link == About ? static_cast<QWidget&>(about) : upgrade;
        AppWindow& window = c.link == About ? static_cast<AppWindow&>(about) : upgrade;
        QLabel* label = c.link == About    ? about.Label1
                        : c.link == Buying ? upgrade.Label4
                                           : upgrade.Label9;
        // The restore follows the click within the same callback and must end the box with Ok,
        // also when no browser was found and nothing was minimised.
        const MsgResult result = RunModal(window, box, [&] {
            QTest::mouseClick(label, Qt::LeftButton);
            shell->RestoreApplication();
        });
        EXPECT_EQ(result, MsgResult::Ok);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(about.AboutVisible || upgrade.UpgradeVisible);
        EXPECT_EQ(boxes.Lines(),
                  c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        // The recorder belongs to the fixture, so a box left in it would be counted against the
        // next case.
        boxes.boxes.clear();
        // The boxes and the slideshow stub die with this iteration while the shell lives on until
        // the next StartShell, so their entries are cleared first.
        shell->Windows.Set(WindowId::AboutBox, nullptr);
        shell->Windows.Set(WindowId::UpgradeBox, nullptr);
        shell->Windows.Set(WindowId::ShowWin, nullptr);
    }
}

TEST_F(InfoBoxes, TheCreditsLayoutMakesExactlyTheFourHeadingsBoldAndLarger) {
    TExitInfoDlg credits(nullptr);
    credits.SecondStageInit();
    QTextDocument* doc = credits.TextDisplay->document();
    auto formatAt = [&](int position) {
        QTextCursor cursor(doc);
        cursor.setPosition(position + 1);  // the format of the character before the cursor
        return cursor.charFormat();
    };
    int headingChars = 0;
    for (const char* heading : {"   Visits", "   Copyright", "   Landowners", "   Disclaimer"}) {
        SCOPED_TRACE(heading);
        // The three leading spaces and the match of case keep the search to the heading, away from
        // the same word in the running text. The spaces are part of the selection, so they too
        // must be bold and 17 pixels high.
        const QTextCursor found = doc->find(heading, 0, QTextDocument::FindCaseSensitively);
        ASSERT_FALSE(found.isNull());
        for (int at = found.selectionStart(); at < found.selectionEnd(); ++at) {
            EXPECT_EQ(formatAt(at).fontWeight(), QFont::Bold) << at;
            EXPECT_EQ(formatAt(at).property(QTextFormat::FontPixelSize).toInt(), 17) << at;
        }
        // The lengths add up to 9 + 12 + 13 + 13 = 47 characters, leading spaces included.
        headingChars += found.selectionEnd() - found.selectionStart();
    }
    // Nothing else is bold.
    int boldChars = 0;
    // A fragment is a run of characters in one format, so adding up the bold runs counts every
    // bold character. As each heading character was found bold above, equal totals leave no room
    // for bold text elsewhere.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() == QFont::Bold)
                boldChars += it.fragment().length();
    EXPECT_EQ(boldChars, headingChars);
    // Laying out the headings must leave the cursor at the start of the text.
    EXPECT_EQ(credits.TextDisplay->textCursor().position(), 0);
}

TEST_F(InfoBoxes, ACancelledExitBringsBackTheWindowsOverTheScreenItReturnsTo) {
    // Much longer than the 100 ms before Esc, so a tune that simply ran out cannot be what leaves
    // JinglePlayer closed at the end.
    dir.Write("data/000/J0.dat", test::SilentTune(30));
    struct Case {
        const char* what;
        WindowId screen;  // the screen the user was on
        int returnScreen;
        // In the slideshow case HomeWin is expected although it was hidden before the exit, while
        // the map, its key and the show itself stay away; only the help window returns in both
        // cases.
        std::set<WindowId> back;  // visible after the Cancel
    } cases[] = {
        {"explore screen, back to it",
         WindowId::Explore,
         kReturnExplore,
         {WindowId::Explore, WindowId::MapWin, WindowId::MapKey, WindowId::HelpWin}},
        // Whatever lay over the slideshow does not come back over the control screen.
        {"slideshow, back to the control screen",
         WindowId::ShowWin,
         kReturnControl,
         {WindowId::HomeWin, WindowId::HelpWin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartShell());
        // StartShell runs only the start-up checks, so the second stage is marked as done by hand.
        shell->NotYetInitialised = false;
        // The shell keeps pointers to these stubs, and a map's elements stay where they are as
        // others are added; a growing vector would move them.
        std::map<WindowId, StubWindow> stubs;
        for (WindowId id : kWindowCreationOrder)
            if (id != WindowId::ExitInfoDlg && id != WindowId::AboutBox &&
                id != WindowId::UpgradeBox)
                shell->Windows.Set(id, &stubs[id]);
        for (WindowId id : {c.screen, WindowId::MapWin, WindowId::MapKey, WindowId::HelpWin})
            stubs[id].visible = true;
        TExitInfoDlg credits(nullptr);
        shell->Windows.Set(WindowId::ExitInfoDlg, &credits);

        std::set<WindowId> visibleDuring;
        // Set before ConfirmExit, which does not return until the credits are answered. The
        // callback notes which stubs are visible while the credits are up, then cancels with Esc.
        QTimer::singleShot(100, &credits, [&] {
            for (auto& [id, stub] : stubs)
                if (stub.visible) visibleDuring.insert(id);
            QTest::keyClick(&credits, Qt::Key_Escape);
        });
        shell->ConfirmExit(c.returnScreen);
        // Lets anything the cancel left queued run before the windows are looked at.
        QApplication::processEvents();

        EXPECT_FALSE(shell->Quitting);
        EXPECT_TRUE(visibleDuring.empty());
        std::set<WindowId> visible;
        for (auto& [id, stub] : stubs)
            if (stub.visible) visible.insert(id);
        EXPECT_EQ(visible, c.back);
        EXPECT_FALSE(credits.JinglePlayer.IsOpen());
        // Drops the shell's pointers to the stubs and the credits, which are destroyed at the end
        // of this iteration, before the shell itself.
        shell->Windows = AppWindows{};
    }
}

}  // namespace
}  // namespace tourview
