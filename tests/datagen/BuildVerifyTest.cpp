// Whole data folders: the demo and a small britain subset are built and pass verify; the
// build is deterministic and reuses its cache; damaged copies fail verify with the
// program's message; faulty sources stop the build without touching the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "BuildData.h"
#include "Datatables.h"
#include "Files.h"
#include "KeyStream.h"
#include "TestSupport.h"
#include "Verify.h"

namespace tourview::datagen {
namespace {

namespace fs = std::filesystem;
// Builds complete data folders in a temporary place and checks them from outside, through the
// build's report, verify's answer and the bytes on disk. The fixture builds the demo and a
// six-place subset once, and its tests share both. Damage is done only to a fresh copy of the
// subset, so the order of the tests does not matter. The rebuild test relies on the cache that the
// fixture's demo build filled. Failure tests compare the messages closely, so a change of wording
// has to be made here too.
const std::string kDataSrc = DATA_SRC_DIR;

std::string Slurp(const fs::path& p) {
    std::string s;
    ReadWholeFile(p.string(), s);
    return s;
}

// The data-folder path of the first still picture of a folder's table.
std::string FirstStill(const std::string& folder) {
    // The answer is empty when the table does not load or when every view is a panorama. Verify's
    // messages give paths in this same form, so callers can compare them directly.
    PlaceTable t;
    if (t.ReadPlaceTable(folder + "/") != LoadResult::Ok) return {};
    for (int v = 0; v < t.ViewCount; ++v)
        if (!t.View(v).IsPanorama()) return folder + "/" + t.PictureFileName(v);
    return {};
}

// A copy of some britain places (and the ring among them) as a source folder of its own.
void WriteBritainSubset(const std::string& folder, const std::vector<std::string>& names) {
    fs::create_directories(folder + "/places");
    std::string out;
    for (const auto& entry : fs::directory_iterator(kDataSrc + "/britain/places")) {
        std::ifstream in(entry.path());
        std::string line;
        // Starts false for each file, so nothing before a file's first place line is copied and no
        // choice carries over from the file before.
        bool keep = false;
        while (std::getline(in, line)) {
            // rfind with position 0 is a starts-with test. A place line decides for itself and for
            // the view lines after it, until the next place line.
            if (line.rfind("{\"place\": ", 0) == 0) {
                keep = false;
                // The closing quote is part of the comparison, so a name must match whole:
                // "Westminster" does not also pick a place whose name merely begins with it.
                for (const std::string& n : names)
                    keep = keep || line.rfind("{\"place\": \"" + n + "\"", 0) == 0;
            }
            // The place line itself is copied too, since keep has just been set for it. Lines that
            // do not begin with a brace, such as blank ones, are dropped.
            if (keep && line.rfind("{", 0) == 0) out += line + "\n";
        }
    }
    WriteFileAtomically(folder + "/places/subset.jsonl", out);
    // Every name in this ring must also be among the names passed in, or the ring would refer to a
    // place the subset does not have.
    WriteFileAtomically(folder + "/coast.jsonl",
                        "\"Dunnet Head\"\n\"John o' Groats\"\n\"Land's End\"\n");
}

class DataFolders : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        BuildReport report;
        std::string error;
        // This build fills the cache that the rebuild test later expects to find complete. The
        // subset below passes "-" instead, and so leaves that cache alone.
        ASSERT_TRUE(BuildDataFolder({kDataSrc + "/demo", Demo(), kDataSrc + "/common", Cache(), 2},
                                    report, error))
            << error;
        // Three coast places and three London ones; the verify test expects exactly these counts,
        // so a change here must be made there as well.
        WriteBritainSubset(dir_->File("subset-src"),
                           {"Dunnet Head", "John o' Groats", "Land's End", "Westminster",
                            "Trafalgar Square", "Tower of London"});
        ASSERT_TRUE(BuildDataFolder(
            {dir_->File("subset-src"), Subset(), kDataSrc + "/common", "-", 2}, report, error))
            << error;
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string Demo() { return dir_->File("demo"); }
    static std::string Subset() { return dir_->File("subset"); }
    static std::string Cache() { return dir_->File("demo.cache"); }

    // A copy of the subset folder, damaged by `damage`, and what verify says of it.
    static std::string VerifyDamaged(const std::function<void(const std::string&)>& damage) {
        const std::string copy = dir_->File("damaged");
        // The copy has the same path each time, so what an earlier call damaged is removed first.
        // The fixed path also lets tests spell out the expected message.
        fs::remove_all(copy);
        fs::copy(Subset(), copy, fs::copy_options::recursive);
        damage(copy);
        VerifyReport report;
        std::string problem;
        // Damage that verify does not notice fails the test here. It is an EXPECT because
        // googletest's ASSERT macros work only in functions that return void.
        EXPECT_FALSE(VerifyDataFolder(copy, report, problem));
        return problem;
    }

