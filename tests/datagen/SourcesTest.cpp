// Reading place sources: every fault stops the reading with the file and line.
#include <gtest/gtest.h>

#include "Sources.h"
#include "TestSupport.h"

namespace tourview::datagen {
namespace {

const char kPlace[] =
    R"({"place": "Bath", "region": "Somerset, England", "lat": 51.3811, "lon": -2.3590})";
const char kView[] =
    R"({"scene": "street", "year": 1774, "tours": ["Historic Towns"], "caption": "A crescent."})";

// One row of the table below. The name becomes the last part of the test's name, so it must be
// unique in the table and made of letters and digits, as GoogleTest requires.
struct Fault {
    const char* name;
    // The whole contents of a places file. A std::string and not a pointer, because rows join it
    // from pieces at run time and the row must own the result.
    std::string text;
    // It begins with the line number, so a correctly worded message that blames the wrong line
    // still fails.
    const char* expected;  // the start of the message after "places.jsonl:"
};

// Holds nothing: a row brings all its data in the parameter, and the test body makes a new
// SourceSet, so no row sees what an earlier one left behind.
class SourceFaults : public testing::TestWithParam<Fault> {};

TEST_P(SourceFaults, StopWithFileAndLine) {
    SourceSet set;
    std::string error;
    // The text is handed over in memory. "places.jsonl" is only the label that must come back at
    // the front of the message; no such file is written here.
    EXPECT_FALSE(ParsePlacesText(GetParam().text, "places.jsonl", set, error));
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins with"
    // and anything else gives npos. For UnknownScene the error must begin with places.jsonl:2:
    // unknown scene "volcano"; what follows is left open.
    EXPECT_EQ(error.rfind(std::string("places.jsonl:") + GetParam().expected, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SourceFaults,
    testing::Values(
        Fault{"BrokenJson", std::string(kPlace) + "\n{\"scene\": \"street\",\n",
              "2: not a valid JSON line"},
        Fault{"ViewFirst", std::string("# views need a place\n") + kView + "\n",
              "2: a view before the first place"},
        Fault{"UnknownScene",
              std::string(kPlace) + "\n" +
                  R"({"scene": "volcano", "year": 1, "tours": [], "caption": "x"})" + "\n",
              "2: unknown scene \"volcano\""},
        Fault{"UnknownTour",
              std::string(kPlace) + "\n" +
                  R"({"scene": "street", "year": 1, "tours": ["Pubs"], "caption": "x"})" + "\n",
              "2: unknown tour \"Pubs\""},
        Fault{"UnknownKey",
              std::string(kPlace) + "\n" +
                  R"({"scene": "street", "yaer": 1, "tours": [], "caption": "x"})" + "\n",
              "2: unknown key \"yaer\""},
        Fault{"BadYear",
              std::string(kPlace) + "\n" +
                  R"({"scene": "street", "year": "soon", "tours": [], "caption": "x"})" + "\n",
              "2: \"year\" is neither"},
        Fault{
            "PanoramaWithoutHeading",
            std::string(kPlace) + "\n" +
                R"({"scene": "hills", "year": 1, "tours": [], "caption": "x", "panorama": true})" +
                "\n",
            "2: a panorama needs"},
        Fault{
            "PortraitPanorama",
            std::string(kPlace) + "\n" +
                R"({"scene": "hills", "year": 1, "tours": [], "caption": "x", "panorama": true, "portrait": true, "heading": 3})" +
                "\n",
            "2: a panorama cannot be portrait"},
        Fault{"CaptionTooLong",
              std::string(kPlace) + "\n" +
                  R"({"scene": "hills", "year": 1, "tours": [], "caption": ")" +
                  std::string(200, 'a') + "\"}\n",
              "2: name, region and caption take"},
        Fault{"NotAscii",
              std::string(kPlace) + "\n" +
                  R"({"scene": "hills", "year": 1, "tours": [], "caption": "caf\u00e9"})" + "\n",
              "2: \"caption\" holds characters"},
        Fault{"PlaceWithoutViews", std::string(kPlace) + "\n" + kPlace + "\n" + kView + "\n",
              "1: place without views"},
        Fault{"OutsideBritain",
              R"({"place": "Paris", "region": "France", "lat": 48.85, "lon": 2.35})"
              "\n",
              "1: position outside Britain"},
        Fault{"PictureOutsideFolder",
              std::string(kPlace) + "\n" +
                  R"({"photo": "../secret.jpg", "year": 1, "tours": [], "caption": "x"})" + "\n",
              "2: picture ../secret.jpg: the path must stay inside"},
        Fault{"PictureAbsolute",
              std::string(kPlace) + "\n" +
                  R"({"panorama": "/tmp/p.jpg", "year": 1, "tours": [], "caption": "x"})" + "\n",
              "2: picture /tmp/p.jpg: the path must stay inside"},
        Fault{
            "SceneAndPhoto",
            std::string(kPlace) + "\n" +
                R"({"scene": "hills", "photo": "a.jpg", "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: a view has exactly one of"},
        Fault{
            "PhotoPanorama",
            std::string(kPlace) + "\n" +
                R"({"photo": "a.jpg", "panorama": true, "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: a photo cannot be a panorama"},
        Fault{
            "CropOnPanoramaFile",
            std::string(kPlace) + "\n" +
                R"({"panorama": "p.jpg", "crop": [0, 0, 9, 9], "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: \"crop\" belongs only to photos"},
        Fault{
            "CropNotFourNumbers",
            std::string(kPlace) + "\n" +
                R"({"photo": "a.jpg", "crop": [0, 0, 9], "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: \"crop\" is not [x, y, width, height]"},
        Fault{
            "SphereWidthOnPhoto",
            std::string(kPlace) + "\n" +
                R"({"photo": "a.jpg", "sphere_width": 1024, "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: \"sphere_width\" belongs only to panorama files"},
        Fault{
            "SphereWidthOnDrawnPanorama",
            std::string(kPlace) + "\n" +
                R"({"scene": "hills", "panorama": true, "heading": 3, "sphere_width": 1024, "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: \"sphere_width\" belongs only to panorama files"},
        Fault{
            "SphereWidthOdd",
            std::string(kPlace) + "\n" +
                R"({"panorama": "p.jpg", "sphere_width": 1025, "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: \"sphere_width\" is not an even whole number of pixels from 256 to 16384"},
        Fault{
            "SphereWidthTooLarge",
            std::string(kPlace) + "\n" +
                R"({"panorama": "p.jpg", "sphere_width": 16386, "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: \"sphere_width\" is not an even"},
        Fault{
            "SphereWidthTooSmall",
            std::string(kPlace) + "\n" +
                R"({"panorama": "p.jpg", "sphere_width": 128, "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: \"sphere_width\" is not an even"},
        Fault{
            "SphereWidthNotANumber",
            std::string(kPlace) + "\n" +
                R"({"panorama": "p.jpg", "sphere_width": "4096", "year": 1, "tours": [], "caption": "x"})" +
                "\n",
            "2: \"sphere_width\" is not an even"},
        Fault{"HeadingOnPanoramaFile",
              std::string(kPlace) + "\n" +
                  R"({"panorama": "p.jpg", "heading": 9, "year": 1, "tours": [], "caption": "x"})" +
                  "\n",
              "2: \"heading\" belongs only to drawn panoramas"},
        Fault{"UnknownTime",
              std::string(kPlace) + "\n" +
                  R"({"scene": "hills", "year": 1, "tours": [], "caption": "x", "time": "dusk"})" +
                  "\n",
              "2: unknown time \"dusk\" (one of morning, midday, afternoon, evening, sunset)"},
        Fault{
            "UnknownSeason",
            std::string(kPlace) + "\n" + kView + "\n" +
                R"({"scene": "hills", "year": 1, "tours": [], "caption": "x", "season": "fall"})" +
                "\n",
            "3: unknown season \"fall\""},
        Fault{"WeatherNotAWord",
              std::string(kPlace) + "\n" +
                  R"({"scene": "hills", "year": 1, "tours": [], "caption": "x", "weather": 3})" +
                  "\n",
              "2: \"weather\" is not a string"},
        Fault{"UnsetWordIsNoTime",
              std::string(kPlace) + "\n" +
                  R"({"scene": "hills", "year": 1, "tours": [], "caption": "x", "time": ""})" +
                  "\n",
              "2: \"time\" is empty"},
        Fault{
            "UnknownGround",
            std::string(kPlace) + "\n" +
                R"({"scene": "castle", "year": 1, "tours": [], "caption": "x", "ground": "cliff"})" +
                "\n",
            "2: unknown ground \"cliff\" (one of level, hill, crag, mountain, town)"},
        Fault{
            "GroundOnPhoto",
            std::string(kPlace) + "\n" +
                R"({"photo": "a.jpg", "year": 1, "tours": [], "caption": "x", "ground": "hill"})" +
                "\n",
            "2: \"ground\" belongs only to drawn scenes"},
        Fault{
            "LightOnPhoto",
            std::string(kPlace) + "\n" +
                R"({"photo": "a.jpg", "year": 1, "tours": [], "caption": "x", "weather": "hazy"})" +
                "\n",
            "2: \"weather\" belongs only to drawn scenes"},
        Fault{
            "UnknownForm",
            std::string(kPlace) + "\n" +
                R"({"scene": "monument", "year": 1, "tours": [], "caption": "x", "form": "arch"})" +
                "\n",
            "2: unknown form \"arch\" (one of column, obelisk, statue, cairn, temple, signpost)"},
        Fault{
            "FormOnAnotherScene",
            std::string(kPlace) + "\n" +
                R"({"scene": "castle", "year": 1, "tours": [], "caption": "x", "form": "statue"})" +
                "\n",
            "2: \"form\" belongs only to monument scenes"},
        Fault{"NameNotLetter",
              R"({"place": "10 Downing Street", "region": "London", "lat": 51.5, "lon": -0.12})"
              "\n",
              "1: a place name must begin"}),
    [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// The ring is checked in two stages. ParseCoastText refuses unknown and repeated names line by
// line, while the starting place is judged by FinishSources. Places must be parsed first, since
// coast names are looked up among them.
TEST(Sources, CoastNamesMustExistAndStartInTheNorth) {
    SourceSet set;
    std::string error;
    // Two places far apart in latitude, Bath at 51.3811 and Wick at 58.439, so the northernmost is
    // beyond doubt. Both need a view, or the reading would stop with "place without views" before
    // any coast is read.
    const std::string places =
        std::string(kPlace) + "\n" + kView + "\n" +
        R"({"place": "Wick", "region": "Caithness", "lat": 58.439, "lon": -3.093})"
        "\n" +
        kView + "\n";
    ASSERT_TRUE(ParsePlacesText(places, "p.jsonl", set, error)) << error;
    // The cases work on copies, so names accepted before a fault do not stay in the ring of the
    // next case. The original set keeps an empty ring until the good one at the end.
    SourceSet unknown = set;
    EXPECT_FALSE(ParseCoastText("\"Wick\"\n\"Atlantis\"\n", "coast.jsonl", unknown, error));
    EXPECT_EQ(error, "coast.jsonl:2: no place \"Atlantis\"");
    SourceSet twice = set;
    EXPECT_FALSE(ParseCoastText("\"Wick\"\n# again\n\"Wick\"\n", "coast.jsonl", twice, error));
    EXPECT_EQ(error, "coast.jsonl:3: \"Wick\" is in the ring twice");
    SourceSet south = set;
    // This must succeed: both names exist and neither repeats, so a wrong start is not a parsing
    // fault. An ASSERT, because the next check means nothing if the ring was not read.
    ASSERT_TRUE(ParseCoastText("\"Bath\"\n\"Wick\"\n", "coast.jsonl", south, error));
    EXPECT_FALSE(FinishSources(south, error));
    // Searched for anywhere in the message, since this fault belongs to the ring as a whole and no
    // line number is expected of it.
    EXPECT_NE(error.find("must start at the northernmost place, \"Wick\""), std::string::npos)
        << error;
    // The same two names in the other order are accepted, which shows that the order alone caused
    // the refusal above.
    ASSERT_TRUE(ParseCoastText("\"Wick\"\n\"Bath\"\n", "coast.jsonl", set, error));
    EXPECT_TRUE(FinishSources(set, error)) << error;
}

// One text covers the optional keys both given and left out, so that values read from the file can
// be told from defaults.
TEST(Sources, ReadsPositionsFlagsAndCodes) {
    SourceSet set;
    std::string error;
    // The first place has two views and the second one, to exercise the numbering of codes within
    // a place and across places. The last view is a drawn panorama, so it needs its heading:
    // without one the reading would stop.
    const std::string places =
        R"({"place": "Trafalgar Square", "region": "London, England", "lat": 51.5080, "lon": -0.1281})"
        "\n"
        R"({"scene": "monument", "year": "now", "tours": ["Beautiful Britain", "Oxford University"], "caption": "A column."})"
        "\n"
        R"({"scene": "street", "year": -55, "tours": [], "caption": "A street.", "portrait": true})"
        "\n"
        R"({"place": "Tintagel", "region": "Cornwall", "lat": 50.668, "lon": -4.759})"
        "\n"
        R"({"scene": "ruin", "year": 1233, "tours": ["Coast", "Worship"], "caption": "A ruin.", "panorama": true, "heading": 200, "time": "sunset", "season": "winter", "weather": "hazy", "ground": "crag"})"
        "\n";
    ASSERT_TRUE(ParsePlacesText(places, "p.jsonl", set, error)) << error;
    // The values below are read after both steps, parsing and then finishing, so they describe the
    // finished set and do not tell which step works out a given value.
    ASSERT_TRUE(FinishSources(set, error)) << error;
    // A reference into the set, valid as long as nothing is added to or removed from its places.
    // Index 0 also relies on finishing to keep the places in file order.
    const SourcePlace& london = set.places[0];
    // Charing Cross lies at about (2375, 3893) on the map.
    EXPECT_NEAR(london.x, 2375, 2);
    // The tolerance is two map units either way, as the reference point is itself only
    // approximate.
    EXPECT_NEAR(london.y, 3893, 2);
    EXPECT_TRUE(london.london);
    // The tour is named on a view, yet the flag is read from the place.
    EXPECT_TRUE(london.beautiful);
    // The word "now" is stored as the number 3000, so it sorts after real years. Another word,
    // such as "soon" in BadYear, is refused.
    EXPECT_EQ(london.views[0].year, 3000);
    // The whole mask is compared, 32 + 2 = 34, so a stray extra bit fails as surely as a missing
    // one.
    EXPECT_EQ(london.views[0].topics2, (1u << 5) | (1u << 1));
    EXPECT_TRUE(london.views[1].portrait);
    // Negative years are valid and keep their sign.
    EXPECT_EQ(london.views[1].year, -55);
    const SourceView& ruin = set.places[1].views[0];
    EXPECT_FALSE(set.places[1].london);
    EXPECT_TRUE(ruin.panorama);
    EXPECT_EQ(ruin.heading, 200);
    EXPECT_EQ(ruin.time, DayTime::Sunset);
    EXPECT_EQ(ruin.season, Season::Winter);
    EXPECT_EQ(ruin.weather, Weather::Hazy);
    EXPECT_EQ(ruin.ground, Standing::Crag);
    // Unset comes only from leaving the key out. An empty word in the file is refused, as
    // UnsetWordIsNoTime shows for "time".
    EXPECT_EQ(london.views[0].ground, Standing::Unset);
    EXPECT_EQ(london.views[0].time, DayTime::Unset);  // the place's own light
    EXPECT_EQ(london.views[0].weather, Weather::Unset);
    // This view sets one bit in each of the two masks, 64 here and 8 in topics2; both are compared
    // whole.
    EXPECT_EQ(ruin.topics1, 1u << 6);
    EXPECT_EQ(ruin.topics2, 1u << 3);
    // Codes: two letters of the name, then the number within that folder.
    EXPECT_EQ(ruin.pictureCode, "TI00");
    // Numbering starts again for a new pair of letters: Tintagel's view is the third in the file
    // but has 00, while the two views of Trafalgar Square count 00 and 01.
    EXPECT_EQ(london.views[0].pictureCode, "TR00");
    EXPECT_EQ(london.views[1].pictureCode, "TR01");
}

TEST(Sources, MissingFolderNamesIt) {
    test::TempDir dir;
    SourceSet set;
    std::string error;
    // The temporary folder exists but is empty, so what is missing is the places folder inside it.
    // This is the one case here that reads from disk.
    EXPECT_FALSE(ReadSources(dir.Path(), set, error));
    EXPECT_NE(error.find(dir.Path() + "/places"), std::string::npos) << error;
}

}  // namespace
}  // namespace tourview::datagen
