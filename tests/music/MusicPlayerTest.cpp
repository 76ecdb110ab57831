// The music player as the start window and the slideshow drive it: a piece plays to its
// own end and notifies then, a replay starts from the beginning, a stop notifies and a
// later play goes on from where it stopped, and a file that is not music fails to open
// with the error. Rendered through the synthesiser's file driver into a WAV file, and
// silently, as on a machine without sound.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MusicPlayer.h"
#include "TestPiece.h"
#include "TestSupport.h"
#include "Texts.h"

namespace tourview {
namespace {

struct Recorded {
    std::vector<MusicNotifyValue> values;
    std::vector<qint64> times;  // ms on the test's clock
};

struct MusicPlayerTest : ::testing::Test {
    test::TempDir dir;
    test::MessageBoxRecorder boxes;
    TMusicPlayer player;
    Recorded notes;
    QElapsedTimer clock;

    void SetUp() override {
        clock.start();
        dir.Write("piece.mid", test::TwoSecondPiece());
        player.FileName = dir.File("piece.mid");
        player.OnNotify = [this] {
            notes.values.push_back(player.NotifyValue());
            notes.times.push_back(clock.elapsed());
        };
    }
    void TearDown() override { SetMusicOutput({}); }

    void Pump(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    bool WaitForNotes(std::size_t count, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (notes.values.size() < count && t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return notes.values.size() >= count;
    }
};

// A 16-bit WAV file's samples, with times in seconds from its start.
struct Wav {
    int rate = 0, channels = 0;
    std::vector<std::int16_t> samples;

    bool Read(const std::string& bytes) {
        std::size_t pos = 12;
        while (pos + 8 <= bytes.size()) {
            std::uint32_t size;
            std::memcpy(&size, bytes.data() + pos + 4, 4);
            const std::string id = bytes.substr(pos, 4);
            if (id == "fmt ") {
                std::uint16_t ch, bits;
                std::uint32_t r;
                std::memcpy(&ch, bytes.data() + pos + 10, 2);
                std::memcpy(&r, bytes.data() + pos + 12, 4);
                std::memcpy(&bits, bytes.data() + pos + 22, 2);
                if (bits != 16) return false;
                channels = ch;
                rate = static_cast<int>(r);
            } else if (id == "data") {
                const std::size_t n = std::min<std::size_t>(size, bytes.size() - pos - 8) / 2;
                samples.resize(n);
                std::memcpy(samples.data(), bytes.data() + pos + 8, n * 2);
                return rate > 0;
            }
            pos += 8 + size + (size & 1);
        }
        return false;
    }
    // The loudest sample between two times.
    int Peak(double from, double to) const {
        int peak = 0;
        const auto first = static_cast<std::size_t>(std::max(0.0, from) * rate) * channels;
        const auto last = std::min(samples.size(), static_cast<std::size_t>(to * rate) * channels);
        for (std::size_t i = first; i < last; ++i)
            peak = std::max(peak, std::abs(int{samples[i]}));
        return peak;
    }
    // The first time from `from` on when the music is clearly audible; -1 for none.
    double Onset(double from) const {
        for (double t = from; t < Seconds(); t += 0.01) {
            if (Peak(t, t + 0.01) > 1000) return t;
        }
        return -1;
    }
    double Seconds() const { return static_cast<double>(samples.size()) / channels / rate; }
};

TEST_F(MusicPlayerTest, APiecePlaysToItsOwnEndAndAReplayStartsFromTheBeginning) {
    for (const char* driver : {"file", "none"}) {
        SCOPED_TRACE(driver);
        const std::string wav = dir.File(std::string(driver) + ".wav");
        SetMusicOutput({driver, wav});
        notes = {};
        // The jingle's sequence: no notification for the open, one at the end of the play.
        player.SetNotify(false);
        ASSERT_TRUE(player.Open());
        Pump(200);
        EXPECT_TRUE(notes.values.empty());
        std::vector<qint64> starts;
        for (int play = 0; play < 2; ++play) {
            starts.push_back(clock.elapsed());
            player.Play();
            ASSERT_TRUE(WaitForNotes(play + 1));
            EXPECT_EQ(notes.values[play], MusicNotifyValue::Successful);
            // At the piece's last event, not seconds later when the synthesiser's player
            // gives up waiting.
            EXPECT_NEAR(notes.times[play] - starts[play], 2000, 300);
        }
        player.Close();
        Pump(300);  // let the last notes die away into the file
        EXPECT_EQ(notes.values.size(), 2u);
        ReleaseMusic();  // closes the WAV file

        if (std::string(driver) == "none") {
            EXPECT_FALSE(MusicAudible());
            continue;
        }
        Wav out;
        ASSERT_TRUE(out.Read(dir.Read(wav.substr(dir.Path().size() + 1))));
        // The two plays as heard: the piece's first note, again as far apart as the plays
        // began, with the piece's own silence between.
        const double first = out.Onset(0), second = out.Onset(first + 1.0);
        ASSERT_GE(first, 0) << "the piece is silent";
        ASSERT_GE(second, 0) << "the replay did not start from the beginning";
        EXPECT_NEAR(second - first, (starts[1] - starts[0]) / 1000.0, 0.3);
        EXPECT_LT(out.Peak(first + 1.5, second - 0.05), out.Peak(first, first + 0.5) / 10);
    }
}

TEST_F(MusicPlayerTest, StopNotifiesAndTheNextPlayGoesOnFromWhereItStopped) {
    SetMusicOutput({"file", dir.File("stop.wav")});
    player.SetNotify(false);
    ASSERT_TRUE(player.Open());
    player.Play();
    Pump(600);
    // A click on the start window: the request on makes the stop notify too, after the
    // play's own notification for being cut short.
    player.SetNotify(true);
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    ASSERT_TRUE(WaitForNotes(2, 500));
    EXPECT_EQ(notes.values, (std::vector<MusicNotifyValue>{MusicNotifyValue::Aborted,
                                                           MusicNotifyValue::Successful}));
    Pump(2000);  // the stopped play never reaches its end
    EXPECT_EQ(notes.values.size(), 2u);

    const qint64 resumed = clock.elapsed();
    player.Play();
    ASSERT_TRUE(WaitForNotes(3));
    EXPECT_NEAR(notes.times[2] - resumed, 2000 - 600, 300);
    EXPECT_EQ(notes.values[2], MusicNotifyValue::Successful);
    player.Close();
    ReleaseMusic();
    // Heard: the first note once; the rest of the piece, played after the stop, is silent.
    Wav out;
    ASSERT_TRUE(out.Read(dir.Read("stop.wav")));
    const double note = out.Onset(0);
    ASSERT_GE(note, 0);
    EXPECT_LT(out.Onset(note + 1.0), 0) << "the play after the stop began again";
}

// Pieces stopped, replaced and closed while the synthesiser renders in its own thread, as
// the intro, a restarted slideshow and the exit credits do: no command may free what the
// rendering still uses. Two players share the synthesiser, as the program's do.
TEST_F(MusicPlayerTest, StoppingAndReplacingPiecesWhileTheSynthesiserRendersIsSafe) {
    SetMusicOutput({"file", dir.File("stress.wav")});
    TMusicPlayer other;
    other.FileName = player.FileName;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> gapUs(0, 3000), action(0, 5);
    int plays = 0;
    for (int round = 0; round < 300; ++round) {
        TMusicPlayer& p = round % 3 == 0 ? other : player;
        if (!p.IsOpen()) {
            ASSERT_TRUE(p.Open());
        }
        switch (action(random)) {
            case 0:  // a stop within the first milliseconds of a play
                p.Play();
                p.Stop();
                break;
            case 1:  // a new play over the running one
                p.Play();
                std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
                p.Play();
                break;
            case 2:
                p.Close();
                break;
            default:
                p.Play();
                break;
        }
        plays += p.IsPlaying();
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
        QCoreApplication::processEvents();
        if (round == 150) {
            // A change of output releases the synthesiser under running plays.
            SetMusicOutput({"file", dir.File("stress" + std::to_string(round) + ".wav")});
        }
    }
    EXPECT_GT(plays, 100);
    // Still playing to the end afterwards.
    other.Close();
    player.Close();
    Pump(50);
    notes = {};
    ASSERT_TRUE(player.Open());
    player.Play();
    ASSERT_TRUE(WaitForNotes(1));
    EXPECT_EQ(notes.values.back(), MusicNotifyValue::Successful);
    player.Close();
    ReleaseMusic();
    Wav out;
    ASSERT_TRUE(out.Read(dir.Read("stress150.wav")));
    EXPECT_GE(out.Onset(0), 0) << "the last play was not heard";
}

TEST_F(MusicPlayerTest, AFileThatIsNotMusicFailsToOpenWithTheError) {
    SetMusicOutput({"none", ""});
    dir.Write("fake.dat", "MThd");
    dir.Write("text.mid", "Not music at all.\n");
    const struct {
        const char* file;
        const char* problem;
        MusicError error;
    } cases[] = {
        {"missing.mid", "cannot be read", MusicError::CannotRead},
        {"fake.dat", "is not a MIDI file", MusicError::NotMidi},
        {"text.mid", "is not a MIDI file", MusicError::NotMidi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        boxes.boxes.clear();
        notes = {};
        player.FileName = dir.File(c.file);
        player.SetNotify(true);
        EXPECT_FALSE(player.Open());
        EXPECT_FALSE(player.IsOpen());
        EXPECT_EQ(player.Error(), c.error);
        EXPECT_EQ(boxes.Lines(), std::vector<std::string>{std::string(texts::kApplicationTitle) +
                                                          ": The music file \"" + player.FileName +
                                                          "\" " + c.problem + "."});
        // The program goes on: a play of the closed player does nothing and says nothing.
        player.Play();
        EXPECT_EQ(player.Error(), MusicError::NotOpen);
        Pump(100);
        EXPECT_TRUE(notes.values.empty());
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    // A stop of a player that is not open is the program's own fault, and says so.
    boxes.boxes.clear();
    player.Stop();
    EXPECT_EQ(boxes.Lines(), std::vector<std::string>{std::string(texts::kApplicationTitle) +
                                                      ": No music file is open."});
}

}  // namespace
}  // namespace tourview