    static test::TempDir* dir_;
};
test::TempDir* DataFolders::dir_ = nullptr;

TEST(DefaultCommonFolder, IsTheSourceFoldersSiblingHoweverTheFolderIsWritten) {
    // The current folder belongs to the whole process, so it is kept here and put back at the end,
    // before the temporary folder it points into goes out of scope.
    const fs::path cwd = fs::current_path();
    const test::TempDir dir;
    // Only the source folder is made. The common folder need not exist, since weakly_canonical
    // accepts a path whose last parts are missing.
    fs::create_directories(dir.File("guides/mytown"));
    fs::current_path(dir.File("guides/mytown"));
    // Compared with links resolved: the temporary folder may lie under one.
    const fs::path expected = fs::weakly_canonical(dir.File("guides/common"));
    // These spellings defeat simply cutting off the last part of the path: "." has no parent in
    // its text, and cutting "../mytown/" at its final slash leaves the source folder itself.
    const std::string sources[] = {".",
                                   "./",
                                   "../mytown",
                                   "../mytown/",
                                   dir.File("guides/mytown"),
                                   dir.File("guides/mytown") + "/"};
    for (const std::string& source : sources)
        EXPECT_EQ(fs::weakly_canonical(DefaultCommonFolder(source)), expected) << source;
    fs::current_path(cwd);
}

TEST_F(DataFolders, DemoAndSubsetPassVerify) {
    VerifyReport report;
    std::string problem;
    ASSERT_TRUE(VerifyDataFolder(Demo(), report, problem)) << problem;
    EXPECT_EQ(report.places, 1);
    EXPECT_GE(report.views, 6);
    EXPECT_GE(report.panoramas, 2);
    ASSERT_TRUE(VerifyDataFolder(Subset(), report, problem)) << problem;
    EXPECT_EQ(report.places, 6);
    EXPECT_EQ(report.londonPlaces, 3);
    EXPECT_EQ(report.coastPlaces, 3);
    for (const char* f : {"BTab.dat", "Coast.dat", "ExtraText.txt", "000/J0.dat", "000/J1.dat",
                          "000/518.bmp", "mimi.bmp", "mimimi.bmp", "MiniLon.bmp", "LonImage.bmp"}) {
        EXPECT_TRUE(fs::exists(Demo() + "/" + f)) << f;
    }
    // The build works under this name beside the target, and nothing of it may remain after a
    // success.
    EXPECT_FALSE(fs::exists(Demo() + ".building"));
}

TEST_F(DataFolders, RebuildingGivesTheSameBytesAndUsesTheCache) {
    const std::string again = dir_->File("demo-again");
    BuildReport report;
    std::string error;
    // Same sources and same cache as the fixture's demo build, but another target and a last
    // setting of 1 instead of 2, which must not change the bytes.
    ASSERT_TRUE(BuildDataFolder({kDataSrc + "/demo", again, kDataSrc + "/common", Cache(), 1},
                                report, error))
        << error;
    EXPECT_EQ(report.drawn, 0);
    EXPECT_EQ(report.cached, 9);  // eight pictures and the map set
    const std::string fresh = dir_->File("demo-fresh");
    ASSERT_TRUE(
        BuildDataFolder({kDataSrc + "/demo", fresh, kDataSrc + "/common", "-", 2}, report, error))
        << error;
    // With "-" for the cache all nine items are drawn anew, so the comparison below covers drawing
    // as well as copying from the cache.
    EXPECT_EQ(report.drawn, 9);
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(Demo())) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), Demo());
        EXPECT_EQ(Slurp(e.path()), Slurp(fs::path(again) / rel)) << rel;
        EXPECT_EQ(Slurp(e.path()), Slurp(fs::path(fresh) / rel)) << rel;
        ++files;
    }
    // 131 files in all. The count keeps the loop from passing on an empty or incomplete folder,
    // and it has to change when the demo gains or loses a file.
    EXPECT_EQ(files, 1 + 1 + 1 + 2 + 114 + 2 + 2 + 8);
}

