// The settings store: one key that exists in the machine hive and in the user hive. Reads
// prefer the user's copy, writes go to the machine's copy and then to the user's. Each
// operation opens the hive afresh; nothing is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Registry.h"

namespace tourview {

// Bits of the "StateBits" value; all clear by default.
enum StateBit : std::uint32_t {
    kNoHelpAtStartup = 1,       // "Don't show this at startup"
    kMusicOff = 2,              // the slideshow "Music" box unchecked
    kUserMusicChosen = 4,       // "&Music I Have Loaded" chosen
    kScrollingTitles = 8,       // "Scrolling titles" chosen
    kProductText = 16,          // "Product text" chosen
    kWidePicturesOff = 32,      // pictures keep their proportions on a wide screen
    kPanoramaHintsOff = 64,     // help hints on panoramas off
    kSlowGraphicsWarned = 128,  // user's copy only
    kLowQualityWarned = 256,    // user's copy only
    kStepRound = 512,           // panoramas step round instead of spinning
};

inline constexpr char kStateBitsValue[] = "StateBits";

class SettingsStore {
  public:
    SettingsStore(Registry& registry, std::string key)
        : registry_(&registry), key_(std::move(key)) {}

    const std::string& Key() const { return key_; }

    bool ReadStateBit(std::uint32_t bit) const;
    bool ReadUserStateBit(std::uint32_t bit) const;
    void WriteStateBit(std::uint32_t bit, bool on, bool alsoUser);
    // Reads at most `size` bytes, the terminating zero included.
    bool ReadSettingText(std::string_view name, std::string& text, std::size_t size) const;
    bool WriteSettingText(std::string_view name, std::string_view text, bool alsoUser);

  private:
    bool ReadStateBits(Hive hive, std::uint32_t& bits) const;
    bool ReadText(Hive hive, std::string_view name, std::string& text, std::size_t size) const;
    void WriteBitIn(Hive hive, std::uint32_t bit, bool on);

    Registry* registry_;
    std::string key_;
};

}  // namespace tourview
