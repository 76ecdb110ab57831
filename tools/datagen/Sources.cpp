/*
 * Builds a SourceSet from a source folder: the place files in name order, then the optional coast
 * ring and two optional companion texts, and last a pass of cross-checks that also derives map
 * positions and picture codes. The order matters, because the ring refers to places by index and
 * the final pass needs the finished list. Each place line opens a place and the view lines after
 * it belong to that place. Parsing stops at the first problem: the helpers return false and leave
 * a "file:line: reason" message, so on failure the set may be partly filled.
 */
#include "Sources.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Files.h"
#include "MapFrame.h"
#include "SpherePicture.h"

namespace tourview::datagen {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Limit for name, region and caption together with the separators counted in ParsePlacesText. The
// message there spells the number out, so change both together.
constexpr int kViewTextBytes = 220;
constexpr int kExtraTextMax = 254;  // 255 with its line break
constexpr int kStartHereMax = 199;
// Below this a sphere shows too little to be worth a view.
constexpr int kSphereWidthMin = 256;

bool Fail(std::string& error, const std::string& file, int line, const std::string& what) {
    error = file + ":" + std::to_string(line) + ": " + what;
    return false;
}

// Names, regions and captions become 8-bit text in the table; keep them plain.
bool PlainText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative.
        // Accepted are 0x20 to 0x7E, so tabs, line breaks and any UTF-8 multi-byte character are
        // refused.
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F;
    });
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Walks a text line by line without copying. The lines are views into the text, which must outlive
// them, and number is that of the line just returned, counted from 1. "a\r\nb\n" gives "a" and "b"
// and no empty third line.
struct LineReader {
    std::string_view text;
    std::size_t at = 0;
    int number = 0;
    bool Next(std::string_view& line) {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // For a last line without a line break this goes one past the size, which the test at the
        // top of Next also takes as the end.
        at = end + 1;
        ++number;
        return true;
    }
};

bool Skippable(std::string_view line) {
    // Indentation before '#' is allowed. Skipped lines still count in the reader's number, so
    // messages point at the true line.
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

bool ParseJsonLine(std::string_view line, const std::string& file, int number, json& out,
                   std::string& error) {
    // The final false turns exceptions off: bad input comes back as a discarded value, which
    // becomes an ordinary error message. Anything left over after the value makes the line invalid
    // too.
    out = json::parse(line.begin(), line.end(), nullptr, false);
    if (out.is_discarded()) return Fail(error, file, number, "not a valid JSON line");
    return true;
}

// Refuses keys outside the list, so that a misspelt optional key is reported instead of being
// silently ignored. A new key must be added to the caller's list as well as read.
bool CheckKeys(const json& object, std::initializer_list<std::string_view> allowed,
               const std::string& file, int number, std::string& error) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
            return Fail(error, file, number, "unknown key \"" + it.key() + "\"");
        }
    }
    return true;
}

// An absent optional key succeeds and leaves out as it was, so the caller's default stands. A key
// that is present must hold a non-empty plain string even when it is optional.
bool GetString(const json& o, const char* key, bool required, std::string& out,
               const std::string& file, int number, std::string& error) {
    auto it = o.find(key);
    if (it == o.end()) {
        if (required) return Fail(error, file, number, std::string("missing \"") + key + "\"");
        return true;
    }
    if (!it->is_string())
        return Fail(error, file, number, std::string("\"") + key + "\" is not a string");
    out = it->get<std::string>();
    if (out.empty()) return Fail(error, file, number, std::string("\"") + key + "\" is empty");
    if (!PlainText(out)) {
        return Fail(error, file, number,
                    std::string("\"") + key + "\" holds characters outside plain ASCII");
    }
    return true;
}

bool GetNumber(const json& o, const char* key, double& out, const std::string& file, int number,
               std::string& error) {
    auto it = o.find(key);
    if (it == o.end()) return Fail(error, file, number, std::string("missing \"") + key + "\"");
    // Whole and fractional numbers both pass; a number written in quotes does not.
    if (!it->is_number())
        return Fail(error, file, number, std::string("\"") + key + "\" is not a number");
    out = it->get<double>();
    return true;
}

bool GetFlag(const json& o, const char* key, bool& out, const std::string& file, int number,
             std::string& error) {
    auto it = o.find(key);
    // An absent flag keeps the value the caller's field already has.
    if (it == o.end()) return true;
    if (!it->is_boolean())
        return Fail(error, file, number, std::string("\"") + key + "\" is not true or false");
    out = it->get<bool>();
    return true;
}

