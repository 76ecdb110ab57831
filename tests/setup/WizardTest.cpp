// Setup's wizard and uninstall window, run in-process on the offscreen platform. A script
// acts on each showing of the dialog in turn; message boxes go to a recorder.
#include <QEvent>
#include <QTimer>

#include <sys/stat.h>

#include <functional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MainWin.h"
#include "SetupFixture.h"

namespace tourview::setup {
namespace {

using test::Exists;
using test::SetupHome;
using test::Text;
using ::testing::ElementsAre;
using tourview::test::MessageBoxRecorder;

using Step = std::function<void(TInfo&)>;

// Runs the n-th step once the dialog has been shown for the n-th time; every step ends by
// closing the dialog with one of its buttons. A showing with no step left is a failure
// that stops Setup.
class PageScript : public QObject {
  public:
    // Hooks into the dialog at once, so the script has to exist before the first showing; a
    // showing that comes earlier would use up no step. The dialog and the recorder are held by
    // reference and must outlive the script.
    PageScript(TInfo& dialog, MessageBoxRecorder& boxes, std::vector<Step> steps)
        : dialog_(dialog), boxes_(boxes), steps_(std::move(steps)) {
        dialog_.installEventFilter(this);
    }
    // Takes the filter off while the dialog still exists, which holds because Run declares the
    // script after the window that owns the dialog.
    ~PageScript() override { dialog_.removeEventFilter(this); }
    size_t done = 0;

  protected:
    // Reacts to the Show event only by queueing a zero timer. The step then runs from the event
    // loop once the showing is complete; a button clicked straight from the filter would close a
    // dialog still being shown. With the script as the timer's context, a pending step is dropped
    // if the script is destroyed first.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QTimer::singleShot(0, this, [this] {
                if (done < steps_.size()) {
                    // The count moves on before the step is called, so a showing caused from
                    // inside a step would take the following step and not repeat this one.
                    steps_[done++](dialog_);
                } else {
                    ADD_FAILURE() << "the dialog was shown once more than scripted";
                    // Yes goes to the front of the queue so that the stop question raised by the
                    // next click takes it ahead of other answers. Answered No, the question would
                    // bring the dialog back and the failed test would never end.
                    boxes_.answers.push_front(MsgResult::Yes);
                    dialog_.CancelButton->click();
                }
            });
        }
        // False passes the event on, so the dialog still handles its own showing.
        return false;
    }

  private:
    TInfo& dialog_;
    MessageBoxRecorder& boxes_;
    std::vector<Step> steps_;
};

// One wizard run with what it leaves behind. The home comes first because building it sets the
// environment variables and hives, and the results stay readable after Run has destroyed the
// window.
struct Wizard {
    SetupHome home;
    MessageBoxRecorder boxes;
    int terminated = 0;
    std::vector<std::string> started;

    // Runs the wizard on the home as the test left it; every step must have been used.
    void Run(std::vector<Step> steps) {
        TMain main(home.places, {});
        // Both callbacks only record, so a ticked "Run application now" starts no process and the
        // end of Setup leaves the test process running.
        main.onTerminate = [this] { ++terminated; };
        main.runProgram = [this](const std::string& file) { started.push_back(file); };
        // The count is read before the vector is moved into the script, which may leave it empty.
        const size_t count = steps.size();
        PageScript script(*main.Info, boxes, std::move(steps));
        // Calls the timer's handler directly, with no window shown and no 500 ms wait. The whole
        // wizard runs inside this call, which is why the count can be compared right after it.
        main.StartTimerTimer();
        EXPECT_EQ(script.done, count);
    }
};

bool Shows(const TInfo& f, const QWidget* part) {
    // Asks whether the part would be visible if the dialog were, so a page's layout can be checked
    // whether or not the dialog itself is on screen.
    return part->isVisibleTo(&f);
}

void Next(TInfo& f) {
    f.OKButton->click();
}

