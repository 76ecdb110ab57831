// The editable sources of a data folder: places and their views, the coast ring and the
// two optional companion lines, read from one source folder.
//
// Layout of a source folder:
//   places/*.jsonl   one JSON object per line: a place line starts a place, the view
//                    lines after it are its views; '#' lines and blank lines are skipped
//   coast.jsonl      the coastal places clockwise round the coast, one JSON string (a
//                    place name) per line; optional
//   ExtraText.txt, StartHere.txt   copied into the data folder when present
//   any other files: pictures that "photo" and "panorama" lines name
//
// Reading checks everything a table needs and stops at the first fault with a message of
// the form "file:line: what is wrong".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PanoConvert.h"
#include "Scenes.h"

namespace tourview::datagen {

struct SourceView {
    Scene scene = Scene::Hills;
    int year = 3000;  // 3000: present day
    bool panorama = false;
    bool portrait = false;
    int heading = 0;  // panoramas: the landmark's bearing in degrees from the way they open
    DayTime time = DayTime::Unset;  // drawn scenes: the light; unset, the place's own
    Season season = Season::Unset;
    Weather weather = Weather::Unset;
    Standing ground = Standing::Unset;  // drawn scenes: what the landmark stands on
    MonumentForm form = MonumentForm::Unset;  // monument scenes: the monument's shape
    std::uint32_t topics1 = 0;
    std::uint8_t topics2 = 0;
    std::string caption;
    // A picture of the source folder instead of a drawn scene ("photo", or "panorama" with a
    // file): as the line writes it, and resolved against the folder when read from one.
    std::string pictureFile;
    std::string picturePath;
    std::optional<CropBox> crop;  // photos: the part of the picture to show
    int sphereWidth = 0;          // a 2:1 panorama file shrunk to this width; 0 keeps its own
    std::string pictureCode;      // assigned after reading
    std::string file;
    int line = 0;
};

struct SourcePlace {
    std::string name;
    std::string region;
    double lat = 0;
    double lon = 0;
    int x = 0;  // map units
    int y = 0;
    bool london = false;     // inside the central London rectangle
    bool beautiful = false;  // a view carries the "Beautiful Britain" topic
    std::vector<SourceView> views;
    std::string file;
    int line = 0;
};

struct SourceSet {
    std::vector<SourcePlace> places;  // in source order
    std::vector<int> coast;           // indices into places, clockwise
    bool hasCoast = false;            // coast.jsonl was present
    std::optional<std::string> extraText;
    std::optional<std::string> startHere;
};

// Topic names as the sources write them: the tour names, with "Oxford University" and
// "Cambridge University" for the two bits of the Oxford and Cambridge tour.
struct TopicBit {
    std::string_view name;
    int mask;  // 1 or 2
    int bit;
};
const std::vector<TopicBit>& TopicBits();
inline constexpr std::uint8_t kBeautifulBritainBit2 = 5;  // mask 2

// Reads a source folder. On failure returns false with "file:line: message" in error.
bool ReadSources(const std::string& folder, SourceSet& out, std::string& error);

// Reads one places file's text (file names the file in messages); appends to out.
bool ParsePlacesText(std::string_view text, const std::string& file, SourceSet& out,
                     std::string& error);
bool ParseCoastText(std::string_view text, const std::string& file, SourceSet& out,
                    std::string& error);
// Positions, London flags, picture codes and cross-checks, after all files are parsed.
bool FinishSources(SourceSet& out, std::string& error);

// "A1B2" style codes: the first two letters of the name, then the view's number within
// that two-letter folder in base 36, in alphabetical order of the places.
void AssignPictureCodes(SourceSet& set);

}  // namespace tourview::datagen
