/*
 * Converts between the words used in source files and the enumerators of Scenes.h, by position: an
 * enumerator's number is its word's index, so each array here must keep the order of its enum.
 * Matching is exact and case-sensitive, and an unknown word gives an empty optional that the
 * caller turns into a message.
 */
#include "Scenes.h"

#include <array>

namespace tourview::datagen {

namespace {

// One word per Scene, in enum order. The array takes its size from kSceneCount, so a missing word
// still compiles and leaves an empty name at the end; add a word here together with each new
// enumerator.
constexpr std::array<std::string_view, kSceneCount> kNames = {
    "abbey",  "beach",      "bridge",  "castle",  "cathedral", "cave",     "church",   "city",
    "cliffs", "forest",     "garden",  "harbour", "hills",     "hospital", "industry", "island",
    "lake",   "lighthouse", "market",  "modern",  "monument",  "moor",     "mountain", "museum",
    "palace", "park",       "pier",    "railway", "river",     "ruin",     "ship",     "stadium",
    "stones", "street",     "theatre", "tower",   "viaduct",   "village",  "zoo",      "boats",
    "column", "ferry",      "glasshouse", "wheel", "trilithons", "funicular", "tram",
    "cairn",
};

}  // namespace

std::string_view SceneName(Scene scene) {
    // Unchecked index: the argument must be a real enumerator below kSceneCount.
    return kNames[static_cast<std::size_t>(scene)];
}

std::optional<Scene> SceneFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<Scene>(i);
    }
    return std::nullopt;
}

namespace {

// Index 0 is the unset value, which no word names.
template <class E, std::size_t N>
std::optional<E> Lookup(const std::array<std::string_view, N>& names, std::string_view name) {
    // Starting at 1 keeps an empty word from matching the "" entry, so a successful lookup never
    // yields Unset. For example "hazy" sits at index 2 of kWeathers and becomes Weather::Hazy.
    for (std::size_t i = 1; i < N; ++i) {
        if (names[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<DayTime> DayTimeFromName(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kTimes = {
        "", "morning", "midday", "afternoon", "evening", "sunset"};
    return Lookup<DayTime>(kTimes, name);
}

std::optional<Season> SeasonFromName(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kSeasons = {"", "spring", "summer",
                                                                  "autumn", "winter"};
    return Lookup<Season>(kSeasons, name);
}

std::optional<Weather> WeatherFromName(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kWeathers = {"", "clear", "hazy",
                                                                   "overcast"};
    return Lookup<Weather>(kWeathers, name);
}

std::optional<Standing> StandingFromName(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kGrounds = {"",     "level",    "hill",
                                                                  "crag", "mountain", "town"};
    return Lookup<Standing>(kGrounds, name);
}

std::optional<MonumentForm> MonumentFormFromName(std::string_view name) {
    // "cairn" here is index 4, MonumentForm::Cairn, and has nothing to do with the scene kind of
    // the same word.
    static constexpr std::array<std::string_view, 7> kForms = {
        "", "column", "obelisk", "statue", "cairn", "temple", "signpost"};
    return Lookup<MonumentForm>(kForms, name);
}

}  // namespace tourview::datagen