bool ParsePlace(const json& o, const std::string& file, int number, SourcePlace& place,
                std::string& error) {
    if (!CheckKeys(o, {"place", "region", "lat", "lon"}, file, number, error)) return false;
    place.file = file;
    place.line = number;
    if (!GetString(o, "place", true, place.name, file, number, error)) return false;
    if (!GetString(o, "region", true, place.region, file, number, error)) return false;
    // GetString has refused an empty name, so index 0 exists. The letter also means that
    // AssignPictureCodes finds at least one letter in the name.
    if (!IsLetter(place.name[0])) {
        return Fail(error, file, number, "a place name must begin with a letter");
    }
    if (!GetNumber(o, "lat", place.lat, file, number, error)) return false;
    if (!GetNumber(o, "lon", place.lon, file, number, error)) return false;
    // A coarse box in degrees, limits included; FinishSources later tests the projected point
    // against the map. It catches swapped coordinates: 51.5, -0.1 entered the wrong way round
    // gives a latitude of -0.1 and is refused.
    if (place.lat < 49 || place.lat > 61 || place.lon < -11 || place.lon > 3) {
        return Fail(error, file, number, "position outside Britain");
    }
    return true;
}

// A picture path as a source line writes it: relative to the source folder and inside it.
bool PicturePathOk(const std::string& path) {
    // Judged by spelling alone, without touching the disk. The root name test matters on Windows,
    // where "C:a.jpg" has a drive and yet is not absolute. Any ".." part is refused, even in
    // "a/../b.jpg", which would end up inside the folder.
    const fs::path p(path);
    if (p.is_absolute() || p.has_root_name()) return false;
    for (const fs::path& part : p) {
        if (part == "..") return false;
    }
    return true;
}

bool GetPictureFile(const json& o, const char* key, std::string& out, const std::string& file,
                    int number, std::string& error) {
    if (!GetString(o, key, true, out, file, number, error)) return false;
    if (!PicturePathOk(out)) {
        return Fail(error, file, number,
                    "picture " + out + ": the path must stay inside the source folder");
    }
    return true;
}

bool GetCropBox(const json& o, const std::string& file, int number, SourceView& view,
                std::string& error) {
    auto crop = o.find("crop");
    if (crop == o.end()) return true;
    // Relies on ParseView having set pictureFile and panorama already, so this must be called
    // after the picture kind is settled.
    if (view.pictureFile.empty() || view.panorama) {
        return Fail(error, file, number, "\"crop\" belongs only to photos");
    }
    if (!crop->is_array() || crop->size() != 4 ||
        !std::all_of(crop->begin(), crop->end(), [](const json& v) {
            // The type is tested first because get would throw on a string or a list. The upper
            // limit keeps the four values within int for the conversion below.
            return v.is_number_integer() && v.get<long long>() >= 0 &&
                   v.get<long long>() <= 1'000'000;
        })) {
        return Fail(error, file, number, "\"crop\" is not [x, y, width, height] in whole pixels");
    }
    view.crop = CropBox{(*crop)[0].get<int>(), (*crop)[1].get<int>(), (*crop)[2].get<int>(),
                        (*crop)[3].get<int>()};
    // x and y may be 0, a width or height may not. The picture is not opened here, so whether the
    // box fits inside it is not checked at this point.
    if (view.crop->width == 0 || view.crop->height == 0) {
        return Fail(error, file, number, "\"crop\" has no area");
    }
    return true;
}

// The width a full sphere is kept at in the data folder (its height half of it).
bool GetSphereWidth(const json& o, const std::string& file, int number, SourceView& view,
                    std::string& error) {
    auto width = o.find("sphere_width");
    if (width == o.end()) return true;
    if (view.pictureFile.empty() || !view.panorama) {
        return Fail(error, file, number, "\"sphere_width\" belongs only to panorama files");
    }
    // The width must be even so that half of it is a whole height: 4096 gives 2048. Both limits
    // are allowed values.
    if (!width->is_number_integer() || width->get<long long>() < kSphereWidthMin ||
        width->get<long long>() > SpherePicture::kMaxWidth || width->get<long long>() % 2 != 0) {
        return Fail(error, file, number,
                    "\"sphere_width\" is not an even whole number of pixels from " +
                        std::to_string(kSphereWidthMin) + " to " +
                        std::to_string(SpherePicture::kMaxWidth));
    }
    view.sphereWidth = static_cast<int>(width->get<long long>());
    return true;
}