TEST_F(DataFolders, VerifyRejectsDamagedCopies) {
    EXPECT_EQ(VerifyDamaged([](const std::string& d) {
                  // Overwriting the first character is enough to make the marker unrecognisable
                  // while the file keeps its length.
                  std::string t = Slurp(d + "/BTab.dat");
                  t[t.find("$$N")] = '#';  // the places section's marker
                  WriteFileAtomically(d + "/BTab.dat", t);
              }),
              dir_->File("damaged") +
                  "/BTab.dat: Data file not understood - is Rondavue Demo correctly installed?");
    EXPECT_EQ(VerifyDamaged([](const std::string& d) {
                  const std::string t = Slurp(d + "/000/203.bmp");
                  WriteFileAtomically(d + "/000/203.bmp", t.substr(0, t.size() / 2));
              }),
              dir_->File("damaged") +
                  "/000/203.bmp: Cannot read data files - is Rondavue Demo correctly installed? "
                  "(BMP pixel data cut short)");
    EXPECT_EQ(VerifyDamaged([](const std::string& d) {
                  // The message names BTab.dat although Coast.dat is damaged, because the table
                  // and the ring are read as one. The subset's places are numbered 0 to 5, so 7 is
                  // no place in it either.
                  std::string t = Slurp(d + "/Coast.dat");
                  t[4] = 7;  // the first entry is no longer place 0... and repeats
                  t[6] = 7;
                  WriteFileAtomically(d + "/Coast.dat", t);
              }),
              dir_->File("damaged") +
                  "/BTab.dat: Data file not understood - is Rondavue Demo correctly installed?");
    // A picture scrambled for another name: plain bytes under one name, scrambled for the other.
    std::string moved;
    const std::string problem = VerifyDamaged([&](const std::string& d) {
        // The path is kept outside the lambda, because the expected message needs it after the
        // damage is done.
        moved = FirstStill(d);
        std::string bytes = Slurp(moved);
        // Scrambling twice under one name restores the bytes, so this call undoes the build's own
        // scrambling. Without it the file would be scrambled twice over.
        ScrambleBytes(FileNameOfPath(moved), bytes);  // back to the plain JPEG
        ScrambleBytes("P0ZZ.JPG", bytes);             // scrambled for a name it does not have
        WriteFileAtomically(moved, bytes);
    });
    // The size comes from the subset's first still. Other places in the subset could put a
    // landscape first and change this text.
    EXPECT_EQ(problem, moved + ": not a 400 x 600 JPEG scrambled under this name");  // a portrait
}

TEST_F(DataFolders, MissingPictureIsReportedAsMissing) {
    std::string gone;
    const std::string problem = VerifyDamaged([&](const std::string& d) {
        gone = FirstStill(d);
        fs::remove(gone);
    });
    EXPECT_EQ(problem, gone + ": missing");
}

TEST_F(DataFolders, FaultySourcesStopTheBuildAndLeaveTheTargetAlone) {
    const std::string src = dir_->File("bad-src");
    fs::create_directories(src + "/places");
    WriteFileAtomically(
        src + "/places/a.jsonl",
        "{\"place\": \"Bath\", \"region\": \"Somerset\", \"lat\": 51.38, \"lon\": -2.36}\n"
        "{\"scene\": \"street\", \"year\": 1774, \"tours\": [], \"caption\": \"A street\"\n");
    const std::string out = dir_->File("kept");
    fs::create_directories(out);
    // A recognisable old file in the target: it must still read "old" after each of the three
    // failed builds below.
    WriteFileAtomically(out + "/BTab.dat", "old");
    BuildReport report;
    std::string error;
    EXPECT_FALSE(BuildDataFolder({src, out, kDataSrc + "/common", "-", 1}, report, error));
    EXPECT_EQ(error, src + "/places/a.jsonl:2: not a valid JSON line");
    EXPECT_EQ(Slurp(out + "/BTab.dat"), "old");
    // A shared source that is missing is named too.
    WriteFileAtomically(
        src + "/places/a.jsonl",
        "{\"place\": \"Bath\", \"region\": \"Somerset\", \"lat\": 51.38, \"lon\": -2.36}\n"
        "{\"scene\": \"street\", \"year\": 1774, \"tours\": [], \"caption\": \"A street\"}\n"
        "{\"scene\": \"street\", \"year\": 1774, \"tours\": [], \"caption\": \"A square\"}\n");
    EXPECT_FALSE(BuildDataFolder({src, out, dir_->File("no-common"), "-", 1}, report, error));
    // Only the start of the message is compared, so the test does not depend on which map source
    // is looked for first. The sources are valid by now, which lets the build get as far as the
    // shared folder.
    EXPECT_EQ(error.rfind(dir_->File("no-common") + "/map/", 0), 0u) << error;
    EXPECT_EQ(Slurp(out + "/BTab.dat"), "old");
    // Without --common, and no common folder beside the source: the message says what to pass.
    EXPECT_FALSE(BuildDataFolder({src, out, "", "-", 1}, report, error));
    // This holds only while no test makes a folder named "common" in the fixture's temporary
    // folder, since that is where the default for bad-src is looked for.
    EXPECT_NE(error.find("pass --common DIR"), std::string::npos) << error;
    EXPECT_EQ(Slurp(out + "/BTab.dat"), "old");
    EXPECT_FALSE(fs::exists(out + ".building"));
}

}  // namespace
}  // namespace tourview::datagen
