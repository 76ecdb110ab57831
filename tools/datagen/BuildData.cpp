/*
 * Turns a folder of guide sources into the data folder the program reads, and offers that as a
 * command. The sources are read and the place table is built before anything is written; then
 * tables, tunes, map pictures and view pictures go into a staging folder, which takes the target's
 * place by renaming once it is complete. Pictures pass through a cache whose keys hash the builder
 * and the inputs of the drawing. View pictures are made by a pool of threads that share a job
 * counter, two tallies and the first error.
 */
#include "BuildData.h"

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Bmp.h"
#include "Commands.h"
#include "Files.h"
#include "Illustrator.h"
#include "JpegWriter.h"
#include "KeyStream.h"
#include "Lettering.h"
#include "MapRender.h"
#include "Midi.h"
#include "PanoConvert.h"
#include "Pictures.h"
#include "PlaceTableWriter.h"
#include "Sources.h"
#include "TableFormat.h"

namespace tourview::datagen {

namespace fs = std::filesystem;

namespace {

constexpr int kStillQuality = 86;
constexpr int kPanoramaQuality = 84;
// A sphere compressed again (shrunk, or not readable as it was) is kept near its own quality.
constexpr int kSphereQuality = 92;

// FNV-1a, 64 bits: the cache key of an output.
struct Hasher {
    std::uint64_t h = 0xCBF29CE484222325ull;
    // Returns the hasher itself, so a key is written as one chain; the order of the calls is part
    // of the result.
    Hasher& Add(std::string_view s) {
        for (char c : s) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001B3ull;
        }
        // Without the separator "ab" then "c" would hash like "a" then "bc". The byte 0xFF does
        // not occur in UTF-8 text.
        h ^= 0xFF;  // separates fields
        h *= 0x100000001B3ull;
        return *this;
    }
    // Numbers and flags are hashed as decimal text, so 7 gives the same key whatever integer type
    // it came from.
    Hasher& Add(std::int64_t v) { return Add(std::to_string(v)); }
    std::string Hex() const {
        // Sixteen hex digits and the terminating zero; leading zeros are kept so that each key has
        // the same length.
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

// The builder itself is part of every key: a changed generator draws everything anew.
std::string ProgramHash() {
    std::string self;
    // The running executable is hashed through its /proc link. Where that cannot be read a fixed
    // word stands in, and the build goes on.
    if (ReadWholeFile("/proc/self/exe", self) != FileRead::Ok) return "unknown";
    return Hasher().Add(self).Hex();
}

// Shared by a place's views: its land, sky and light.
std::uint64_t PlaceSeed(const SourcePlace& p) {
    Hasher h;
    // The word "place" sits where ViewSeed hashes a number, so the two never hash the same input
    // for one place.
    h.Add(p.name).Add("place");
    return h.h;
}

// Depends only on the place's name and the view's position, so a rebuild repeats the same drawing,
// while moving a view within its place gives it a new one.
std::uint64_t ViewSeed(const SourcePlace& p, std::size_t viewIndex) {
    Hasher h;
    h.Add(p.name).Add(static_cast<std::int64_t>(viewIndex));
    return h.h;
}

// Finished output bytes stored under a hash of their inputs. Entries need no expiry check, since
// changed inputs lead to another file name. An empty folder name turns the cache off: Get then
// misses and Put does nothing.
class Cache {
  public:
    explicit Cache(std::string folder) : folder_(std::move(folder)) {
        if (!folder_.empty()) MakeFolders(folder_);
    }
    bool Get(const std::string& key, std::string& bytes) const {
        return !folder_.empty() && ReadWholeFile(folder_ + "/" + key, bytes) == FileRead::Ok;
    }
    void Put(const std::string& key, const std::string& bytes) const {
        // The result is ignored on purpose of the caller's flow: an entry that could not be stored
        // costs a new drawing next time, not the build.
        if (!folder_.empty()) WriteFileAtomically(folder_ + "/" + key, bytes);
    }

  private:
    std::string folder_;
};

// One view picture to make. The place is borrowed from the source set, which must outlive the jobs
// and keep its places where they are.
struct PictureJob {
    const SourcePlace* place = nullptr;
    std::size_t view = 0;
    std::string relative;  // "K/KA/P017.JPG"
};

std::string TileName(int column, int row) {
    char name[32];
    // Column 1, row 2 becomes "000/102.bmp": one digit for the column, two for the row.
    std::snprintf(name, sizeof name, "000/%1d%02d.bmp", column, row);
    return name;
}

bool Write(const std::string& folder, const std::string& relative, const std::string& bytes,
           std::string& error) {
    if (!WriteFileAtomically(folder + "/" + relative, bytes)) {
        error = "cannot write " + folder + "/" + relative;
        return false;
    }
    return true;
}

// A view made from a picture of the source folder: a photo fitted to the still size, a
// panorama made into the engine's strip; then scrambled like a drawn one. Faults name the
// source line and the picture.
bool OwnPicture(const SourceView& v, const std::string& relative, const std::string& program,
                const Cache& cache, std::string& bytes, std::string& error, std::atomic<int>& drawn,
                std::atomic<int>& fromCache) {
    // Prefix of each message below, in the form file:line: picture name, so an author can find the
    // entry at fault.
    const std::string where =
        v.file + ":" + std::to_string(v.line) + ": picture " + v.pictureFile + ": ";
    std::string original;
    const FileRead read = ReadWholeFile(v.picturePath, original);
    if (read != FileRead::Ok) {
        error = where + (read == FileRead::Missing ? "no such file" : "cannot be read");
        return false;
    }
    Hasher key;
    // The picture's content is hashed, not its date, so an edited photo is redone and a merely
    // copied one is not. The output name belongs in the key because the scrambling depends on it.
    key.Add(program).Add("own").Add(relative).Add(original).Add(v.panorama).Add(v.portrait);
    // Without a crop nothing is added, so the fields of an absent crop are never read.
    if (v.crop) key.Add(v.crop->x).Add(v.crop->y).Add(v.crop->width).Add(v.crop->height);
    key.Add(v.sphereWidth);
    // A hit skips the checks below: the entry was stored only after the same inputs had passed
    // them.
    if (cache.Get(key.Hex() + ".jpg", bytes)) {
        ++fromCache;
        return true;
    }
    int width = 0, height = 0;
    // The size is asked for panoramas only. A picture of 8000 x 4000 counts as a full sphere, one
    // of 8000 x 2000 is treated as a strip.
    const bool sphere =
        v.panorama && JpegPictureSize(original, width, height) && width == 2 * height;
    // A width still at zero means no size is known; such a picture goes on to the decoder, which
    // supplies its own reason if it fails.
    if (v.sphereWidth != 0 && !sphere && width > 0) {
        error = where + "\"sphere_width\" needs an exact 2:1 full sphere, not " +
                std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (sphere) {
        // Kept whole: the viewer tells it from a strip by its shape. Its own bytes when the
        // viewer reads them as they are, so a camera's picture loses nothing.
        SphereKeeping kept;
        std::string why;
        if (!SphereJpegForData(original, v.sphereWidth, kSphereQuality, bytes, kept, why)) {
            error = where + why;
            return false;
        }
        // Scrambled before it is cached, so a later hit can be written out as it is. The seed is
        // the file name without its folders.
        ScrambleBytes(FileNameOfPath(relative), bytes);
        cache.Put(key.Hex() + ".jpg", bytes);
        ++drawn;
        return true;
    }
    RgbPicture picture, made;
    std::string why;
    // A panorama goes straight from file bytes to strip; a still is decoded and then fitted to the
    // upright or the wide size. If decoding fails, fitting is skipped, and why comes from the step
    // that failed.
    const bool ok = v.panorama ? PanoramaJpegToStrip(original, made, why)
                               : DecodePlainJpeg(original, picture, why) &&
                                     FitStill(picture, v.portrait ? kPortraitWidth : kStillWidth,
                                              v.portrait ? kPortraitHeight : kStillHeight,
                                              v.crop ? &*v.crop : nullptr, made, why);
    if (!ok) {
        error = where + why;
        return false;
    }
    if (!EncodePlainJpeg(made, v.panorama ? kPanoramaQuality : kStillQuality, bytes)) {
        error = where + "cannot be compressed";
        return false;
    }
    ScrambleBytes(FileNameOfPath(relative), bytes);
    cache.Put(key.Hex() + ".jpg", bytes);
    ++drawn;
    return true;
}

}  // namespace

std::string DefaultCommonFolder(const std::string& source) {
    // Made absolute first: "." or "src/" have no parent of their own to take the sibling of.
    fs::path folder = fs::absolute(source).lexically_normal();
    // A trailing slash leaves an empty last part, which has to go before the parent is taken:
    // "/w/src/" becomes "/w/src" and the result is "/w/common".
    if (!folder.has_filename()) folder = folder.parent_path();
    return (folder.parent_path() / "common").string();
}

// Returns false with a reason in error at the first failure. The target folder stays as it was
// until the renames at the end, so a failed drawing does not cost the user the old data.
bool BuildDataFolder(const BuildOptions& options, BuildReport& report, std::string& error) {
    report = BuildReport{};
    SourceSet set;
    if (!ReadSources(options.source, set, error)) return false;
    const std::string common =
        options.common.empty() ? DefaultCommonFolder(options.source) : options.common;
    // Checked only for the guessed folder; a folder given by the caller goes straight to
    // ReadMapSource, whose message then names the trouble.
    if (options.common.empty() && !fs::is_directory(common + "/map")) {
        // The usual slip with a guide of one's own: its folder has no common sibling.
        error = common +
                "/map: no common map sources beside the source folder; pass --common DIR "
                "(the sample data's are data-src/common)";
        return false;
    }
    MapSource map;
    if (!ReadMapSource(common + "/map", map, error)) return false;

    // The place table.
    PlaceTableWriter writer;
    writer.headerText = "Tarnwick Britain place table";
    // Places and views are handed over in source order, and the panoramas and views are counted on
    // the way.
    for (const SourcePlace& p : set.places) {
        PlaceDescription d;
        d.name = p.name;
        d.region = p.region;
        d.x = p.x;
        d.y = p.y;
        d.beautifulBritain = p.beautiful;
        d.london = p.london;
        for (const SourceView& v : p.views) {
            ViewDescription vd;
            vd.caption = v.caption;
            vd.pictureCode = v.pictureCode;
            vd.topics1 = v.topics1;
            vd.topics2 = v.topics2;
            vd.panorama = v.panorama;
            vd.portrait = v.portrait;
            vd.year = v.year;
            d.views.push_back(vd);
            report.panoramas += v.panorama ? 1 : 0;
        }
        report.views += static_cast<int>(p.views.size());
        writer.AddPlace(std::move(d));
    }
    report.places = static_cast<int>(set.places.size());
    if (set.hasCoast) writer.SetCoastOrder(set.coast);
    BuiltTable table;
    std::string why;
    // Built in memory before any folder is touched, so a fault in the sources leaves the disk
    // unchanged.
    if (!writer.Build(table, &why)) {
        error = options.source + ": the place table cannot be built: " + why;
        return false;
    }

    // A fresh folder beside the target.
    const fs::path out = fs::path(options.out).lexically_normal();
    const std::string staging = out.string() + ".building";
    std::error_code ec;
    // What an interrupted build left here must go, or its stale files would be carried into the
    // new data folder.
    fs::remove_all(staging, ec);
    if (!MakeFolders(staging)) {
        error = "cannot create " + staging;
        return false;
    }
    // Whatever stops the build from here on takes the unfinished folder with it.
    struct Staging {
        std::string path;
        bool keep = false;
        ~Staging() {
            std::error_code ignored;
            if (!keep) fs::remove_all(path, ignored);
        }
    } stagingGuard{staging};
    // "-" means no cache, an empty option means a folder named after the target, such as
    // "data.cache" for "data", and other text is the folder itself.
    const Cache cache(options.cache == "-"    ? std::string()
                      : options.cache.empty() ? out.string() + ".cache"
                                              : options.cache);
    // Hashed once here and shared by all keys, since it means reading the whole executable.
    const std::string program = ProgramHash();

    if (!Write(staging, tableformat::kTableFile, table.btab, error)) return false;
    // The coast, the extra text and the start text are optional; their files are written only when
    // the sources have them.
    if (set.hasCoast && !Write(staging, tableformat::kCoastFile, table.coast, error)) return false;
    if (set.extraText && !Write(staging, tableformat::kExtraTextFile, *set.extraText, error))
        return false;
    if (set.startHere && !Write(staging, tableformat::kStartHereFile, *set.startHere, error))
        return false;
    if (!Write(staging, "000/J0.dat", ComposeSignatureTune(), error) ||
        !Write(staging, "000/J1.dat", ComposeSlideshowMusic(), error)) {
        return false;
    }

    // Map pictures: one key for the whole set, since every mark is on the full map.
    {
        Hasher key;
        key.Add(program).Add("map");
        for (const char* f :
             {"land.rle", "rivers.txt", "borders.jsonl", "london.jsonl", "labels.jsonl"}) {
            std::string bytes;
            ReadWholeFile(common + "/map/" + f, bytes);
            key.Add(bytes);
        }
        for (const SourcePlace& p : set.places)
            key.Add(p.name).Add(p.x).Add(p.y);
        // The order matters: tiles column by column, then the two mini maps, then the two London
        // pictures. The drawing code below fills the entries by position and has to follow the
        // same order.
        std::vector<std::pair<std::string, std::string>> files;  // relative name, bytes
        for (int c = 0; c < kTileColumns; ++c)
            for (int r = 0; r < kTileRows; ++r)
                files.push_back({TileName(c, r), {}});
        files.push_back({"mimimi.bmp", {}});
        files.push_back({"mimi.bmp", {}});
        files.push_back({"MiniLon.bmp", {}});
        files.push_back({"LonImage.bmp", {}});
        bool cached = true;
        for (auto& [name, bytes] : files) {
            // Cache entries lie in one flat folder, so "000/102.bmp" is stored as "000_102.bmp"
            // behind the key.
            std::string flat = name;
            for (char& ch : flat)
                if (ch == '/') ch = '_';
            // One missing entry has the whole set drawn again; bytes already read are then
            // overwritten.
            if (!cache.Get(key.Hex() + "-" + flat, bytes)) cached = false;
        }
        if (!cached) {
            std::vector<MapPlace> places;
            // The names are borrowed pointers into set, which outlives this list.
            for (const SourcePlace& p : set.places)
                places.push_back({p.x, p.y, p.london, p.name.c_str()});
            const IndexedImage full = RenderFullMap(map, places);
            std::size_t i = 0;
            for (int c = 0; c < kTileColumns; ++c)
                for (int r = 0; r < kTileRows; ++r, ++i) {
                    IndexedImage tile = CutTile(full, c, r);
                    // Must come before EncodeBmp8, which copies the pixels into the file bytes.
                    // The seed is the bare file name, "102.bmp" for column 1, row 2.
                    ScrambleMapPixels(tile, FileNameOfPath(files[i].first));
                    files[i].second = EncodeBmp8(tile);
                }
            IndexedImage mini = RenderMiniMap(map, kMini600Width, kMini600Height);
            // Mini maps are seeded by a fixed tag instead of their file name.
            ScrambleMapPixels(mini, keystream::kMiniMapTag600);
            files[i++].second = EncodeBmp8(mini);
            IndexedImage large = RenderMiniMap(map, kMiniLargeWidth, kMiniLargeHeight);
            ScrambleMapPixels(large, keystream::kMiniMapTagLarge);
            files[i++].second = EncodeBmp8(large);
            // The two London pictures are stored unscrambled.
            files[i++].second = EncodeBmp8(RenderLondonSmall(map, places));
            files[i++].second = EncodeBmp8(RenderLondonInset(map, places));
            for (auto& [name, bytes] : files) {
                std::string flat = name;
                for (char& ch : flat)
                    if (ch == '/') ch = '_';
                cache.Put(key.Hex() + "-" + flat, bytes);
            }
            // The whole map set counts as one drawing in the report, however many files it has.
            ++report.drawn;
        } else {
            ++report.cached;
        }
        for (const auto& [name, bytes] : files)
            if (!Write(staging, name, bytes, error)) return false;
    }

    // Pictures and panoramas, on every processor.
    std::vector<PictureJob> jobs;
    for (const SourcePlace& p : set.places)
        for (std::size_t v = 0; v < p.views.size(); ++v)
            jobs.push_back({&p, v, PicturePathFromCode(p.views[v].pictureCode)});
    // Panoramas first: they take longest, so the processors finish together.
    std::stable_sort(jobs.begin(), jobs.end(), [](const PictureJob& a, const PictureJob& b) {
        return a.place->views[a.view].panorama && !b.place->views[b.view].panorama;
    });
    std::atomic<std::size_t> next{0};
    std::atomic<int> drawn{0}, fromCache{0};
    std::mutex failure;
    std::string firstError;
    // Run by each thread until the jobs are used up or one of its own jobs fails. Jobs and sources
    // are only read here; what the threads change together is atomic or guarded by the failure
    // mutex.
    auto work = [&] {
        for (;;) {
            // Taking the number and advancing the counter are one step, so no two threads get the
            // same job. With 10 jobs, the values from 10 upwards just send the threads home.
            const std::size_t i = next.fetch_add(1);
            if (i >= jobs.size()) return;
            const PictureJob& job = jobs[i];
            const SourceView& v = job.place->views[job.view];
            if (!v.pictureFile.empty()) {
                std::string bytes, why;
                if (!OwnPicture(v, job.relative, program, cache, bytes, why, drawn, fromCache) ||
                    !Write(staging, job.relative, bytes, why)) {
                    std::lock_guard<std::mutex> lock(failure);
                    // Only the first failure to be recorded is kept. The other threads are not
                    // stopped, so with several faults the one reported can differ from run to run.
                    if (firstError.empty()) firstError = why;
                    return;
                }
                continue;
            }
            const IllustrationRequest r = RequestForView(*job.place, job.view);
            Hasher key;
            // A field added to IllustrationRequest that changes the drawing must be added here
            // too, or old pictures would be taken from the cache. The seeds are cast only to pick
            // the number overload; the bits are kept.
            key.Add(program)
                .Add("picture")
                .Add(job.relative)
                .Add(static_cast<std::int64_t>(r.scene))
                .Add(r.panorama)
                .Add(r.portrait)
                .Add(r.heading)
                .Add(r.coastal)
                .Add(r.label)
                .Add(static_cast<std::int64_t>(r.seed))
                .Add(static_cast<std::int64_t>(r.placeSeed))
                .Add(static_cast<std::int64_t>(r.time))
                .Add(static_cast<std::int64_t>(r.season))
                .Add(static_cast<std::int64_t>(r.weather))
                .Add(static_cast<std::int64_t>(r.ground))
                .Add(static_cast<std::int64_t>(r.form))
                .Add(LetteringFontId());
            std::string bytes;
            if (cache.Get(key.Hex() + ".jpg", bytes)) {
                ++fromCache;
            } else {
                // Drawing and compressing happen outside the lock, so the threads do not wait for
                // each other.
                const Illustration pic = Illustrate(r);
                if (!EncodeJpeg(pic.rgb, pic.width, pic.height,
                                r.panorama ? kPanoramaQuality : kStillQuality, bytes)) {
                    std::lock_guard<std::mutex> lock(failure);
                    if (firstError.empty())
                        firstError = v.file + ":" + std::to_string(v.line) +
                                     ": the picture cannot be compressed";
                    return;
                }
                // As with a supplied picture, the cache holds the scrambled bytes, ready to be
                // written.
                ScrambleBytes(FileNameOfPath(job.relative), bytes);
                cache.Put(key.Hex() + ".jpg", bytes);
                ++drawn;
            }
            std::string why2;
            if (!Write(staging, job.relative, bytes, why2)) {
                std::lock_guard<std::mutex> lock(failure);
                if (firstError.empty()) firstError = why2;
                return;
            }
        }
    };
    int threads = options.threads > 0 ? options.threads
                                      : static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when it cannot tell; the clamp turns that into 1 and also
    // holds large requests to 16.
    threads = std::clamp(threads, 1, 16);
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works as well: 8 threads means seven started here.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    // Read without the mutex, which is fine only after the joins above.
    if (!firstError.empty()) {
        error = firstError;
        return false;
    }
    // Added, not assigned, because the map set has already been counted.
    report.drawn += drawn;
    report.cached += fromCache;

    // Into place: the old folder goes only once the new one is complete.
    const std::string old = out.string() + ".old";
    // A leftover from an earlier run would make the rename below fail, as a folder cannot replace
    // one that is not empty.
    fs::remove_all(old, ec);
    // On a first build there is no old folder to move aside.
    if (fs::exists(out)) {
        fs::rename(out, old, ec);
        if (ec) {
            error = "cannot move the old " + out.string() + " aside: " + ec.message();
            return false;
        }
    }
    fs::rename(staging, out, ec);
    stagingGuard.keep = !ec;
    if (ec) {
        std::error_code back;
        // Puts the old data back, so that a failed swap does not leave the target missing. A
        // separate error_code keeps the reason of the first failure for the message.
        if (fs::exists(old)) fs::rename(old, out, back);
        error = "cannot rename " + staging + " to " + out.string() + ": " + ec.message();
        return false;
    }
    // The new folder is already in place, so a failure to delete the old one does not fail the
    // build; the next build tries again.
    fs::remove_all(old, ec);
    return true;
}

// Expects argv without the program and command names, since reading starts at index 0. Returns 0
// on success, 1 when the build fails and 2 on wrong usage.
int BuildDataCommand(int argc, char** argv) {
    BuildOptions options;
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // An option without a value, or an unknown one, is taken as a positional argument. "src
        // out --cache" thus has three of them and ends in the usage message.
        if ((a == "--cache" || a == "--common" || a == "--threads") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--cache") options.cache = v;
            if (a == "--common") options.common = v;
            // Text that is not a number gives 0, which means as many threads as there are
            // processors.
            if (a == "--threads") options.threads = std::atoi(v.c_str());
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr,
                     "usage: build-data SRC OUT [--cache DIR|-] [--common DIR] [--threads N]\n");
        return 2;
    }
    options.source = positional[0];
    options.out = positional[1];
    const auto start = std::chrono::steady_clock::now();
    BuildReport report;
    std::string error;
    if (!BuildDataFolder(options, report, error)) {
        std::fprintf(stderr, "build-data: %s\n", error.c_str());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "build-data: %s: %d places, %d views, %d panoramas; %d drawn, %d from the cache; %.1f s\n",
        options.out.c_str(), report.places, report.views, report.panoramas, report.drawn,
        report.cached, seconds);
    return 0;
}

// Gathers what decides the look of a drawn view. view must be a valid index into the place's
// views. The place seed is the same for all its views, so they can share their land, while the
// view seed sets them apart.
IllustrationRequest RequestForView(const SourcePlace& place, std::size_t view) {
    const SourceView& v = place.views[view];
    IllustrationRequest r;
    r.scene = v.scene;
    r.panorama = v.panorama;
    r.portrait = v.portrait;
    r.heading = v.heading;
    // Bit 6 of the first topic set, value 64, marks a coastal view: 0x48 has it, 0x08 does not.
    r.coastal = (v.topics1 & (1u << 6)) != 0;
    r.label = place.name;
    r.seed = ViewSeed(place, view);
    r.placeSeed = PlaceSeed(place);
    r.time = v.time;
    r.season = v.season;
    r.weather = v.weather;
    r.ground = v.ground;
    r.form = v.form;
    return r;
}

}  // namespace tourview::datagen