// One of the words of a scene key ("time", "season", "weather", "ground"), or unset when
// absent.
template <class E>
bool GetWord(const json& o, const char* key, std::optional<E> (*lookup)(std::string_view),
             const char* words, E& out, const std::string& file, int number, std::string& error) {
    // An absent key leaves the enum at the value it had, Unset in a fresh view. The list in words
    // serves only the message, so it has to be kept in step with the array that lookup searches.
    if (!o.contains(key)) return true;
    std::string word;
    if (!GetString(o, key, false, word, file, number, error)) return false;
    const auto value = lookup(word);
    if (!value) {
        return Fail(error, file, number,
                    std::string("unknown ") + key + " \"" + word + "\" (one of " + words + ")");
    }
    out = *value;
    return true;
}

// The light a drawn scene is shown in and the ground its landmark stands on; a picture file
// brings its own.
bool GetLight(const json& o, const std::string& file, int number, SourceView& view,
              std::string& error) {
    if (!view.pictureFile.empty()) {
        for (const char* key : {"time", "season", "weather", "ground"}) {
            if (o.contains(key)) {
                return Fail(error, file, number,
                            std::string("\"") + key + "\" belongs only to drawn scenes");
            }
        }
        return true;
    }
    // The chain stops at the first bad word, so the message is about that key and later keys are
    // not looked at.
    return GetWord<DayTime>(o, "time", DayTimeFromName,
                            "morning, midday, afternoon, evening, sunset", view.time, file, number,
                            error) &&
           GetWord<Season>(o, "season", SeasonFromName, "spring, summer, autumn, winter",
                           view.season, file, number, error) &&
           GetWord<Weather>(o, "weather", WeatherFromName, "clear, hazy, overcast", view.weather,
                            file, number, error) &&
           GetWord<Standing>(o, "ground", StandingFromName, "level, hill, crag, mountain, town",
                             view.ground, file, number, error);
}