// Goes through all five pages in eight showings: the licence page comes twice and the destination
// page three times. The two repeated destination steps record no caption, which leaves six
// captions to compare.
TEST(WizardTest, WalksThroughTheFivePagesInstallsAndStartsTheProgram) {
    Wizard w;
    // The path runs through "file", which the next line makes a plain file. No folder can be
    // created below it, even by root, and the error box names that parent and not the full path.
    const std::string badFolder = w.home.dir.File("file/sub");
    w.home.dir.Write("file", "x");
    const std::string folder = w.home.dir.File("Chosen Place");
    // Only the user name is known beforehand. The name page therefore opens with the company
    // empty, the focus on it and Next disabled.
    w.home.places.fullName = "Ann Example";
    std::vector<std::string> captions;
    auto caption = [&](TInfo& f) { captions.push_back(f.windowTitle().toStdString()); };
    w.Run({
        [&](TInfo& f) {
            caption(f);
            EXPECT_EQ(f.size(), QSize(640, 440));
            EXPECT_TRUE(Shows(f, f.Logo) && Shows(f, f.HelloText) && Shows(f, f.WelcomePanel));
            EXPECT_FALSE(Shows(f, f.LicenceMemo) || Shows(f, f.UserNamePanel));
            EXPECT_EQ(f.OKButton->text(), "Next >");
            EXPECT_EQ(f.CancelButton->text(), "Cancel");
            EXPECT_TRUE(f.OKButton->isDefault());
            Next(f);
        },
        [&](TInfo& f) {
            caption(f);
            EXPECT_TRUE(Shows(f, f.LicenceMemo));
            EXPECT_FALSE(Shows(f, f.Logo) || Shows(f, f.HelloText) || Shows(f, f.WelcomePanel));
            EXPECT_TRUE(f.LicenceMemo->isReadOnly());
            EXPECT_TRUE(f.LicenceMemo->toPlainText().startsWith("TARNWICK SOFTWARE LICENCE"));
            EXPECT_EQ(f.OKButton->text(), "Yes");
            EXPECT_EQ(f.CancelButton->text(), "No");
            f.CancelButton->click();  // "No": the stop question, answered No
        },
        [&](TInfo& f) {
            caption(f);
            Next(f);
        },
        [&](TInfo& f) {
            caption(f);
            EXPECT_TRUE(Shows(f, f.Logo) && Shows(f, f.UserNamePanel));
            EXPECT_FALSE(Shows(f, f.LicenceMemo));
            EXPECT_EQ(f.UserNameEdit->text(), "Ann Example");
            EXPECT_EQ(f.CoNameEdit->text(), "");
            EXPECT_EQ(f.focusWidget(), f.CoNameEdit);
            EXPECT_FALSE(f.OKButton->isEnabled());
            // The trailing blanks are deliberate: the registry checks at the end expect both names
            // without them.
            f.UserNameEdit->setText("Ann Example   ");
            f.CoNameEdit->setText("Example Ltd ");
            Next(f);
        },
        [&](TInfo& f) {
            caption(f);
            EXPECT_TRUE(Shows(f, f.DestPanel));
            EXPECT_FALSE(Shows(f, f.UserNamePanel));
            EXPECT_EQ(f.DirNameEdit->text().toStdString(), w.home.installFolder);
            f.DirNameEdit->setText(QString::fromStdString(badFolder));
            Next(f);  // cannot be made: its box, and the page again
        },
        [&](TInfo& f) {
            // The field must keep what was typed after a failure, and the next step expects the
            // same after a refused stop, so the user can correct the path without starting again.
            EXPECT_EQ(f.DirNameEdit->text().toStdString(), badFolder);
            f.DirNameEdit->setText(QString::fromStdString(folder));
            f.CancelButton->click();  // the stop question, answered No
        },
        [&](TInfo& f) {
            EXPECT_EQ(f.DirNameEdit->text().toStdString(), folder);
            Next(f);
        },
        [&](TInfo& f) {
            caption(f);
            EXPECT_TRUE(Shows(f, f.Logo) && Shows(f, f.CompletePanel));
            EXPECT_FALSE(Shows(f, f.DestPanel) || Shows(f, f.CancelButton));
            EXPECT_EQ(f.OKButton->text(), "Finished");
            EXPECT_EQ(f.OKButton->x(), 270);
            EXPECT_EQ(f.focusWidget(), f.RunProgramCheck);
            EXPECT_FALSE(f.RunProgramCheck->isChecked());
            EXPECT_EQ(f.RunProgramCheck->text(), "Run application now");
            f.RunProgramCheck->setChecked(true);
            Next(f);
        },
    });
    EXPECT_THAT(captions,
                ElementsAre("Welcome", "Software Licence Agreement", "Software Licence Agreement",
                            "Your Name", "Destination Directory", "Install Complete"));
    const std::string stop =
        "Stopping Setup: Are you sure you want to stop Setup now? If you stop now, you can "
        "install later by double-clicking the download.exe file again.";
    // The boxes follow the script: No on the licence, the folder that cannot be made, then Cancel
    // on the destination page. No answers are queued, so both stop questions get the recorder's
    // own reply, which lets the wizard go on.
    EXPECT_THAT(w.boxes.Lines(),
                ElementsAre(stop,
                            "Tarnwick Setup Error: Error: could not create directory " +
                                w.home.dir.File("file") + "\n",
                            stop));
    // The program is started from the folder chosen on the page, not the proposed one, and only
    // once.
    EXPECT_THAT(w.started, ElementsAre(folder + "/tourview"));
    EXPECT_EQ(w.terminated, 1);
    EXPECT_EQ(test::ReadFile(folder + "/tourview"), "new program");
    const std::string key = "SOFTWARE\\Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0\\2.0";
    EXPECT_EQ(Text(*w.home.registry, w.home.InstallHive(), key, "Name"), "Ann Example");
    EXPECT_EQ(Text(*w.home.registry, w.home.InstallHive(), key, "Company"), "Example Ltd");
}

