#include "KeyStream.h"

#include "Files.h"

namespace tourview {

KeyRegister NameKeyStream;

void KeyRegister::Seed(std::string_view name) {
    name = FileNameOfPath(name);
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::int32_t c = i < name.size() ? static_cast<signed char>(name[i]) : 0;
        s = s * 256u + static_cast<std::uint32_t>(c);
    }
    state = static_cast<std::int32_t>(s);
    Steps(keystream::kSeedSteps);
}

void SeedKeyStream(std::string_view fileName) {
    NameKeyStream.Seed(fileName);
}

int NextKeyByte() {
    return NameKeyStream.NextByte();
}

std::string_view FileNameOfPath(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void RunScrambler::Apply(KeyRegister& keys, std::uint8_t* bytes, std::size_t count) {
    // A run of n >= 1 covers exactly n bytes: the byte that finds run == 1 is the last one
    // under the old key. A run of zero or below never reaches 1, so its key serves the
    // rest of the file; it is left standing rather than counted down.
    while (count > 0) {
        std::size_t span = count;
        if (run >= 1 && static_cast<std::size_t>(run) <= count)
            span = static_cast<std::size_t>(run);
        const std::uint8_t k = static_cast<std::uint8_t>(key);
        for (std::size_t i = 0; i < span; ++i)
            bytes[i] ^= k;
        bytes += span;
        count -= span;
        if (run >= 1) {
            if (static_cast<std::size_t>(run) == span) {
                key = keys.NextByte();
                run = 2 * keys.NextByte();
            } else {
                run -= static_cast<int>(span);
            }
        }
    }
}

void ScrambleBytes(std::string_view fileName, std::uint8_t* bytes, std::size_t count) {
    KeyRegister keys;
    keys.Seed(fileName);
    RunScrambler scrambler;
    scrambler.Attach(keys);
    scrambler.Apply(keys, bytes, count);
}

void ScrambleBytes(std::string_view fileName, std::string& contents) {
    ScrambleBytes(fileName, reinterpret_cast<std::uint8_t*>(contents.data()), contents.size());
}

bool ScrambleFile(const std::string& path) {
    std::string contents;
    if (ReadWholeFile(path, contents) != FileRead::Ok) return false;
    ScrambleBytes(path, contents);
    return WriteFileAtomically(path, contents);
}

void ScrambleMapRows(std::uint8_t* pixels, int width, int height, int stride,
                     std::string_view seedName) {
    KeyRegister keys;
    keys.Seed(seedName);
    auto topByte = [&] { return static_cast<std::uint8_t>(keys.state >> 24); };
    auto upperHalf = [&] {
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(keys.state) >> 16) & 0xFFFF);
    };
    std::uint8_t key = topByte();
    keys.Steps(keystream::kTileSteps);
    std::int32_t run = upperHalf();
    // A run that starts at 0 goes below zero and keeps its key to the end of the picture.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            row[x] ^= key;
            --run;
            if (run == 0) {
                keys.Steps(keystream::kTileSteps);
                key = topByte();
                keys.Steps(keystream::kTileSteps);
                run = upperHalf();
            }
        }
    }
}

}  // namespace tourview