// Fills one view from its line. The picture kind is settled first, since the later checks on crop,
// sphere width, heading, light and form depend on pictureFile, panorama and scene. The view must
// be fresh: tour bits are added to what it holds, and absent keys keep its defaults.
bool ParseView(const json& o, const std::string& file, int number, SourceView& view,
               std::string& error) {
    if (!CheckKeys(o,
                   {"scene", "photo", "year", "tours", "caption", "portrait", "panorama", "heading",
                    "crop", "time", "season", "weather", "ground", "form", "sphere_width"},
                   file, number, error)) {
        return false;
    }
    view.file = file;
    view.line = number;
    // A view is drawn from a scene kind, or made from a picture file of the source folder.
    auto panorama = o.find("panorama");
    // "panorama" has two meanings: a string names a picture file, while true or false marks a
    // drawn scene. Only the string counts as a kind, so {"panorama": true} alone has none and
    // {"scene": "lake", "panorama": "a.jpg"} has two; both are refused.
    const bool panoramaFile = panorama != o.end() && panorama->is_string();
    const int kinds =
        (o.contains("scene") ? 1 : 0) + (o.contains("photo") ? 1 : 0) + (panoramaFile ? 1 : 0);
    if (kinds != 1) {
        return Fail(error, file, number,
                    "a view has exactly one of \"scene\", \"photo\" or a \"panorama\" file");
    }
    if (o.contains("scene")) {
        std::string scene;
        if (!GetString(o, "scene", true, scene, file, number, error)) return false;
        const auto kind = SceneFromName(scene);
        if (!kind) return Fail(error, file, number, "unknown scene \"" + scene + "\"");
        view.scene = *kind;
    } else if (panoramaFile) {
        if (!GetPictureFile(o, "panorama", view.pictureFile, file, number, error)) return false;
        view.panorama = true;
    } else {
        if (!GetPictureFile(o, "photo", view.pictureFile, file, number, error)) return false;
    }

    auto year = o.find("year");
    if (year == o.end()) return Fail(error, file, number, "missing \"year\"");
    if (year->is_string() && year->get<std::string>() == "now") {
        // "now" is stored as 3000, one above the highest year a number may give, so a written year
        // cannot be mistaken for it. Years below zero are accepted down to -9999.
        view.year = 3000;
    } else if (year->is_number_integer()) {
        const auto y = year->get<long long>();
        if (y < -9999 || y > 2999) return Fail(error, file, number, "year out of range");
        view.year = static_cast<int>(y);
    } else {
        return Fail(error, file, number, "\"year\" is neither a whole number nor \"now\"");
    }

    auto tours = o.find("tours");
    if (tours == o.end() || !tours->is_array()) {
        return Fail(error, file, number, "missing \"tours\" list");
    }
    // An empty list is accepted, and a tour named twice only sets the same bit again.
    for (const json& t : *tours) {
        if (!t.is_string()) return Fail(error, file, number, "a tour name is not a string");
        const std::string name = t.get<std::string>();
        const auto& bits = TopicBits();
        auto hit = std::find_if(bits.begin(), bits.end(),
                                [&](const TopicBit& b) { return b.name == name; });
        if (hit == bits.end()) return Fail(error, file, number, "unknown tour \"" + name + "\"");
        // The table says which of the two bit sets a tour lives in. "Castles" is mask 1, bit 5,
        // and adds 0x20 to topics1; "Worship" is mask 2, bit 3, and adds 0x08 to topics2. The
        // unsigned 1u is needed for "Transport" at bit 31.
        if (hit->mask == 1) {
            view.topics1 |= 1u << hit->bit;
        } else {
            view.topics2 = static_cast<std::uint8_t>(view.topics2 | (1u << hit->bit));
        }
    }

    if (!GetString(o, "caption", true, view.caption, file, number, error)) return false;
    if (!GetFlag(o, "portrait", view.portrait, file, number, error)) return false;
    // Skipped for a panorama file, whose string value GetFlag would refuse as not true or false.
    if (!panoramaFile && !GetFlag(o, "panorama", view.panorama, file, number, error)) return false;
    if (view.portrait && view.panorama) {
        return Fail(error, file, number, "a panorama cannot be portrait");
    }
    // A photo with "panorama": true gets past the count of kinds above, because a flag is not
    // counted there, and is caught here.
    if (view.panorama && o.contains("photo")) {
        return Fail(error, file, number, "a photo cannot be a panorama");
    }
    if (!GetCropBox(o, file, number, view, error)) return false;
    if (!GetSphereWidth(o, file, number, view, error)) return false;
    auto heading = o.find("heading");
    if (view.panorama && panoramaFile) {
        // The picture itself decides what stands where.
        if (heading != o.end())
            return Fail(error, file, number, "\"heading\" belongs only to drawn panoramas");
    } else if (view.panorama) {
        // A drawn panorama must state its heading in whole degrees, 0 to 359; 360 is refused
        // rather than folded to 0. The other views may not have the key at all.
        if (heading == o.end() || !heading->is_number_integer()) {
            return Fail(error, file, number, "a panorama needs a whole-number \"heading\"");
        }
        const auto h = heading->get<long long>();
        if (h < 0 || h >= 360) return Fail(error, file, number, "heading outside 0..359");
        view.heading = static_cast<int>(h);
    } else if (heading != o.end()) {
        return Fail(error, file, number, "\"heading\" belongs only to panoramas");
    }
    if (!GetLight(o, file, number, view, error)) return false;
    // The picture test is needed because a view made from a file never sets scene, so its value
    // there says nothing.
    if (o.contains("form") && (!view.pictureFile.empty() || view.scene != Scene::Monument))
        return Fail(error, file, number, "\"form\" belongs only to monument scenes");
    return GetWord<MonumentForm>(o, "form", MonumentFormFromName,
                                 "column, obelisk, statue, cairn, temple, signpost", view.form,
                                 file, number, error);
}

// Changes ASCII letters only and ignores the locale, so comparisons and picture codes come out the
// same on every machine. Lower and upper case lie 32 apart: 'a' is 97 and 'A' is 65.
std::string UpperName(const std::string& s) {
    std::string u = s;
    for (char& c : u) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return u;
}

