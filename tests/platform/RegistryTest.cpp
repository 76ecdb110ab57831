/*
 * Checks the hives by what reaches the disk: a test writes through one Registry and reads the
 * result through another built on the same two ini files. The fixture supplies the temporary
 * folder and both paths, one file for each hive. Around that round trip the tests cover nested
 * keys, refused writes, corrupt or unwritable files and the default paths. The killed-writer test
 * goes below Registry to HiveFile and HiveData, with a forked child storing in a loop while the
 * parent kills it and parses what is left.
 */
#include "Registry.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Files.h"
#include "TestSupport.h"

namespace tourview {
namespace {

// Four levels deep, with spaces and dots in the names, so one CreateKey call has to make several
// parents.
constexpr char kKey[] = "SOFTWARE\\Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0\\2.0";

struct RegistryTest : ::testing::Test {
    test::TempDir dir;
    // Builds a new object on the same two paths at each call; the tests rely on this to read back
    // what an earlier object stored.
    Registry Fresh() const { return Registry(dir.File("m/machine.ini"), dir.File("u/user.ini")); }
};

TEST_F(RegistryTest, ValuesSurviveAFreshOpenWithTheirTypes) {
    Registry reg = Fresh();
    ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, kKey));
    // The NUL is appended as a char because inside the literal it would end the string and "tail"
    // would be lost. Quotes, backslashes, the newline and the tab must survive a line-based file
    // as well.
    const std::string awkward = std::string("a \"quoted\" \\path\\\nline two\tx") + '\0' + "tail";
    // The top bit is set, so a value passed through a signed 32-bit number would come back
    // negative.
    ASSERT_TRUE(reg.WriteValue(Hive::CurrentUser, kKey, "StateBits", std::uint32_t{0x80000201}));
    ASSERT_TRUE(reg.WriteValue(Hive::CurrentUser, kKey, "Text", awkward));
    ASSERT_TRUE(reg.WriteValue(Hive::CurrentUser, kKey, "Empty", std::string()));

    // The first object is still alive here, so its writes must be on disk when WriteValue returns,
    // not when it is destroyed.
    Registry again = Fresh();
    EXPECT_EQ(again.ReadValue(Hive::CurrentUser, kKey, "StateBits"),
              RegValue(std::uint32_t{0x80000201}));
    EXPECT_EQ(again.ReadValue(Hive::CurrentUser, kKey, "Text"), RegValue(awkward));
    EXPECT_EQ(again.ReadValue(Hive::CurrentUser, kKey, "Empty"), RegValue(std::string()));
    // Keys and names compare without case, as the registry does.
    EXPECT_EQ(again.ReadValue(Hive::CurrentUser,
                              "software\\TARNWICK SOFTWARE LTD\\tarnwick "
                              "rondavue demo 2.0\\2.0",
                              "statebits"),
              RegValue(std::uint32_t{0x80000201}));
    // The other hive is a separate store.
    EXPECT_FALSE(again.KeyExists(Hive::LocalMachine, kKey));
    EXPECT_FALSE(again.ReadValue(Hive::LocalMachine, kKey, "StateBits"));
}

TEST_F(RegistryTest, KeysNestAndDeleteWithTheirSubtree) {
    Registry reg = Fresh();
    ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, "A\\B\\C"));
    // "A\Bee" begins with the letters of "A\B": a delete matching on the bare prefix, without the
    // separator, would take it too.
    ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, "A\\Bee"));
    EXPECT_TRUE(reg.KeyExists(Hive::LocalMachine, "A\\B"));  // parents exist too
    EXPECT_TRUE(reg.KeyHasSubkeys(Hive::LocalMachine, "A\\B"));
    EXPECT_FALSE(reg.KeyHasSubkeys(Hive::LocalMachine, "A\\B\\C"));
    ASSERT_TRUE(reg.WriteValue(Hive::LocalMachine, "A\\B\\C", "v", std::uint32_t{1}));

    ASSERT_TRUE(reg.DeleteKey(Hive::LocalMachine, "a\\b"));
    EXPECT_FALSE(reg.KeyExists(Hive::LocalMachine, "A\\B"));
    EXPECT_FALSE(reg.KeyExists(Hive::LocalMachine, "A\\B\\C"));
    EXPECT_TRUE(reg.KeyExists(Hive::LocalMachine, "A\\Bee"));  // a sibling with a longer name stays
    EXPECT_TRUE(reg.KeyHasSubkeys(Hive::LocalMachine, "A"));
}

TEST_F(RegistryTest, WritingNeedsAnExistingKeyAndDeletingNeedsAValue) {
    Registry reg = Fresh();
    // WriteValue does not create a missing key; it returns false until CreateKey has made it.
    EXPECT_FALSE(reg.WriteValue(Hive::CurrentUser, kKey, "StateBits", std::uint32_t{1}));
    ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, kKey));
    EXPECT_FALSE(reg.DeleteValue(Hive::CurrentUser, kKey, "StateBits"));
    ASSERT_TRUE(reg.WriteValue(Hive::CurrentUser, kKey, "StateBits", std::uint32_t{1}));
    EXPECT_TRUE(reg.DeleteValue(Hive::CurrentUser, kKey, "StateBits"));
    EXPECT_FALSE(reg.ReadValue(Hive::CurrentUser, kKey, "StateBits"));
}

