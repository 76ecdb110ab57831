// Registry emulation: two hives (machine-wide and per-user) kept as small INI files.
//
// Keys are backslash-separated paths below a hive ("SOFTWARE\Vendor\Product"), compared
// without regard to case as the original registry does. Values are either a 32-bit number
// or a text. Every operation reads the hive file afresh and every change rewrites it
// atomically (temporary file, then rename), so a crash mid-write leaves the previous file.
// A hive file that is unreadable or does not parse reads as empty; a hive that cannot be
// written makes that one operation fail and nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tourview {

enum class Hive { LocalMachine, CurrentUser };

using RegValue = std::variant<std::uint32_t, std::string>;

// Case-insensitive ordering for key paths and value names.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// The parsed content of one hive file.
struct HiveData {
    // key path -> (value name -> value); every existing key has an entry, even when empty
    std::map<std::string, std::map<std::string, RegValue, NoCaseLess>, NoCaseLess> keys;

    std::string Serialise() const;
    // Returns nullopt when the text is not a well-formed hive.
    static std::optional<HiveData> Parse(std::string_view text);
};

// One hive backed by one file.
class HiveFile {
  public:
    explicit HiveFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    // The current content; an absent, unreadable or corrupt file reads as empty.
    HiveData Load() const;
    // Replaces the file atomically. A corrupt file being replaced is kept beside it as
    // "<path>.bad" so that nothing the user had is silently thrown away.
    bool Store(const HiveData& data) const;

  private:
    std::string path_;
};

class Registry {
  public:
    Registry(std::string machineHivePath, std::string userHivePath);

    // Hive locations from the environment: TOURVIEW_MACHINE_HIVE and TOURVIEW_USER_HIVE name
    // the files; otherwise /var/lib/tarnwick/machine.ini and $XDG_CONFIG_HOME/tarnwick/user.ini.
    static std::string DefaultHivePath(Hive hive);
    // The process-wide registry at the default locations.
    static Registry& Default();

    const std::string& HivePath(Hive hive) const;

    bool KeyExists(Hive hive, std::string_view key) const;
    // Creates the key and any missing parents; true when the key exists afterwards.
    bool CreateKey(Hive hive, std::string_view key);
    // Deletes a key with everything below it; true when it no longer exists.
    bool DeleteKey(Hive hive, std::string_view key);
    bool KeyHasSubkeys(Hive hive, std::string_view key) const;
    bool KeyHasValues(Hive hive, std::string_view key) const;

    std::optional<RegValue> ReadValue(Hive hive, std::string_view key, std::string_view name) const;
    // Writes into an existing key; fails when the key does not exist or the hive cannot
    // be written.
    bool WriteValue(Hive hive, std::string_view key, std::string_view name, RegValue value);
    bool DeleteValue(Hive hive, std::string_view key, std::string_view name);

  private:
    const HiveFile& File(Hive hive) const { return hive == Hive::LocalMachine ? machine_ : user_; }
    HiveFile machine_;
    HiveFile user_;
};

// Normalises a key path: no leading, trailing or doubled backslashes. Empty when the
// path names no key or holds characters a hive file cannot keep.
std::string NormaliseKeyPath(std::string_view key);

}  // namespace tourview
