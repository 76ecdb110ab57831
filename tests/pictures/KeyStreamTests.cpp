// The key stream and the scrambling rule the data files are stored under.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "KeyStream.h"

namespace tourview {
namespace {

TEST(KeyStream, SeedTakesTheFirstFourCharactersOfTheFileName) {
    struct Case {
        std::string a, b;
    };
    const std::vector<Case> cases = {
        {"P012.JPG", "P012"},
        {"A/AB/P012.JPG", "P012.bmp"},
        {"/data/000/518.bmp", "518."},
        {"AB", std::string("AB\0\0", 4)},
    };
    for (const Case& c : cases) {
        KeyRegister a, b;
        a.Seed(c.a);
        b.Seed(c.b);
        EXPECT_EQ(a.state, b.state) << c.a << " / " << c.b;
    }
    KeyRegister p012, p013;
    p012.Seed("P012.JPG");
    p013.Seed("P013.JPG");
    EXPECT_NE(p012.state, p013.state);
}

TEST(KeyStream, KeyBytesTakeManyValues) {
    // A poor feedback mask would fall into a short cycle and give a handful of keys.
    for (const char* name : {"P012.JPG", "000.bmp", "A", "\xE9t\xE9"}) {
        KeyRegister keys;
        keys.Seed(name);
        std::set<int> seen;
        for (int i = 0; i < 20000; ++i)
            seen.insert(keys.NextByte());
        EXPECT_GT(seen.size(), 240u) << name;
    }
}

// The rule exactly as the files are stored: one byte at a time, a fresh key when the run
// count meets 1, and a run of zero or below never meeting it.
std::string ScrambleByTheRule(const std::string& name, std::string bytes) {
    KeyRegister keys;
    keys.Seed(name);
    int key = keys.NextByte();
    long run = 2 * keys.NextByte();
    for (char& c : bytes) {
        c = static_cast<char>(static_cast<std::uint8_t>(c) ^ static_cast<std::uint8_t>(key));
        if (run == 1) {
            key = keys.NextByte();
            run = 2 * keys.NextByte();
        } else {
            run = run - 1;
        }
    }
    return bytes;
}

TEST(Scrambler, FollowsTheRuleAcrossRefillsOfAnySize) {
    const std::string plain = [] {
        std::vector<std::uint8_t> noise = test::NoiseRgb(97, 113, 3);
        return std::string(noise.begin(), noise.end());
    }();
    bool sawStandingRun = false, sawCountingRun = false;
    for (int n = 0; n < 40; ++n) {
        const std::string name = "P" + std::to_string(100 + n * 7) + ".JPG";
        KeyRegister probe;
        probe.Seed(name);
        probe.NextByte();
        if (probe.NextByte() <= 0) {
            sawStandingRun = true;
        } else {
            sawCountingRun = true;
        }

        const std::string expected = ScrambleByTheRule(name, plain);
        // Fed in uneven pieces, as the source's refills and skips would.
        std::string pieces = plain;
        KeyRegister keys;
        keys.Seed(name);
        RunScrambler scrambler;
        scrambler.Attach(keys);
        std::size_t at = 0, step = 1;
        while (at < pieces.size()) {
            const std::size_t count = std::min(step, pieces.size() - at);
            scrambler.Apply(keys, reinterpret_cast<std::uint8_t*>(pieces.data()) + at, count);
            at += count;
            step = step * 3 % 5001 + 1;
        }
        ASSERT_EQ(pieces, expected) << name;
    }
    EXPECT_TRUE(sawStandingRun && sawCountingRun) << "names should cover both kinds of run";
}

TEST(Scrambler, IsItsOwnInverse) {
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 60000u}) {
        std::vector<std::uint8_t> noise = test::NoiseRgb(1, int(size / 3 + 1), std::uint32_t(size));
        const std::string plain(noise.begin(), noise.begin() + std::ptrdiff_t(size));
        std::string bytes = plain;
        ScrambleBytes("K/KA/P017.JPG", bytes);
        if (size >= 4095) {
            EXPECT_NE(bytes, plain) << size;
        }
        ScrambleBytes("P017.JPG", bytes);  // only the name after the folder counts
        EXPECT_EQ(bytes, plain) << size;
    }
}

}  // namespace
}  // namespace tourview