// Reads an optional text file. A missing file succeeds and leaves out unset; a file that exists
// must have a usable first line. Only that line is checked for length and characters, but the
// whole text is kept.
bool ReadCompanion(const fs::path& path, int maxFirstLine, std::optional<std::string>& out,
                   std::string& error) {
    std::string text;
    const FileRead r = ReadWholeFile(path.string(), text);
    if (r == FileRead::Missing) return true;
    if (r != FileRead::Ok) return Fail(error, path.string(), 1, "cannot be read");
    const std::size_t end = text.find('\n');
    // Without a line break, find gives npos and substr takes the whole text as the first line.
    const std::string first = text.substr(0, end);
    if (first.empty()) return Fail(error, path.string(), 1, "the first line is empty");
    if (static_cast<int>(first.size()) > maxFirstLine) {
        return Fail(
            error, path.string(), 1,
            "the first line is longer than " + std::to_string(maxFirstLine) + " characters");
    }
    if (!PlainText(first)) {
        return Fail(error, path.string(), 1, "holds characters outside plain ASCII");
    }
    out = text;
    return true;
}

}  // namespace

// Tour names as the sources spell them, with the bit set (1 or 2) and the bit that stands for
// each. The numbers do not follow the order of the list, so rows may be moved freely, but a
// changed number changes what a stored bit means. Bits 1, 17 and 24 of set 1 have no name here.
// The table is built on the first call and lives until the program ends.
const std::vector<TopicBit>& TopicBits() {
    static const std::vector<TopicBit> bits = {
        {"Artwork", 1, 2},
        {"Beautiful Britain", 2, kBeautifulBritainBit2},
        {"Big Industry", 1, 4},
        {"Business Centres", 1, 3},
        {"Castles", 1, 5},
        {"Coast", 1, 6},
        {"Crime and Punishment", 1, 19},
        {"Distant Views", 1, 7},
        {"Famous Sights", 1, 16},
        {"Festivals", 1, 9},
        {"Film, TV and Press", 1, 21},
        {"Gardens and Parks", 1, 11},
        {"Government", 1, 10},
        {"Great Artists", 1, 0},
        {"Historic Monuments", 1, 14},
        {"Historic Towns", 1, 13},
        {"Hospitals", 1, 12},
        {"Hotels + Restaurants", 1, 15},
        {"Landscape Views", 1, 18},
        {"Mazes", 1, 22},
        {"Museums + Exhibitions", 1, 20},
        {"Old Transport", 1, 30},
        {"Oxford University", 2, 1},
        {"Cambridge University", 2, 2},
        {"Police and the Military", 1, 23},
        {"Record Breakers", 1, 8},
        {"Royal Connections", 1, 25},
        {"Shops and Markets", 1, 27},
        {"Sporting Centres", 1, 28},
        {"Stately Homes", 1, 26},
        {"Theatres, Cinemas and Concert Halls", 1, 29},
        {"Transport", 1, 31},
        {"Universities and Schools", 2, 0},
        {"Worship", 2, 3},
        {"Zoos", 2, 4},
    };
    return bits;
}

// Appends the places of one file to the set, so it can be called for several files in turn. The
// current place starts out empty on each call, so a view at the top of a file cannot join the last
// place of the file before.
bool ParsePlacesText(std::string_view text, const std::string& file, SourceSet& out,
                     std::string& error) {
    LineReader reader{text};
    std::string_view line;
    SourcePlace* current = nullptr;
    while (reader.Next(line)) {
        if (Skippable(line)) continue;
        json o;
        if (!ParseJsonLine(line, file, reader.number, o, error)) return false;
        if (!o.is_object()) return Fail(error, file, reader.number, "not a JSON object");
        // Tested before the view keys, so a line with both "place" and "scene" is read as a place
        // and then refused for its unknown key.
        if (o.contains("place")) {
            // A place is known to be without views only when the next one begins or the text ends,
            // hence the same test again after the loop. The message gives the line of the empty
            // place, not the current one.
            if (current != nullptr && current->views.empty()) {
                return Fail(error, file, current->line, "place without views");
            }
            SourcePlace place;
            if (!ParsePlace(o, file, reader.number, place, error)) return false;
            out.places.push_back(std::move(place));
            // Must be taken anew after each push_back, which may move the places in memory and
            // leave the old pointer dangling.
            current = &out.places.back();
        } else if (o.contains("scene") || o.contains("photo") || o.contains("panorama")) {
            if (current == nullptr) {
                return Fail(error, file, reader.number, "a view before the first place");
            }
            SourceView view;
            if (!ParseView(o, file, reader.number, view, error)) return false;
            // The five extra bytes are two after the name, two after the region and one after the
            // caption, so the three texts may have 215 characters together. With 6, 11 and 8
            // characters the sum is 6+2+11+2+8+1 = 30.
            const std::size_t used =
                current->name.size() + 2 + current->region.size() + 2 + view.caption.size() + 1;
            if (used > static_cast<std::size_t>(kViewTextBytes)) {
                return Fail(error, file, reader.number,
                            "name, region and caption take " + std::to_string(used) +
                                " bytes, more than 220");
            }
            current->views.push_back(std::move(view));
        } else {
            return Fail(error, file, reader.number, "neither a place nor a view");
        }
    }
    if (current != nullptr && current->views.empty()) {
        return Fail(error, file, current->line, "place without views");
    }
    return true;
}

