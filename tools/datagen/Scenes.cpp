#include "Scenes.h"

#include <array>

namespace tourview::datagen {

namespace {

constexpr std::array<std::string_view, kSceneCount> kNames = {
    "abbey",  "beach",      "bridge",  "castle",  "cathedral", "cave",     "church",   "city",
    "cliffs", "forest",     "garden",  "harbour", "hills",     "hospital", "industry", "island",
    "lake",   "lighthouse", "market",  "modern",  "monument",  "moor",     "mountain", "museum",
    "palace", "park",       "pier",    "railway", "river",     "ruin",     "ship",     "stadium",
    "stones", "street",     "theatre", "tower",   "viaduct",   "village",  "zoo",
};

}  // namespace

std::string_view SceneName(Scene scene) {
    return kNames[static_cast<std::size_t>(scene)];
}

std::optional<Scene> SceneFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<Scene>(i);
    }
    return std::nullopt;
}

}  // namespace tourview::datagen
