// The picture cache and the background worker: which bitmap a picture goes to, read-ahead,
// cancelling, pausing for panoramas, the Retry/Cancel boxes and the worker's priority.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "Clock.h"
#include "JpegFixtures.h"
#include "PictureTexts.h"
#include "Pictures.h"
#include "Registry.h"
#include "Startup.h"
#include "TestSupport.h"
#include "Texts.h"

namespace tourview {
namespace {

using namespace std::chrono_literals;

// Channels are listed red, green, blue, while bitmap rows hold blue first, so ShowsColour compares
// them crosswise.
struct Colour {
    std::uint8_t r, g, b;
};

// -1 means the handler has not run. SetUp puts it back before each test, so a recorded 0 can be
// told from no call at all.
std::atomic<int> endedWithCode{-1};
// Stands in for ending the process, so a test can go on after the program has asked to end and
// check the code it gave.
void RecordEnd(int code) {
    endedWithCode = code;
}

// Runs posted completions until `done` holds; fails the test rather than hang.
bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The condition is tested before any task runs, so a state that already holds returns at once
    // and leaves the queue untouched.
    while (!done()) {
        RunPostedTasks();
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits, without running posted completions, until `done` holds.
bool QueueUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Samples six pixels: the left and right edge of the first, middle and last row. The last row
// matters most, as a load that stopped early leaves it unfilled. JPEG is lossy, so each channel
// may be off by 3: for 200, the values 197 to 203 pass. The bitmap must have at least one row and
// one column.
bool ShowsColour(const Bitmap& bitmap, Colour c) {
    for (int y : {0, bitmap.Height() / 2, bitmap.Height() - 1}) {
        const std::uint8_t* row = bitmap.Row(y);
        for (int x : {0, bitmap.Width() - 1}) {
            if (std::abs(row[x * 3] - c.b) > 3 || std::abs(row[x * 3 + 1] - c.g) > 3 ||
                std::abs(row[x * 3 + 2] - c.r) > 3) {
                return false;
            }
        }
    }
    return true;
}

// A picture file that arrives slowly: a FIFO at the picture's path, fed by a thread. The
// first part goes through a pipe of one page, so once it is written the worker has taken
// all but a page of it and is part-way down the picture. The pipe is then held until
// `release` says so, and closed: the worker meets the end of the file.
class SlowPicture {
  public:
    // `release` is called on the feeder thread, so it must be safe to call while the test runs;
    // the tests here read an atomic. `firstPart` must not exceed the size of `bytes`. The path
    // must be free, since mkfifo fails on an existing file, which is why the tests remove the
    // picture first.
    SlowPicture(std::string path, std::string bytes, std::size_t firstPart,
                std::function<bool()> release)
        : path_(std::move(path)) {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << std::strerror(errno);
        feeder_ = std::thread([this, bytes = std::move(bytes), firstPart, release] {
            int fd = -1;
            // One deadline covers both the wait for a reader and the later hold, so a load that
            // never starts or is never released cannot hang the join.
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
                fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);  // no reader yet: ENXIO
                if (fd < 0) std::this_thread::sleep_for(1ms);
            }
            if (fd < 0) return;
            ::fcntl(fd, F_SETFL, 0);
            ::fcntl(fd, F_SETPIPE_SZ, 4096);
            // The descriptor is back in blocking mode here, so a full pipe makes write wait for
            // the reader instead of failing.
            std::size_t at = 0;
            while (at < firstPart) {
                const ssize_t n = ::write(fd, bytes.data() + at, firstPart - at);
                // A reader that has closed its end gives -1 here, because SetUp ignores SIGPIPE.
                if (n <= 0) break;
                at += std::size_t(n);
            }
            // Example: with 80000 bytes written through a 4096-byte pipe, the reader has taken at
            // least 75904 of them.
            primed_ = true;
            while (!release() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            ::close(fd);
        });
    }
    // The join blocks until `release` returns true or the deadline passes, so the load should be
    // cancelled before the object leaves scope. The path is unlinked afterwards, when the feeder
    // can no longer open it.
    ~SlowPicture() {
        feeder_.join();
        ::unlink(path_.c_str());
    }
    bool Primed() const { return primed_; }

  private:
    std::string path_;
    std::atomic<bool> primed_{false};
    std::thread feeder_;
};

// Builds a shell, a view table and picture files in a temporary directory. Member order matters:
// the shell keeps company with `facts` and `registry`, whose addresses it is given, so they are
// declared first and destroyed after it.
class PictureCacheTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::FakeSystemFacts facts;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    AppShell shell{ShellServices{&facts, &registry, dir.File("tourview"), "", ""}};
    PlaceTable table;
    std::unique_ptr<PictureCache> cache;
    EndProcessFn previousEnd = nullptr;

