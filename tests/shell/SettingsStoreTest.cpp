#include "State.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Texts.h"

namespace tourview {
namespace {

constexpr const char* kKey = texts::kSettingsKey;

struct SettingsStoreTest : ::testing::Test {
    test::TempDir dir;
    Registry registry{dir.File("m/machine.ini"), dir.File("u/user.ini")};
    SettingsStore store{registry, kKey};

    void SetUp() override {
        registry.CreateKey(Hive::LocalMachine, kKey);
        registry.CreateKey(Hive::CurrentUser, kKey);
    }
    void Put(Hive hive, RegValue value) {
        ASSERT_TRUE(registry.WriteValue(hive, kKey, kStateBitsValue, std::move(value)));
    }
    std::uint32_t Bits(Hive hive) {
        auto v = registry.ReadValue(hive, kKey, kStateBitsValue);
        return v ? std::get<std::uint32_t>(*v) : 0xDEADBEEF;
    }
};

TEST_F(SettingsStoreTest, FreshInstallationReadsEveryBitClear) {
    for (std::uint32_t bit = 1; bit <= kStepRound; bit <<= 1) {
        EXPECT_FALSE(store.ReadStateBit(bit)) << bit;
        EXPECT_FALSE(store.ReadUserStateBit(bit)) << bit;
    }
}

TEST_F(SettingsStoreTest, UserCopyWinsEvenWhenZero) {
    Put(Hive::LocalMachine, std::uint32_t{kMusicOff | kSlowGraphicsWarned});
    EXPECT_TRUE(store.ReadStateBit(kMusicOff));  // machine bits apply while the user has none
    EXPECT_TRUE(store.ReadStateBit(kSlowGraphicsWarned));
    EXPECT_FALSE(store.ReadUserStateBit(kSlowGraphicsWarned));  // the user's copy only

    Put(Hive::CurrentUser, std::uint32_t{0});
    EXPECT_FALSE(store.ReadStateBit(kMusicOff));
    EXPECT_FALSE(store.ReadStateBit(kSlowGraphicsWarned));
}

TEST_F(SettingsStoreTest, StateBitsAsTextCountsAsAbsent) {
    Put(Hive::LocalMachine, std::uint32_t{kProductText});
    Put(Hive::CurrentUser, std::string("16"));
    EXPECT_TRUE(store.ReadStateBit(kProductText));  // falls back to the machine's number
    EXPECT_FALSE(store.ReadUserStateBit(kProductText));
}

TEST_F(SettingsStoreTest, WriteSetsAndClearsOneBitInEachHive) {
    Put(Hive::LocalMachine, std::uint32_t{kScrollingTitles});
    Put(Hive::CurrentUser, std::uint32_t{kWidePicturesOff});
    store.WriteStateBit(kMusicOff, true, true);
    EXPECT_EQ(Bits(Hive::LocalMachine), kScrollingTitles | kMusicOff);
    EXPECT_EQ(Bits(Hive::CurrentUser), kWidePicturesOff | kMusicOff);
    store.WriteStateBit(kMusicOff, false, false);
    EXPECT_EQ(Bits(Hive::LocalMachine), kScrollingTitles);
    EXPECT_EQ(Bits(Hive::CurrentUser), kWidePicturesOff | kMusicOff);
}

TEST_F(SettingsStoreTest, UnwritableMachineHiveStillKeepsTheUsersChoice) {
    dir.Write("blocked", "");
    Registry partial(dir.File("blocked/machine.ini"), dir.File("u/user.ini"));
    SettingsStore s(partial, kKey);
    s.WriteStateBit(kMusicOff, true, true);
    EXPECT_TRUE(SettingsStore(partial, kKey).ReadStateBit(kMusicOff));
    EXPECT_TRUE(s.WriteSettingText("Quality", "x", false) == false);
    EXPECT_TRUE(s.WriteSettingText("Quality", "x", true));  // the last write's result
}

TEST_F(SettingsStoreTest, CorruptUserHiveFallsBackToTheMachine) {
    Put(Hive::LocalMachine, std::uint32_t{kStepRound});
    dir.Write("u/user.ini", "[garbage\n");
    EXPECT_TRUE(store.ReadStateBit(kStepRound));
    // A write cannot open the user's key in a hive that reads empty: the file stays as it was.
    store.WriteStateBit(kMusicOff, true, true);
    EXPECT_EQ(dir.Read("u/user.ini"), "[garbage\n");
    EXPECT_EQ(Bits(Hive::LocalMachine), kStepRound | kMusicOff);
    // Re-creating the key (as the next start does) replaces it and keeps the old bytes aside.
    ASSERT_TRUE(registry.CreateKey(Hive::CurrentUser, kKey));
    EXPECT_EQ(dir.Read("u/user.ini.bad"), "[garbage\n");
    store.WriteStateBit(kMusicOff, true, true);
    EXPECT_EQ(Bits(Hive::CurrentUser), kMusicOff);
}

TEST_F(SettingsStoreTest, TextsPreferTheUserAndRespectTheBufferSize) {
    ASSERT_TRUE(store.WriteSettingText("322", "31fps,5/6 - reloaded", true));
    ASSERT_TRUE(registry.WriteValue(Hive::CurrentUser, kKey, "322", std::string("60fps,7/7")));
    std::string text;
    ASSERT_TRUE(store.ReadSettingText("322", text, 64));
    EXPECT_EQ(text, "60fps,7/7");
    EXPECT_TRUE(store.ReadSettingText("322", text, 10));  // 9 characters and the zero byte
    // Too long for both copies: nothing read.
    EXPECT_FALSE(store.ReadSettingText("322", text, 9));
    // Too long for the user's copy only: the machine's is read.
    ASSERT_TRUE(registry.WriteValue(Hive::LocalMachine, kKey, "322", std::string("7fps")));
    ASSERT_TRUE(store.ReadSettingText("322", text, 9));
    EXPECT_EQ(text, "7fps");
    EXPECT_FALSE(store.ReadSettingText("missing", text, 64));
}

}  // namespace
}  // namespace tourview