// A field set to a single blank is emptied, while two blanks stay and count as filled in: " " with
// "Example Ltd" blocks Next, but "  " with "Co" allows it. Trailing blanks are left alone at this
// stage. One dialog serves all cases, so each case sets both fields before checking.
TEST(WizardTest, NameRule) {
    TInfo f;
    struct Case {
        const char* name;
        const char* company;
        const char* nameAfter;
        const char* companyAfter;
        bool next;
    };
    const Case cases[] = {
        {" ", "Example Ltd", "", "Example Ltd", false},
        {"Ann", " ", "Ann", "", false},
        {"Ann  ", "Example Ltd ", "Ann  ", "Example Ltd ", true},
        {"  ", "Co", "  ", "Co", true},
        {"", "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "' / '" + c.company + "'");
        f.UserNameEdit->setText(c.name);
        f.CoNameEdit->setText(c.company);
        EXPECT_EQ(f.UserNameEdit->text(), c.nameAfter);
        EXPECT_EQ(f.CoNameEdit->text(), c.companyAfter);
        EXPECT_EQ(f.OKButton->isEnabled(), c.next);
        // Cancel can take the keyboard focus only while Next is enabled.
        EXPECT_EQ(f.CancelButton->focusPolicy(), c.next ? Qt::StrongFocus : Qt::NoFocus);
    }
    for (QLineEdit* edit : {f.UserNameEdit, f.CoNameEdit, f.DirNameEdit}) {
        // 300 characters are cut to 254, in the folder field as well as the two names.
        edit->setText(QString(300, 'a'));
        EXPECT_EQ(edit->text().size(), 254);
    }
}

TEST(WizardTest, StoppingEndsSetupWithNothingInstalled) {
    Wizard w;
    // A single Yes is enough: the first Cancel click asks the stop question, and that answer ends
    // Setup without another showing.
    w.boxes.answers = {MsgResult::Yes};
    w.Run({[](TInfo& f) { f.CancelButton->click(); }});
    EXPECT_THAT(w.boxes.Lines(), ElementsAre(::testing::StartsWith("Stopping Setup: ")));
    EXPECT_EQ(w.terminated, 1);
    EXPECT_TRUE(w.started.empty());
    EXPECT_FALSE(Exists(w.home.installFolder));
    // Stopping must also leave the unpacked package where it was, so Setup can be run again from
    // it.
    EXPECT_TRUE(Exists(w.home.package + "/Twk360/tourview"));
}

// Runs the same pages with and without the package. Without it Setup ends after the error box and
// never shows the last page, yet onTerminate must still be called exactly once.
TEST(WizardTest, FinishingUntickedStartsNothingAndAMissingPackageEndsAfterItsBox) {
    for (bool package : {true, false}) {
        SCOPED_TRACE(package ? "package" : "no package");
        Wizard w;
        w.home.places.fullName = "Ann Example";
        // The organisation is written after SetupHome has built its places, so the company
        // expected on the name page has to be looked up later than that.
        w.home.registry->CreateKey(Hive::LocalMachine, kWindowsNtKey);
        w.home.registry->WriteValue(Hive::LocalMachine, kWindowsNtKey, "RegisteredOrganization",
                                    std::string("Example Ltd"));
        if (!package) std::filesystem::remove_all(w.home.package + "/Twk360");
        // Four showings are common to both runs: welcome, licence, name and destination. The third
        // is replaced by one that checks the prefilled names, and the completion page adds a fifth
        // only when there is a package to install.
        std::vector<Step> steps(4, Next);
        steps[2] = [](TInfo& f) {
            EXPECT_EQ(f.CoNameEdit->text(), "Example Ltd");
            // With both names already filled in, the focus starts on the user name and Next is
            // available at once.
            EXPECT_EQ(f.focusWidget(), f.UserNameEdit);
            EXPECT_TRUE(f.OKButton->isEnabled());
            Next(f);
        };
        if (package) steps.push_back(Next);
        w.Run(steps);
        EXPECT_TRUE(w.started.empty());
        EXPECT_EQ(w.terminated, 1);
        EXPECT_EQ(Exists(w.home.installFolder + "/tourview"), package);
        if (package) {
            EXPECT_TRUE(w.boxes.boxes.empty());
        } else {
            EXPECT_THAT(w.boxes.Lines(),
                        ElementsAre(::testing::HasSubstr("failed to copy application files")));
        }
    }
}

TEST(UninstallWindowTest, FourArgumentsRemoveInsteadOfTheWizard) {
    SetupHome h;
    ASSERT_FALSE(h.Install().empty());
    MessageBoxRecorder boxes;
    {
        // Three arguments are one too few for uninstalling, so this window is the wizard. Its
        // timer must stay idle until the window is shown; the block destroys the window before the
        // timer can fire.
        TMain wizard(h.places, {"one", "two", "three"});
        EXPECT_FALSE(wizard.UninstallMode || wizard.Terminated);
        EXPECT_EQ(wizard.windowTitle(), "Compact Download Setup");
        EXPECT_EQ(wizard.TitleWhite->text(), "Rondavue™ Panorama Setup");
        EXPECT_FALSE(wizard.StartTimer.isActive());
        wizard.show();
        EXPECT_TRUE(wizard.StartTimer.isActive());
        EXPECT_EQ(wizard.StartTimer.interval(), 500);
    }
    boxes.answers = {MsgResult::Yes};
    // The whole removal runs inside the constructor, so the one Yes has to be queued beforehand
    // and the outcome can be read without showing the window or running an event loop.
    TMain main(h.places, {kDisplayName, kProgramFileName, kMakerKeyPath, kMutexName});
    EXPECT_TRUE(main.UninstallMode && main.Terminated);
    EXPECT_EQ(main.Outcome, UninstallOutcome::Finished);
    EXPECT_EQ(main.windowTitle(), "Uninstall Tarnwick Rondavue Demo (Vizuzoz) 2.0");
    EXPECT_EQ(main.TitleWhite->text(), "Tarnwick Uninstall");
    EXPECT_EQ(main.size(), QSize(510, 150));
    EXPECT_FALSE(main.StartTimer.isActive());
    EXPECT_THAT(boxes.Lines(), ElementsAre(::testing::StartsWith("Confirm, Please:: "),
                                           ::testing::EndsWith("Start menu icon deleted OK.")));
    EXPECT_FALSE(Exists(h.installFolder));
}

// Tries two folders that could be created but must be refused: the home folder, and one inside the
// package. After each box the page returns with the text as typed.
TEST(WizardTest, ARefusedDestinationComesBackAsTypedWithNothingMoved) {
    Wizard w;
    const std::string twk360 = w.home.package + "/Twk360";
    std::vector<Step> steps(2, Next);
    steps.push_back([](TInfo& f) {
        f.UserNameEdit->setText("Ann");
        f.CoNameEdit->setText("Co");
        Next(f);
    });
    steps.push_back([](TInfo& f) {
        // "~" is taken as the home folder: the box names the full path, while the field still
        // holds "~" on the next showing.
        f.DirNameEdit->setText("~");
        Next(f);
    });
    steps.push_back([&](TInfo& f) {
        EXPECT_EQ(f.windowTitle(), "Destination Directory");
        EXPECT_EQ(f.DirNameEdit->text(), "~");
        f.DirNameEdit->setText(QString::fromStdString(twk360 + "/new"));
        Next(f);
    });
    steps.push_back([&](TInfo& f) {
        EXPECT_EQ(f.DirNameEdit->text().toStdString(), twk360 + "/new");
        // The Yes is queued only now, so neither of the earlier error boxes can use it up and it
        // is there for the stop question.
        w.boxes.answers = {MsgResult::Yes};
        f.CancelButton->click();
    });
    w.Run(steps);
    EXPECT_THAT(w.boxes.Lines(),
                ElementsAre("Tarnwick Setup Error: Error: cannot install into " + w.home.home +
                                " - it is your home folder, a system folder or a folder that "
                                "holds one, which could never be uninstalled. Please choose a "
                                "directory of its own, such as " +
                                w.home.installFolder + ".\n",
                            "Tarnwick Setup Error: Error: cannot install into " + twk360 +
                                "/new - it is the folder Setup installs from, lies inside it or "
                                "holds it. Please choose another directory.\n",
                            ::testing::StartsWith("Stopping Setup: ")));
    EXPECT_TRUE(w.started.empty());
    // Refusal has to come before any folder is made or file moved, or the package would be changed
    // by an attempt that failed.
    EXPECT_FALSE(Exists(twk360 + "/new"));
    EXPECT_EQ(test::ReadFile(twk360 + "/tourview"), "new program");
}

TEST(WizardTest, AProgramThatCannotRunSaysWhy) {
    SetupHome h;
    MessageBoxRecorder boxes;
    // Not executable: execv refuses it before looking at what it holds.
    const std::string program = h.dir.File("tourview");
    h.dir.Write("tourview", "not a program");
    ::chmod(program.c_str(), 0644);
    // Comes back only because the exec fails; a successful one would replace the test process.
    // With no execute bit set at all, even root gets "Permission denied".
    ExecProgram(program);
    EXPECT_THAT(boxes.Lines(), ElementsAre("Tarnwick Setup Error: Error: could not run " + program +
                                           " - Permission denied\n"));
}

}  // namespace
}  // namespace tourview::setup