// Reads the ring, one quoted place name a line, into indexes of out.places. The places must be
// complete and must not be reordered afterwards. Names have to match exactly, including case.
bool ParseCoastText(std::string_view text, const std::string& file, SourceSet& out,
                    std::string& error) {
    std::map<std::string, int> byName;
    for (std::size_t i = 0; i < out.places.size(); ++i) {
        // emplace keeps the first of two equal names; FinishSources refuses such a pair later.
        byName.emplace(out.places[i].name, static_cast<int>(i));
    }
    std::set<int> seen;
    LineReader reader{text};
    std::string_view line;
    // Set even when the file has no names. The ring is then empty and FinishSources skips its
    // check.
    out.hasCoast = true;
    while (reader.Next(line)) {
        if (Skippable(line)) continue;
        json o;
        if (!ParseJsonLine(line, file, reader.number, o, error)) return false;
        if (!o.is_string()) return Fail(error, file, reader.number, "not a place name in quotes");
        const std::string name = o.get<std::string>();
        auto it = byName.find(name);
        if (it == byName.end())
            return Fail(error, file, reader.number, "no place \"" + name + "\"");
        if (!seen.insert(it->second).second) {
            return Fail(error, file, reader.number, "\"" + name + "\" is in the ring twice");
        }
        out.coast.push_back(it->second);
    }
    return true;
}

// Checks what can be judged only with the whole set in hand and fills in the fields derived from
// it. Call it once after the places and the ring are read, since picture codes are given out at
// the end.
bool FinishSources(SourceSet& out, std::string& error) {
    if (out.places.empty()) return Fail(error, "places", 0, "no places");
    std::size_t views = 0;
    std::set<std::string> names;
    MapFrame frame;
    if (!frame.Ok()) return Fail(error, "places", 0, "the map projection is not available");
    for (SourcePlace& p : out.places) {
        // Compared in upper case, so "Bath" and "BATH" count as the same place.
        if (!names.insert(UpperName(p.name)).second) {
            return Fail(error, p.file, p.line, "a second place named \"" + p.name + "\"");
        }
        MapPoint m;
        if (!frame.ToMap({p.lat, p.lon}, m)) {
            return Fail(error, p.file, p.line, "the position cannot be projected");
        }
        // Rounding comes before the range test, so the test sees the pixel that is stored: -0.4
        // becomes column 0 and stays, while half a pixel short of kMapColumns rounds up to it and
        // is refused.
        p.x = static_cast<int>(std::lround(m.x));
        p.y = static_cast<int>(std::lround(m.y));
        if (p.x < 0 || p.x >= kMapColumns || p.y < 0 || p.y >= kMapRows) {
            return Fail(error, p.file, p.line, "the position lies outside the map");
        }
        // Uses the rounded pixel, so it has to follow the range test.
        p.london = InCentralLondon(p.x, p.y);
        // A place counts as beautiful as soon as one of its views carries the "Beautiful Britain"
        // tour.
        p.beautiful = std::any_of(p.views.begin(), p.views.end(), [](const SourceView& v) {
            return (v.topics2 & (1u << kBeautifulBritainBit2)) != 0;
        });
        views += p.views.size();
    }
    if (views < 2)
        return Fail(error, out.places[0].file, out.places[0].line, "fewer than two views");
    if (!out.coast.empty()) {
        // The coast order starts at place 0, the northernmost place.
        const auto north =
            std::min_element(out.places.begin(), out.places.end(),
                             [](const SourcePlace& a, const SourcePlace& b) { return a.y < b.y; });
        const SourcePlace& first = out.places[static_cast<std::size_t>(out.coast[0])];
        // Rows are compared, not indexes, so when several places share the top row the ring may
        // start at any of them.
        if (first.y != north->y) {
            return Fail(error, "coast.jsonl", 1,
                        "the ring must start at the northernmost place, \"" + north->name + "\"");
        }
    }
    AssignPictureCodes(out);
    return true;
}

