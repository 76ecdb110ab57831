// The key stream that scrambles and unscrambles the data files, and the fixed choices
// behind it. The viewer and tourtool must agree on every constant here byte for byte:
// the stored pictures, panoramas, map tiles and mini maps depend on them.
//
// A file's key stream depends only on the first four characters of its name (the part
// after the last '/'), so a data file keeps its bytes when it is copied elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tourview {

namespace keystream {

// Feedback of the shift register; at most 24 bits.
inline constexpr std::uint32_t kFeedbackMask = 0x00D4E3A9;
// Register steps after seeding, and before each key byte.
inline constexpr int kSeedSteps = 41;
inline constexpr int kKeyByteSteps = 7;
// Steps between a key and a run in the map tiles' own unscrambling procedure.
inline constexpr int kTileSteps = 5;
// The mini maps are seeded from these tags in place of their file names.
inline constexpr char kMiniMapTag600[] = "Mm6h";    // mimimi.bmp
inline constexpr char kMiniMapTagLarge[] = "MmLg";  // mimi.bmp

}  // namespace keystream

// One 32-bit shift register (signed), seeded from a file name.
struct KeyRegister {
    std::int32_t state = 0;

    void Step() {
        // Unsigned arithmetic: the register wraps in 32 bits.
        const std::uint32_t s = static_cast<std::uint32_t>(state);
        const std::uint32_t next = state < 0 ? ((s ^ keystream::kFeedbackMask) << 1) + 1u : s << 1;
        state = static_cast<std::int32_t>(next);
    }

    void Steps(int count) {
        for (int i = 0; i < count; ++i)
            Step();
    }

    // Seeds from the first four characters of the name after its last '/', padded with
    // zero bytes, each taken as a signed byte.
    void Seed(std::string_view name);

    // -128..127: the top byte after the key-byte steps.
    int NextByte() {
        Steps(keystream::kKeyByteSteps);
        return state >> 24;
    }
};

// The one register shared by the loaders of pictures, panoramas and map bitmaps.
extern KeyRegister NameKeyStream;

void SeedKeyStream(std::string_view fileName);
int NextKeyByte();

// The part of a path after its last '/' (the whole path when there is none).
std::string_view FileNameOfPath(std::string_view path);

// The XOR rule of the picture files: a key byte held for a run of bytes, then a fresh key
// and run from the register. Key and run carry over between calls, so a file may be fed
// in pieces of any size.
struct RunScrambler {
    int key = 0;
    int run = 0;

    // Draws the first key and run.
    void Attach(KeyRegister& keys) {
        key = keys.NextByte();
        run = 2 * keys.NextByte();
    }

    // XORs bytes in file order; the same call undoes it.
    void Apply(KeyRegister& keys, std::uint8_t* bytes, std::size_t count);
};

// Scrambles (or unscrambles: the rule is its own inverse) the contents of a picture or
// panorama file whose name is fileName.
void ScrambleBytes(std::string_view fileName, std::uint8_t* bytes, std::size_t count);
void ScrambleBytes(std::string_view fileName, std::string& contents);

// Rewrites the file at path scrambled for its own name; false when it cannot be read or
// written.
bool ScrambleFile(const std::string& path);

// The map pictures' own rule (tiles and mini maps): XORs the first `width` bytes of each of
// `height` rows, top row first, rows `stride` bytes apart, with the key stream seeded from
// seedName (a tile's file name without its folder, or a mini map's tag). Its own inverse.
void ScrambleMapRows(std::uint8_t* pixels, int width, int height, int stride,
                     std::string_view seedName);

}  // namespace tourview