    // Views: landscape A, portrait B, landscape C, a panorama, a view without a file.
    int a = -1, b = -1, c = -1, pano = -1, missing = -1;
    const Colour colourA{200, 30, 30}, colourB{30, 200, 30}, colourC{30, 30, 200};

    void SetUp() override {
        // Writing to a pipe whose reader has gone would otherwise kill the whole test process when
        // a load is cancelled.
        std::signal(SIGPIPE, SIG_IGN);
        InstallShell(&shell);
        // Must be set before the pictures are written, because FileOf builds its paths on it.
        shell.PictureRoot = dir.Path() + "/data/";
        previousEnd = SetEndProcessHandler(RecordEnd);
        endedWithCode = -1;
        a = AddView("AA01", false, false);
        b = AddView("AA02", true, false);
        c = AddView("AB03", false, false);
        pano = AddView("PA01", false, true);
        missing = AddView("ZZ99", false, false);
        WritePicture(a, colourA);
        WritePicture(b, colourB);
        WritePicture(c, colourC);
        cache = std::make_unique<PictureCache>(table);
    }

    void TearDown() override {
        // The cache goes first, then completions still queued are run while the shell is
        // installed. A task that reaches through `cache` must have run before this, as the pointer
        // is null afterwards.
        cache.reset();
        RunPostedTasks();
        SlideshowVisible = false;
        PanoViewerVisible = false;
        InstallPanoramaOpen(nullptr);
        SetEndProcessHandler(previousEnd);
        InstallShell(nullptr);
    }

    // Returns the new view's index in the table. Exactly four characters are copied, without a
    // terminator, so `code` must have at least four. ViewCount is kept equal to the vector's size.
    int AddView(const char* code, bool portrait, bool panorama) {
        ViewRecord v;
        std::memcpy(v.pictureCode, code, 4);
        if (portrait) v.topics2AndMarks |= kViewPortrait;
        if (panorama) v.viewFlags |= kViewPanorama;
        table.views.push_back(v);
        table.ViewCount = static_cast<int>(table.views.size());
        return table.ViewCount - 1;
    }

    std::string FileOf(int view) { return shell.PictureRoot + PicturePath(table, view); }

    bool Portrait(int view) const { return table.View(view).IsPortrait(); }

    std::string JpegFor(int view, Colour colour) {
        const int w = Portrait(view) ? kPortraitWidth : kLandscapeWidth;
        const int h = Portrait(view) ? kPortraitHeight : kLandscapeHeight;
        // The file name goes into the scrambling, so the bytes belong to this view's file. The
        // temporary path lives until the call ends, which keeps the name pointer valid.
        return test::ScrambledSolidJpeg(FileNameOfPath(FileOf(view)).data(), w, h, colour.r,
                                        colour.g, colour.b);
    }

    void WritePicture(int view, Colour colour) {
        std::filesystem::create_directories(std::filesystem::path(FileOf(view)).parent_path());
        // dir.Write takes a path relative to the directory, so its path and the slash are cut off:
        // /tmp/t/data/A/AA/P001.JPG becomes data/A/AA/P001.JPG.
        dir.Write(FileOf(view).substr(dir.Path().size() + 1), JpegFor(view, colour));
    }

    // A noisy picture for C, large enough that its file takes many pipe refills.
    std::string NoisyJpegForC() {
        // Noise compresses badly, unlike a solid colour, which would give a file too small to stop
        // part-way.
        std::string jpeg = test::EncodeJpeg(kLandscapeWidth, kLandscapeHeight,
                                            test::NoiseRgb(kLandscapeWidth, kLandscapeHeight, 9));
        ScrambleBytes(FileOf(c), jpeg);
        return jpeg;
    }