// Gives each view a four-character code: two letters from the place name and a two-digit base 36
// number. Places are taken by upper-case name, so the codes do not depend on how places are spread
// over the files. Adding a view shifts the codes of later views with the same two letters.
void AssignPictureCodes(SourceSet& set) {
    std::vector<std::size_t> order(set.places.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indexes and leaves the places where they are, because the coast ring refers to them by
    // position.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return UpperName(set.places[a].name) < UpperName(set.places[b].name);
    });
    // The counter belongs to the two letters, not to the place. If "Bath" has three views they get
    // BA00 to BA02, and "Battle" goes on with BA03.
    std::map<std::string, int> nextInFolder;
    constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (std::size_t i : order) {
        SourcePlace& p = set.places[i];
        std::string folder;
        // Characters other than letters are passed over, so "St Ives" gives ST. A name with a
        // single letter is filled up with X below: "A 1" gives AX.
        for (char c : UpperName(p.name)) {
            if (c >= 'A' && c <= 'Z') folder += c;
            if (folder.size() == 2) break;
        }
        while (folder.size() < 2)
            folder += 'X';
        for (SourceView& v : p.views) {
            // The remainder keeps n within 0 to 1295, so both digits stay inside kDigits. For n =
            // 40 they are 40 / 36 = 1 and 40 % 36 = 4, giving "14".
            const int n = nextInFolder[folder]++ % (36 * 36);
            v.pictureCode = folder + kDigits[n / 36] + kDigits[n % 36];
        }
    }
}

bool ReadSources(const std::string& folder, SourceSet& out, std::string& error) {
    // Clears what an earlier read left behind, since the parsers only add to the set.
    out = SourceSet{};
    const fs::path root(folder);
    std::error_code ec;
    std::vector<fs::path> files;
    // The error_code forms report trouble without throwing. A missing folder sets ec at once, the
    // loop does not run, and the test below reports it.
    for (fs::directory_iterator it(root / "places", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".jsonl") files.push_back(it->path());
    }
    if (ec || files.empty()) {
        return Fail(error, (root / "places").string(), 0, "no .jsonl place files");
    }
    // A directory is listed in no particular order. Sorting fixes the order of the places, and
    // with it the indexes in the coast ring.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::string text;
        if (ReadWholeFile(f.string(), text) != FileRead::Ok) {
            return Fail(error, f.string(), 0, "cannot be read");
        }
        if (!ParsePlacesText(text, f.string(), out, error)) return false;
    }
    // ParseView knows only the path relative to the source folder; here it is joined to the root.
    // The relative path stays in pictureFile.
    for (SourcePlace& p : out.places)
        for (SourceView& v : p.views)
            if (!v.pictureFile.empty()) v.picturePath = (root / v.pictureFile).string();
    const fs::path coast = root / "coast.jsonl";
    std::string text;
    const FileRead r = ReadWholeFile(coast.string(), text);
    // The coast file is optional: if it is missing, hasCoast stays at its default. Any other read
    // failure is an error.
    if (r == FileRead::Ok) {
        if (!ParseCoastText(text, coast.string(), out, error)) return false;
    } else if (r != FileRead::Missing) {
        return Fail(error, coast.string(), 0, "cannot be read");
    }
    if (!ReadCompanion(root / "ExtraText.txt", kExtraTextMax, out.extraText, error)) return false;
    if (!ReadCompanion(root / "StartHere.txt", kStartHereMax, out.startHere, error)) return false;
    if (!FinishSources(out, error)) {
        // Messages from the cross-checks name the coast file by its short name.
        const std::string shortName = "coast.jsonl:";
        // rfind from position 0 is a "starts with" test. Taking one less than the length keeps the
        // colon, so "coast.jsonl:1: the ring..." becomes the full path followed by ":1: the
        // ring...".
        if (error.rfind(shortName, 0) == 0)
            error = coast.string() + error.substr(shortName.size() - 1);
        return false;
    }
    return true;
}

}  // namespace tourview::datagen
