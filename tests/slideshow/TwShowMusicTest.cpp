// The slideshow's music: which piece plays, the pause between playings, the music button,
// a piece that cannot be opened, and silence whenever the show is left.
#include <QToolButton>

#include <functional>

#include "ShowFixture.h"

namespace tourview {
namespace {

using test::kCoast;
using test::ShowFixture;
using test::SilentTune;

struct ShowMusic : ShowFixture {
    void OpenWithMusic() {
        const int a = AddPlace("Ashford", 1700, 3900, {Still("The quay.", kCoast)});
        const int b = AddPlace("Beer", 1800, 4000, {Still("The beach.", kCoast)});
        writer.SetCoastOrder({a, b});
        options.musicOn = true;
        ASSERT_NO_FATAL_FAILURE(Open());
    }
    std::string J1() const { return shell->DataPath("000/J1.dat"); }
};

TEST_F(ShowMusic, MusicOffDuringThePauseGivesNoReplayAndOnAgainStartsAfresh) {
    ASSERT_NO_FATAL_FAILURE(OpenWithMusic());
    dir.Write("data/000/J1.dat", SilentTune(1));
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, 0));
    EXPECT_TRUE(st.musicOn);
    EXPECT_TRUE(show->ShowMusic.IsPlaying());
    EXPECT_EQ(show->ShowMusic.FileName, J1());

    // The piece's end starts the pause before the next playing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return show->MusicRepTimer.isActive(); }, 5000));
    EXPECT_EQ(show->MusicRepTimer.interval(), 5000);
    EXPECT_FALSE(show->ShowMusic.IsPlaying());

    show->MusicButton->click();
    EXPECT_FALSE(st.musicOn);
    EXPECT_FALSE(show->ShowMusic.IsOpen());
    EXPECT_EQ(musicBox, std::vector<bool>{false});
    show->MusicRepTimerTimer();  // a replay that was already due
    show->ShowMusicNotify();     // a late notification
    EXPECT_FALSE(show->ShowMusic.IsPlaying());
    EXPECT_FALSE(show->ShowMusic.IsOpen());
    EXPECT_FALSE(show->MusicRepTimer.isActive());

    show->MusicButton->click();
    EXPECT_TRUE(st.musicOn);
    EXPECT_TRUE(show->ShowMusic.IsPlaying());
    EXPECT_LT(show->ShowMusic.PositionMs(), 500.0);
    EXPECT_EQ(musicBox, (std::vector<bool>{false, true}));
    EXPECT_TRUE(boxes.boxes.empty());
}

// Stop, Go back and Exit, each while the music pauses between two playings.
struct LeavingShow : ShowMusic, ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(LeavingShow, SilencesTheMusic) {
    ASSERT_NO_FATAL_FAILURE(OpenWithMusic());
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, 0));
    ASSERT_TRUE(show->ShowMusic.IsPlaying());
    show->ShowMusicNotify();
    ASSERT_TRUE(show->MusicRepTimer.isActive());

    QToolButton* buttons[] = {show->StopButton, show->GoBackButton, show->SpeedButton1};
    buttons[GetParam().second]->click();
    EXPECT_FALSE(show->isVisible());
    EXPECT_FALSE(st.musicOn);
    EXPECT_FALSE(show->ShowMusic.IsOpen());
    EXPECT_FALSE(show->MusicRepTimer.isActive());
    show->MusicRepTimerTimer();
    EXPECT_FALSE(show->ShowMusic.IsPlaying());
    EXPECT_TRUE(musicBox.empty());  // the saved choice stays as it was
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingShow,
                         ::testing::Values(std::pair{"Stop", 0}, std::pair{"GoBack", 1},
                                           std::pair{"Exit", 2}),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(ShowMusic, MusicThatCannotBeOpenedIsReportedAndTheShowGoesOnWithout) {
    ASSERT_NO_FATAL_FAILURE(OpenWithMusic());
    dir.Write("data/000/J1.dat", "not a tune");  // readable, so the layout passed
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, 0));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.Lines()[0].find("J1.dat"), std::string::npos) << boxes.Lines()[0];
    EXPECT_FALSE(st.musicOn);
    EXPECT_FALSE(show->ShowMusic.IsOpen());
    EXPECT_TRUE(show->FirstPicTimer.isActive());
    EXPECT_EQ(show->FirstPicTimer.interval(), 6000);
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    EXPECT_EQ(st.shownView, FirstView(0));

    // The button tries again, fails again, and leaves the saved choice alone.
    show->MusicButton->click();
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_FALSE(st.musicOn);
    EXPECT_TRUE(musicBox.empty());
}

// "Music I Have Loaded" plays the user's piece, or the standard one when there is none.
struct UserMusic : ShowMusic, ::testing::WithParamInterface<bool> {};

TEST_P(UserMusic, PlaysTheLoadedPieceOrElseTheStandardOne) {
    const bool loaded = GetParam();
    options.userMusic = true;
    ASSERT_NO_FATAL_FAILURE(OpenWithMusic());
    if (loaded) dir.Write("data/000/UserMusic.mid", SilentTune(30));
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, 0));
    EXPECT_EQ(show->ShowMusic.FileName, loaded ? shell->DataPath("000/UserMusic.mid") : J1());
    EXPECT_TRUE(st.musicOn);
    EXPECT_TRUE(show->ShowMusic.IsPlaying());
    EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Loaded, UserMusic, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Loaded" : "NoneLoaded"; });

}  // namespace
}  // namespace tourview