    // A worker counts as outstanding until its completion has run, so waiting for this needs
    // PumpUntil rather than QueueUntil.
    bool Idle() { return TBackgdOpen::Outstanding(OpenKind::Picture) == 0; }
};

TEST_F(PictureCacheTest, ViewFileNames) {
    EXPECT_EQ(PicturePathFromCode("AB12"), "A/AB/P012.JPG");
    EXPECT_EQ(PicturePathFromCode("KA17"), "K/KA/P017.JPG");
    EXPECT_EQ(PicturePath(table, b), "A/AA/P002.JPG");
    EXPECT_EQ(DataFilePath("A/AB/P012.JPG"), dir.Path() + "/data/A/AB/P012.JPG");
}

TEST_F(PictureCacheTest, BitmapsAlternateAndTakeTheViewsSize) {
    Bitmap* first = cache->GetPicture(a);
    ASSERT_EQ(first, &cache->bitmaps[0]);
    EXPECT_EQ(first->Width(), 768);
    EXPECT_EQ(first->Height(), 512);
    EXPECT_TRUE(ShowsColour(*first, colourA));

    cache->PrefetchPicture(b);
    EXPECT_EQ(cache->fillBitmap, 1);
    Bitmap* second = cache->GetPicture(b);
    ASSERT_EQ(second, &cache->bitmaps[1]);
    EXPECT_EQ(second->Width(), 400);
    EXPECT_EQ(second->Height(), 600);
    EXPECT_TRUE(ShowsColour(*second, colourB));
    EXPECT_TRUE(ShowsColour(*first, colourA)) << "the read-ahead went to the bitmap on show";

    // C takes the bitmap that held A, the one not on show, and B stays intact in the other.
    cache->PrefetchPicture(c);
    EXPECT_EQ(cache->fillBitmap, 0);
    Bitmap* third = cache->GetPicture(c);
    ASSERT_EQ(third, &cache->bitmaps[0]);
    EXPECT_TRUE(ShowsColour(*third, colourC));
    EXPECT_TRUE(ShowsColour(*second, colourB));
    EXPECT_EQ(cache->shownBitmap, 0);
    EXPECT_TRUE(PumpUntil([&] { return Idle(); }));
}

TEST_F(PictureCacheTest, PrefetchOfAPictureHeldOrComingStartsNothing) {
    cache->GetPicture(a);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
    cache->PrefetchPicture(a);
    EXPECT_EQ(TBackgdOpen::Outstanding(OpenKind::Picture), 0);
    EXPECT_EQ(cache->LoadingPictureIndex, -1);

    cache->PrefetchPicture(b);
    cache->PrefetchPicture(b);  // its worker's completion has not run yet
    EXPECT_EQ(TBackgdOpen::Outstanding(OpenKind::Picture), 1);
    EXPECT_TRUE(ShowsColour(*cache->GetPicture(b), colourB));
}

TEST_F(PictureCacheTest, CancelDuringALoadForgetsTheHalfFilledBitmap) {
    std::filesystem::remove(FileOf(c));
    const std::string jpeg = NoisyJpegForC();
    ASSERT_GT(jpeg.size(), 120000u);
    // The pipe stays open until the cancel flag is set, so the worker cannot reach the end of the
    // file before the test cancels it.
    SlowPicture slow(FileOf(c), jpeg, 80000, [&] { return cache->cancel.load(); });

    cache->PrefetchPicture(c);  // the first load: bitmap 0
    ASSERT_EQ(cache->fillBitmap, 0);
    ASSERT_TRUE(PumpUntil([&] { return slow.Primed(); }));
    EXPECT_EQ(cache->LoadingPictureIndex, c);

    // The checks below run without pumping, so the cancel must have settled all this state by the
    // time it returns.
    cache->CancelPictureLoad(true);
    EXPECT_EQ(cache->LoadingPictureIndex, -1);
    EXPECT_EQ(cache->bitmapView[0], -1);
    // The next load goes to the bitmap other than fillBitmap, so stepping back to 1 lets bitmap 0
    // be used again.
    EXPECT_EQ(cache->fillBitmap, 1);
    EXPECT_FALSE(cache->Holds(c));
    // Part-way: the top was decoded, the worker stopped before the bottom.
    const Bitmap& half = cache->bitmaps[0];
    // A row is 768 * 3 = 2304 bytes. The top row must hold something other than zeros, while the
    // bottom row must still be all zeros.
    EXPECT_NE(std::count(half.Row(0), half.Row(0) + 768 * 3, 0), 768 * 3);
    EXPECT_EQ(std::count(half.Row(511), half.Row(511) + 768 * 3, 0), 768 * 3);

    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
    // A cancelled load is not an error, even after its completion has run.
    EXPECT_EQ(cache->errorCode, kPictureOk);
    // The next picture still starts from bitmap 0.
    EXPECT_EQ(cache->GetPicture(a), &cache->bitmaps[0]);
}

TEST_F(PictureCacheTest, PrefetchOfAnotherViewAbandonsTheRunningLoad) {
    // There is one decoder: the new request waits for the old load to stop.
    std::filesystem::remove(FileOf(c));
    SlowPicture slow(FileOf(c), NoisyJpegForC(), 80000, [&] { return cache->cancel.load(); });
    cache->PrefetchPicture(c);
    ASSERT_TRUE(PumpUntil([&] { return slow.Primed(); }));

    cache->PrefetchPicture(a);
    EXPECT_FALSE(cache->Holds(c));
    Bitmap* shown = cache->GetPicture(a);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(ShowsColour(*shown, colourA));
    EXPECT_TRUE(PumpUntil([&] { return Idle(); }));
}

TEST_F(PictureCacheTest, PictureAskedForWhilePausedLoadsAfterTheResume) {
    cache->GetPicture(a);
    cache->PausePictureLoading(true);
    cache->PrefetchPicture(b);
    EXPECT_EQ(cache->deferredView, b);
    EXPECT_EQ(cache->LoadingPictureIndex, -1);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));

    EXPECT_TRUE(cache->ResumePictureLoading());
    EXPECT_FALSE(cache->ResumePictureLoading());
    EXPECT_EQ(cache->deferredView, -1);
    // Nothing waits between the resume and this check, so Holds must also answer true for a
    // picture still on its way.
    EXPECT_TRUE(cache->Holds(b));
    EXPECT_TRUE(ShowsColour(*cache->GetPicture(b), colourB));
}

