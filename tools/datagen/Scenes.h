// The kinds of scene the illustrator can draw. A view's source names one; the names are
// the words the place sources use.
#pragma once

#include <optional>
#include <string_view>

namespace tourview::datagen {

enum class Scene {
    Abbey,
    Beach,
    Bridge,
    Castle,
    Cathedral,
    Cave,
    Church,
    City,
    Cliffs,
    Forest,
    Garden,
    Harbour,
    Hills,
    Hospital,
    Industry,
    Island,
    Lake,
    Lighthouse,
    Market,
    Modern,
    Monument,
    Moor,
    Mountain,
    Museum,
    Palace,
    Park,
    Pier,
    Railway,
    River,
    Ruin,
    Ship,
    Stadium,
    Stones,
    Street,
    Theatre,
    Tower,
    Viaduct,
    Village,
    Zoo,
    // Later kinds follow, so that the kinds before them keep their numbers.
    Boats,
    Column,
    Ferry,
    Glasshouse,
    Wheel,
    Trilithons,
    Funicular,
    Tram,
    Cairn,
};

inline constexpr int kSceneCount = static_cast<int>(Scene::Cairn) + 1;

std::string_view SceneName(Scene scene);
std::optional<Scene> SceneFromName(std::string_view name);

// The light a view is drawn in. Unset: the place's own, picked from its name, so that the
// views of one place share their day unless a view says otherwise.
enum class DayTime { Unset, Morning, Midday, Afternoon, Evening, Sunset };
enum class Season { Unset, Spring, Summer, Autumn, Winter };
enum class Weather { Unset, Clear, Hazy, Overcast };
// What a landmark stands on. Unset: level ground. Mountain: high open ground with
// mountains behind (a mountain railway climbs the slope); Town: a paved square among
// buildings.
enum class Standing { Unset, Level, Hill, Crag, Mountain, Town };
// The shape of a monument, so that it matches its caption. Unset: picked from the view's
// seed among a figure on a short column, an obelisk, a statue and a memorial cairn.
enum class MonumentForm { Unset, Column, Obelisk, Statue, Cairn, Temple, Signpost };

std::optional<DayTime> DayTimeFromName(std::string_view name);
std::optional<Season> SeasonFromName(std::string_view name);
std::optional<Weather> WeatherFromName(std::string_view name);
std::optional<Standing> StandingFromName(std::string_view name);
std::optional<MonumentForm> MonumentFormFromName(std::string_view name);

}  // namespace tourview::datagen
