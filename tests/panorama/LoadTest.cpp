// Loading: the first load's growth, the same-file shortcut, errors and their boxes, size
// limits, fill colours, loading ahead on a worker and cancelling it.
#include <gtest/gtest.h>

#include "PanoFixture.h"

namespace tourview::test {
namespace {

// Builds a picture whose pixel at (x, y) is x * 7 + y, kept to 24 bits, so neighbouring columns
// and rows differ and a misplaced row or column shows up in a comparison. Tests can work out an
// expected pixel by hand instead of storing image data.
FakePicture Plain(int w, int h) {
    return FakePicture{
        w, h, [](int x, int y) { return static_cast<std::uint32_t>((x * 7 + y) & 0xFFFFFF); }};
}

// The first load finds no buffers, allocates them and runs again by itself. Needing to grow is
// therefore not an error the user sees: the call returns true and no box appears.
TEST_F(PanoFixture, FirstLoadAllocatesWithoutABox) {
    Start(32, 640, 480);
    EXPECT_EQ(engine.rowsAllocated, 0);
    ASSERT_TRUE(LoadPicture("/d/A/AB/P012.JPG", Plain(3000, 900)));
    EXPECT_TRUE(boxes.boxes.empty());
    // Sixteen rows more than the picture's height: 900 + 16 = 916, and further down 1000 + 16 =
    // 1016.
    EXPECT_EQ(engine.rowsAllocated, 916);
    EXPECT_TRUE(engine.buffers[0].Allocated());
    EXPECT_TRUE(engine.buffers[1].Allocated());  // memory class 2 keeps two
    EXPECT_EQ(engine.panoWidth, 3000);
    EXPECT_EQ(engine.panoHeight, 900);
    EXPECT_EQ(engine.currentName, "/d/A/AB/P012.JPG");
    // Seeded before the first open and again before the rerun after growing.
    EXPECT_EQ(services.seeds.size(), 2u);
    // The rerun after growing stays inside one pause, so pauses and resumes balance at one each.
    EXPECT_EQ(services.pauses, 1);
    EXPECT_EQ(services.resumes, 1);
    const PackedPixel* row = engine.buffers[engine.currentBuffer].Row(5);
    // Column 10 of row 5 holds 10 * 7 + 5 = 75, which fits in the low byte, so the other two
    // channels are 0.
    EXPECT_EQ(row[10], PackHalved(0, 0, 75));
    // The columns past the right edge repeat the row from its start, so column 3000 equals column
    // 0.
    EXPECT_EQ(row[3000], row[0]);

    // A taller panorama grows the buffers again; a shorter one fits.
    ASSERT_TRUE(LoadPicture("/d/T.JPG", Plain(3000, 1000)));
    EXPECT_EQ(engine.rowsAllocated, 1016);
    ASSERT_TRUE(LoadPicture("/d/S.JPG", Plain(3000, 500)));
    // Buffers grow but do not shrink: 500 rows fit in the 1016 already there.
    EXPECT_EQ(engine.rowsAllocated, 1016);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PanoFixture, MemoryClassOneKeepsOneBufferAndNeverLoadsAhead) {
    services.memory = 100ull << 20;  // exactly 100 MB is class 1
    Start(32, 640, 480);
    EXPECT_EQ(engine.MemoryClass, 1);
    ASSERT_TRUE(LoadPicture("/d/A.JPG", Plain(800, 300)));
    EXPECT_FALSE(engine.buffers[1].Allocated());
    // Loading ahead is also refused while the engine is not started, so this is set to leave the
    // memory class as the only reason for the refusal.
    engine.engineStarted = true;
    engine.PanoPreload(3);
    EXPECT_EQ(services.workers, 0);
    EXPECT_EQ(engine.PanoPreloadingIndex, -1);
    ASSERT_TRUE(LoadPicture("/d/B.JPG", Plain(800, 300)));
    // With a single buffer the second panorama goes into the same one as the first, instead of
    // switching to buffer 1.
    EXPECT_EQ(engine.currentBuffer, 0);
}

TEST_F(PanoFixture, SameFileAtTheSameDepthIsNotReadAgain) {
    Start(16, 640, 480);
    ASSERT_TRUE(LoadPicture("/d/A.JPG", Plain(1200, 400)));
    // Later checks compare against this count rather than a fixed number, because only opens after
    // the first load matter here.
    const int opens = services.source.opens;
    EXPECT_TRUE(engine.PanoLoad("/D/a.jpg"));  // names compare without case
    // A null name with no fill colour stands for the current panorama. It is skipped while the
    // depth matches and read again once the depth changes.
    EXPECT_TRUE(engine.PanoLoad(nullptr));
    EXPECT_EQ(services.source.opens, opens);
    // A new screen depth packs the pixels differently: read again.
    engine.screenDepth = 32;
    EXPECT_TRUE(engine.PanoLoad(nullptr));
    EXPECT_EQ(services.source.opens, opens + 1);
    EXPECT_EQ(engine.panoDepth, 32);
}

// The widest picture that loads has 4095 columns and the tallest 1279 rows. Each limit is tried at
// its last good value and one past it, with the other dimension well inside its range.
TEST_F(PanoFixture, SizeLimits) {
    Start(32, 640, 480);
    struct Case {
        int w, h;
        bool loads;
    } cases[] = {{4095, 100, true}, {4096, 100, false}, {1000, 1279, true}, {1000, 1280, false}};
    for (const Case& c : cases) {
        boxes.boxes.clear();
        // A refused picture shows a Retry/Cancel box, and Cancel ends the load instead of trying
        // the same picture again.
        boxes.answers = {MsgResult::Cancel};
        const bool loaded =
            LoadPicture("/d/" + std::to_string(c.w) + "x" + std::to_string(c.h), Plain(c.w, c.h));
        EXPECT_EQ(loaded, c.loads) << c.w << "x" << c.h;
        EXPECT_EQ(boxes.boxes.size(), c.loads ? 0u : 1u) << c.w << "x" << c.h;
        if (!c.loads) {
            EXPECT_EQ(engine.loadError, c.w > 4095 ? kPanoTooWide : kPanoTooHigh);
        }
    }
    // The 4095-wide panorama repeated exactly one word.
    ASSERT_TRUE(LoadPicture("/d/4095x100", Plain(4095, 100)));
    const PackedPixel* row = engine.buffers[engine.currentBuffer].Row(7);
    EXPECT_EQ(row[4095], row[0]);
    // In row 7 column 0 holds 7 and column 4094 holds 4094 * 7 + 7 = 28665, so the last real
    // column is not mistaken for the repeated one.
    EXPECT_NE(row[4094], row[0]);
}

// The failures come at different stages: opening, header, a row in the middle, finishing, and the
// size check. Too wide shares its box text with an unreadable file, so only loadError tells them
// apart.
TEST_F(PanoFixture, LoadErrorsShowRetryCancelBoxesWithTheFullPath) {
    Start(32, 640, 480);
    ASSERT_TRUE(LoadPicture("/d/ok.JPG", Plain(500, 200)));  // buffers exist
    FakePicture badHeader = Plain(500, 200);
    badHeader.beginFails = true;
    FakePicture badRow = Plain(500, 200);
    badRow.failRow = 50;
    FakePicture badFinish = Plain(500, 200);
    badFinish.finishFails = true;
    struct Case {
        const char* name;
        FakePicture picture;
        bool present;
        int code;
        const char* text;
    } cases[] = {
        {"/d/missing.JPG",
         {},
         false,
         kPanoNotOpened,
         "Cannot open file /d/missing.JPG - connect/switch on network or insert DVD/CD, then "
         "retry"},
        {"/d/header.JPG", badHeader, true, kPanoNotRead,
         "File /d/header.JPG not read - connect/switch on network or insert DVD/CD, then retry"},
        {"/d/row.JPG", badRow, true, kPanoNotRead,
         "File /d/row.JPG not read - connect/switch on network or insert DVD/CD, then retry"},
        {"/d/finish.JPG", badFinish, true, kPanoNotRead,
         "File /d/finish.JPG not read - connect/switch on network or insert DVD/CD, then retry"},
        {"/d/wide.JPG", Plain(5000, 10), true, kPanoTooWide,
         "File /d/wide.JPG not read - connect/switch on network or insert DVD/CD, then retry"},
    };
    for (const Case& c : cases) {
        boxes.boxes.clear();
        boxes.answers = {MsgResult::Cancel};
        // The count keeps rising from case to case, so each case checks its own increase of one.
        const int ends = services.endPrograms;
        // The missing file is left unregistered, which is what makes opening it fail.
        if (c.present) services.source.files[c.name] = c.picture;
        EXPECT_FALSE(engine.PanoLoad(c.name)) << c.name;
        EXPECT_EQ(engine.loadError, c.code) << c.name;
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes.boxes[0].caption, "Rondavue Demo Error");
        EXPECT_EQ(boxes.boxes[0].text, c.text);
        EXPECT_EQ(boxes.boxes[0].buttons, MsgButtons::RetryCancel);
        EXPECT_EQ(services.endPrograms, ends + 1) << "Cancel ends the program";
        // Even the panorama loaded before the failure is dropped: the first case takes the width
        // from 500 to 0, and rendering then returns false.
        EXPECT_EQ(engine.panoWidth, 0);  // no panorama is left current
        EXPECT_FALSE(engine.PanoRender(FullSize, true));
    }
}

TEST_F(PanoFixture, RetryRepeatsUntilTheFileLoads) {
    Start(32, 640, 480);
    boxes.answers = {MsgResult::Retry, MsgResult::Retry};
    // The disc comes back after the second box.
    int shown = 0;
    // The first two attempts fail and each shows a box. The file is added while the second box is
    // up, so the third attempt loads it.
    SetMessageBoxHandler([&](const MessageBoxRequest&) {
        if (++shown == 2) services.source.files["/d/late.JPG"] = Plain(700, 300);
        return MsgResult::Retry;
    });
    EXPECT_TRUE(engine.PanoLoad("/d/late.JPG"));
    // The handler captures locals of this test by reference, so it must be removed before they go
    // out of scope.
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(engine.panoWidth, 700);
    EXPECT_EQ(services.endPrograms, 0);
}

// A null name with a fill colour produces a panorama of a fixed 3880 by 1125 without opening a
// file.
TEST_F(PanoFixture, FillColourLoadsWithoutAFile) {
    Start(16, 640, 480);
    ASSERT_TRUE(engine.PanoLoad(nullptr, 0x002840));
    EXPECT_EQ(services.source.opens, 0);
    EXPECT_EQ(engine.panoWidth, 3880);
    EXPECT_EQ(engine.panoHeight, 1125);
    const PanoBuffer& b = engine.buffers[engine.currentBuffer];
    const PackedPixel expected = PackSpreadDithered(0, 0x28, 0x40);  // no dither
    for (int y : {0, 600, 1124}) {
        // Columns 3880 and 4095 lie past the picture's width, so the fill has to cover the
        // repeated columns as well.
        for (int x : {0, 1, 3879, 3880, 4095})
            EXPECT_EQ(b.Row(y)[x], expected) << x << "," << y;
    }
    EXPECT_TRUE(engine.currentName.empty());
}

TEST_F(PanoFixture, PreloadedPanoramaIsTakenOverWithoutReading) {
    Start(32, 640, 480);
    engine.engineStarted = true;
    services.source.files[services.ViewPath(4)] = Plain(2000, 700);
    engine.PanoPreload(4);  // the first load ahead grows the buffers on a second worker
    EXPECT_EQ(engine.PanoPreloadingIndex, 4);
    // The worker's result is taken up only when the pending UI work runs. Until then view 4 counts
    // as loading, and afterwards as loaded but not current.
    services.ProcessPendingUiWork();
    EXPECT_EQ(services.workers, 2);
    EXPECT_EQ(engine.PanoPreloadingIndex, -1);
    EXPECT_EQ(engine.PanoPreloadedIndex, 4);
    EXPECT_EQ(services.resumes, 1);
    EXPECT_EQ(engine.panoWidth, 0);  // not current yet

    const int opens = services.source.opens;
    // The last argument is the view index. It matches the view loaded ahead, so its filled buffer
    // becomes current and the file is not opened again.
    ASSERT_TRUE(engine.PanoLoad(services.ViewPath(4).c_str(), 0, 4));
    EXPECT_EQ(services.source.opens, opens);
    EXPECT_EQ(engine.panoWidth, 2000);
    EXPECT_EQ(engine.currentBuffer, engine.fillBuffer);
    EXPECT_EQ(engine.PanoPreloadedIndex, -1);
    EXPECT_TRUE(boxes.boxes.empty());

    // The next view loads ahead into the other buffer while this one stays current.
    services.source.files[services.ViewPath(5)] = Plain(2000, 600);
    const int current = engine.currentBuffer;
    engine.PanoPreload(5);
    services.ProcessPendingUiWork();
    EXPECT_EQ(engine.PanoPreloadedIndex, 5);
    EXPECT_EQ(engine.fillBuffer, 1 - current);
    EXPECT_EQ(engine.currentBuffer, current);
    // Still the 700 rows of view 4. The 600 of view 5 count only once that view is made current.
    EXPECT_EQ(engine.panoHeight, 700);
    // Asking again for the view loaded ahead does nothing.
    const int workers = services.workers;
    engine.PanoPreload(5);
    EXPECT_EQ(services.workers, workers);
    // A foreground load of another view overwrites the fill buffer: 5 is forgotten.
    services.source.files["/d/other.JPG"] = Plain(900, 300);
    // View 9 is not the one loaded ahead, so it is read from its file into the buffer that held
    // view 5.
    ASSERT_TRUE(engine.PanoLoad("/d/other.JPG", 0, 9));
    EXPECT_EQ(engine.PanoPreloadedIndex, -1);
}

TEST_F(PanoFixture, CancelledPreloadShowsNoBox) {
    Start(32, 640, 480);
    engine.engineStarted = true;
    // This load gives the engine a current panorama and buffers large enough for the next one, so
    // the load ahead has no need to grow them.
    ASSERT_TRUE(LoadPicture("/d/first.JPG", Plain(1000, 400)));
    services.source.files[services.ViewPath(8)] = Plain(1000, 400);
    // Cancels from inside the reading, at row 100 of 400, so the load is stopped partway rather
    // than before it starts.
    services.source.onRow = [&](int row) {
        if (row == 100) engine.PanoCancelPreload(false);
    };
    engine.PanoPreload(8);
    services.source.onRow = nullptr;
    EXPECT_EQ(engine.PanoPreloadingIndex, -1);
    EXPECT_EQ(engine.PanoPreloadedIndex, -1);
    // Taken after the cancel but before the UI work runs, to show that a cancelled load still
    // resumes once when its completion is handled.
    const int resumes = services.resumes;
    services.ProcessPendingUiWork();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(services.resumes, resumes + 1);
    EXPECT_EQ(services.endPrograms, 0);
    EXPECT_EQ(engine.panoWidth, 1000);  // the current panorama is untouched
}

TEST_F(PanoFixture, PreloadWaitsForTheEngineAndForegroundLoads) {
    Start(32, 640, 480);
    engine.PanoPreload(2);  // not started
    EXPECT_EQ(services.workers, 0);
    engine.engineStarted = true;
    // The engine is started by now, so a foreground load in progress is the only thing left to
    // hold the worker back.
    engine.foregroundLoad = true;
    engine.PanoPreload(2);
    EXPECT_EQ(services.workers, 0);
}

TEST_F(PanoFixture, ShutdownFreesEverything) {
    Start(32, 640, 480);
    ASSERT_TRUE(LoadPicture("/d/A.JPG", Plain(1000, 400)));
    // Draws a frame first, so shutdown is tried on an engine that has been in use.
    engine.PanoRender(FullSize, true);
    engine.qualityRecords.push_back(QualityRecord{});  // a test's result kept for this run
    engine.PanoShutdown();
    EXPECT_TRUE(engine.qualityRecords.empty());
    EXPECT_FALSE(engine.buffers[0].Allocated());
    EXPECT_FALSE(engine.buffers[1].Allocated());
    EXPECT_EQ(engine.display, nullptr);
    EXPECT_EQ(engine.dither, nullptr);
    // Rendering after shutdown returns false, as it does when no panorama is current.
    EXPECT_FALSE(engine.PanoRender(FullSize, true));
}

}  // namespace
}  // namespace tourview::test