TEST_F(PictureCacheTest, GetPictureWhilePausedWaitsForTheResume) {
    cache->GetPicture(a);
    cache->PausePictureLoading(true);
    // The panorama load's completion would resume picture loading from the UI queue.
    PostToUiThread([this] { cache->ResumePictureLoading(); });
    // The posted resume can run only if GetPicture drains the queue itself while it waits.
    Bitmap* picture = cache->GetPicture(c);
    EXPECT_FALSE(cache->paused);
    ASSERT_EQ(picture, &cache->bitmaps[1]);
    EXPECT_TRUE(ShowsColour(*picture, colourC));
    EXPECT_TRUE(ShowsColour(cache->bitmaps[0], colourA));
}

TEST_F(PictureCacheTest, GetPictureOfAHeldPictureDoesNotWaitForThePause) {
    Bitmap* shown = cache->GetPicture(a);
    cache->PausePictureLoading(true);
    // Were it to wait, only this resume would free it.
    PostToUiThread([this] { cache->ResumePictureLoading(); });
    EXPECT_EQ(cache->GetPicture(a), shown);
    // Still paused, which shows that GetPicture returned without running the posted resume.
    EXPECT_TRUE(cache->paused);
    EXPECT_TRUE(ShowsColour(*shown, colourA));
    // Lets the posted resume run while the cache still exists; left queued, it would run in
    // TearDown through a null pointer.
    ASSERT_TRUE(PumpUntil([&] { return !cache->paused; }));
}

TEST_F(PictureCacheTest, PauseInterruptsALoadThatTheResumeStartsAgain) {
    const std::string file = FileOf(c);
    std::filesystem::remove(file);
    {
        // The inner scope joins the feeder and removes the FIFO before an ordinary file is written
        // at the same path.
        SlowPicture slow(file, NoisyJpegForC(), 80000, [&] { return cache->cancel.load(); });
        cache->PrefetchPicture(c);
        ASSERT_TRUE(PumpUntil([&] { return slow.Primed(); }));
        cache->PausePictureLoading(true);
        EXPECT_EQ(cache->deferredView, c);
        EXPECT_FALSE(cache->Holds(c));
    }
    WritePicture(c, colourC);
    ASSERT_TRUE(cache->ResumePictureLoading());
    EXPECT_TRUE(ShowsColour(*cache->GetPicture(c), colourC));
}

TEST_F(PictureCacheTest, RetryAfterTheMissingFileAppearsLoadsIt) {
    std::vector<MessageBoxRequest> boxes;
    MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& box) {
        boxes.push_back(box);
        WritePicture(missing, colourC);  // the disc goes back in
        return MsgResult::Retry;
    });
    Bitmap* picture = cache->GetPicture(missing);
    // Restored before the assertions, since a failing ASSERT returns at once and the handler
    // refers to the local `boxes`.
    SetMessageBoxHandler(std::move(previous));

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, texts::kPictureNotFound);
    EXPECT_EQ(boxes[0].caption, texts::kErrorCaption);
    EXPECT_EQ(boxes[0].buttons, MsgButtons::RetryCancel);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(ShowsColour(*picture, colourC));
    EXPECT_FALSE(shell.Quitting);
}