TEST_F(RegistryTest, CorruptHiveReadsEmptyAndIsKeptAsideWhenReplaced) {
    // The entries that open with a good [K] line show that parsing is all or nothing: one bad line
    // discards the key before it too. The length 11 keeps the three NULs at the end of the last
    // entry.
    const std::vector<std::string> corrupt = {
        "\"v\"=dword:00000001\n",                    // value before any key
        "[K]\n\"v\"=dword:0001\n",                   // short number
        "[K]\n\"v\"=\"unterminated\n",               // broken text
        "[K]\nv=\"no quotes on the name\"\n",        // bare name
        "[K]\n\"v\"=\"bad escape \\q\"\n",           // unknown escape
        std::string("\x89PNG\r\n\x1a\n\0\0\0", 11),  // not text at all
    };
    for (const auto& text : corrupt) {
        SCOPED_TRACE(text);
        // Overwrites the good hive that the round before left here. That round's user.ini.bad
        // stays in place, so setting a file aside has to replace an older one.
        dir.Write("u/user.ini", text);
        Registry reg = Fresh();
        EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, "K"));
        EXPECT_FALSE(reg.ReadValue(Hive::CurrentUser, "K", "v"));
        ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, "K"));
        EXPECT_EQ(dir.Read("u/user.ini.bad"), text);
        EXPECT_TRUE(Fresh().KeyExists(Hive::CurrentUser, "K"));
    }
}

TEST_F(RegistryTest, UnwritableHiveFailsAloneAndLeavesTheOtherWorking) {
    // A plain file in the place of a folder stops the hive from being created even for root, which
    // file permissions would not.
    dir.Write("blocker", "a file where the machine hive's folder should be");
    Registry reg(dir.File("blocker/machine.ini"), dir.File("u/user.ini"));
    EXPECT_FALSE(reg.CreateKey(Hive::LocalMachine, kKey));
    // A failed store must not leave the key behind in memory.
    EXPECT_FALSE(reg.KeyExists(Hive::LocalMachine, kKey));
    EXPECT_TRUE(reg.CreateKey(Hive::CurrentUser, kKey));
    EXPECT_TRUE(reg.WriteValue(Hive::CurrentUser, kKey, "StateBits", std::uint32_t{2}));
}

TEST_F(RegistryTest, DefaultLocationsFollowTheEnvironment) {
    ::setenv("TOURVIEW_MACHINE_HIVE", "/somewhere/m.ini", 1);
    ::unsetenv("TOURVIEW_USER_HIVE");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(Registry::DefaultHivePath(Hive::LocalMachine), "/somewhere/m.ini");
    EXPECT_EQ(Registry::DefaultHivePath(Hive::CurrentUser), "/cfg/tarnwick/user.ini");
    ::unsetenv("TOURVIEW_MACHINE_HIVE");
    // The answer changes within one process, so the environment has to be read at each call and
    // not remembered.
    EXPECT_EQ(Registry::DefaultHivePath(Hive::LocalMachine), "/var/lib/tarnwick/machine.ini");
}

// A writer killed at arbitrary moments never leaves a torn hive: the file always parses
// and holds one complete version.
TEST_F(RegistryTest, KilledWriterLeavesACompleteHive) {
    // All 4000 values of a version carry the same number, so a file cut short shows in the count
    // and a mix of two versions shows as unequal values.
    auto version = [](std::uint32_t generation) {
        HiveData data;
        auto& values = data.keys["Big\\Key"];
        for (int i = 0; i < 4000; ++i) {
            values["value" + std::to_string(i)] = std::uint32_t(generation);
        }
        return data;
    };
    const std::string path = dir.File("hive.ini");
    // A child killed before its first store still has to leave a complete file, so one is there
    // from the start.
    ASSERT_TRUE(HiveFile(path).Store(version(0)));

    unsigned seed = 12345;
    for (int round = 0; round < 25; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop and so never returns into the test runner; SIGKILL ends
        // it.
        if (child == 0) {
            for (std::uint32_t g = 1;; ++g)
                HiveFile(path).Store(version(g));
        }
        // A fixed seed repeats the same delays in each run. The first step gives 3554416254;
        // shifted right by 8 and taken modulo 20000 that is 4438, so the first sleep is 6438
        // microseconds. The range is 2000 to 21999.
        seed = seed * 1103515245 + 12345;
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + (seed >> 8) % 20000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        // The child has been reaped by now, so nothing writes the file while it is read.
        std::string text;
        ASSERT_EQ(ReadWholeFile(path, text), FileRead::Ok);
        auto parsed = HiveData::Parse(text);
        ASSERT_TRUE(parsed) << "torn hive after round " << round;
        const auto& values = parsed->keys.at("Big\\Key");
        ASSERT_EQ(values.size(), 4000u);
        // Which generation the child had reached is chance, so the values are compared with each
        // other and not with a known number.
        const RegValue first = values.begin()->second;
        for (const auto& [name, value] : values)
            ASSERT_EQ(value, first) << name;
    }
}

}  // namespace
}  // namespace tourview