TEST_F(PictureCacheTest, CancelInTheBoxEndsTheProgram) {
    test::MessageBoxRecorder boxes;
    boxes.answers = {MsgResult::Cancel};
    std::filesystem::create_directories(std::filesystem::path(FileOf(missing)).parent_path());
    // The file exists but is no JPEG, so the box must show the text for an unreadable picture, not
    // the one for a missing file.
    dir.Write(FileOf(missing).substr(dir.Path().size() + 1), "not a picture at all");

    // The end handler merely records the code, so control comes back here with a null picture.
    EXPECT_EQ(cache->GetPicture(missing), nullptr);
    EXPECT_EQ(boxes.Lines(), std::vector<std::string>{std::string(texts::kErrorCaption) + ": " +
                                                      texts::kPictureNotRead});
    EXPECT_TRUE(shell.Quitting);
    EXPECT_EQ(endedWithCode, 0);
    EXPECT_EQ(cache->LoadingPictureIndex, -1);
}

// Records which calls arrive and on which thread. It must be constructed on the test's thread, as
// that is the one taken for the UI thread. The flag set by the load steps is atomic because a
// worker writes it.
class FakePanoramaEngine : public PanoramaOpen {
  public:
    std::vector<int> preloads;
    std::atomic<bool> stepsRanOnAnotherThread{false};
    std::thread::id uiThread = std::this_thread::get_id();
    int finishes = 0;
    bool finishedOnWorker = false;

    void PanoPreload(int view) override { preloads.push_back(view); }
    void RunPanoramaLoadSteps() override {
        stepsRanOnAnotherThread = std::this_thread::get_id() != uiThread;
    }
    void PanoFinishLoad(bool onWorker) override {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        ++finishes;
        finishedOnWorker = onWorker;
    }
};

TEST_F(PictureCacheTest, ReleasingTheCacheJoinsAWorkerWhoseCompletionNeverRan) {
    // Nothing drains the UI queue here: the completion stays queued.
    cache->PrefetchPicture(a);
    // The worker itself sets the index back to -1, before its completion runs, so this can be
    // awaited without pumping.
    ASSERT_TRUE(QueueUntil([&] { return cache->LoadingPictureIndex.load() == -1; }));
    EXPECT_EQ(TBackgdOpen::Outstanding(OpenKind::Picture), 1);
    cache->FreePictureCache();
    EXPECT_EQ(TBackgdOpen::Outstanding(OpenKind::Picture), 0);
    // The queued completion comes too late and finds nothing to do.
    RunPostedTasks();
    EXPECT_EQ(TBackgdOpen::Outstanding(OpenKind::Picture), 0);
    EXPECT_EQ(cache->LoadingPictureIndex, -1);
}

TEST_F(PictureCacheTest, PanoramaViewsGoToTheEngine) {
    FakePanoramaEngine engine;
    InstallPanoramaOpen(&engine);
    cache->PrefetchPicture(pano);
    EXPECT_EQ(engine.preloads, std::vector<int>{pano});
    EXPECT_EQ(TBackgdOpen::Outstanding(OpenKind::Picture), 0);
    EXPECT_EQ(cache->GetPicture(pano), nullptr);

    // The load steps run on a worker, then the completion calls PanoFinishLoad on the UI thread
    // with `onWorker` true.
    cache->StartBackgroundOpen(OpenKind::Panorama);
    ASSERT_TRUE(PumpUntil([] { return TBackgdOpen::Outstanding(OpenKind::Panorama) == 0; }));
    EXPECT_TRUE(engine.stepsRanOnAnotherThread);
    EXPECT_EQ(engine.finishes, 1);
    EXPECT_TRUE(engine.finishedOnWorker);
}

TEST_F(PictureCacheTest, WorkerRunsLowWhileTheSlideshowOrViewerIsVisible) {
    // On Linux, getpriority with a thread id gives that thread's own nice value. A new thread
    // inherits its creator's, so this is what a worker should show when neither window is visible.
    const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    struct Case {
        bool slideshow, viewer;
        int expected;
    };
    for (const Case& k : {Case{false, false, base}, Case{true, false, 19}, Case{false, true, 19},
                          Case{true, true, 19}}) {
        SlideshowVisible = k.slideshow;
        PanoViewerVisible = k.viewer;
        // Outside the nice range of -20 to 19, so a worker that never stored its value cannot pass
        // by chance.
        std::atomic<int> nice{-100};
        bool terminated = false;
        TBackgdOpen::Start(
            OpenKind::Picture,
            [&] { nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); },
            [&] { terminated = true; });
        // Both lambdas refer to locals of this loop pass, so the worker has to finish before the
        // next pass begins. `terminated` can be a plain bool because the completion runs on this
        // thread, inside PumpUntil.
        ASSERT_TRUE(PumpUntil([&] { return terminated; }));
        EXPECT_EQ(nice, k.expected) << k.slideshow << k.viewer;
    }
}

}  // namespace
}  // namespace tourview
