/*
 * Emulates a registry of keys and typed values in two text files, one for the machine and one for
 * the user. Each query normalises the key path, loads and parses the whole hive, and looks in that
 * fresh copy, so nothing is cached between calls. Changes edit the copy and store it whole through
 * an atomic file replacement. Names compare without regard to ASCII case, and a key's parents
 * exist whenever the key does.
 */
#include "Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files.h"

namespace tourview {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 text, pass
// unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Key paths are written unescaped on a line of their own, so a line break in one would split its
// header. An empty name passes here; callers that need a key path test for that themselves.
bool ValidName(std::string_view s) {
    for (char c : s) {
        if (c == '\n' || c == '\r' || c == '\0') return false;
    }
    return true;
}

// Escapes whatever would end the string or the line early, so each value stays on one line.
// ReadQuoted undoes exactly these escapes, so a new one must be added to both.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

// Reads a quoted string starting at text[pos] == '"'; advances pos past the closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the string is malformed.
        if (pos >= text.size()) return false;
        switch (text[pos++]) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            default:
                return false;
        }
    }
    return false;
}

// Takes exactly eight digits of either case, which also rules out overflow: "0000001f" gives 31.
// On failure the output is left untouched.
bool ParseHex32(std::string_view s, std::uint32_t& value) {
    if (s.size() != 8) return false;
    std::uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    value = v;
    return true;
}

// True when `key` lies strictly below `parent`.
bool IsBelow(std::string_view key, std::string_view parent) {
    // The separator test keeps siblings apart: for parent "A\B", the key "a\b\C" is below it,
    // while "A\BCD" is not, having 'C' where the backslash must stand.
    if (key.size() <= parent.size() + 1 || key[parent.size()] != '\\') return false;
    for (size_t i = 0; i < parent.size(); ++i) {
        if (Lower(key[i]) != Lower(parent[i])) return false;
    }
    return true;
}

}  // namespace

// Compares folded bytes as unsigned, so the order does not depend on whether char is signed. A
// name that is a prefix of another sorts first. Two names count as equal when neither is less than
// the other.
bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = Lower(a[i]), y = Lower(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

// Drops leading, trailing and doubled backslashes: "\A\\B\" becomes "A\B". The letters keep their
// case. An empty result means that the path had no parts or held a forbidden character, and
// callers treat both as failure.
std::string NormaliseKeyPath(std::string_view key) {
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        size_t j = key.find('\\', i);
        if (j == std::string_view::npos) j = key.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(key.substr(i, j - i));
        }
        i = j + 1;
    }
    if (!ValidName(out)) return {};
    return out;
}

// Writes a header for every key, even one without values, so that empty keys survive a reload.
// Numbers become eight hex digits, as ParseHex32 demands: 31 is written as dword:0000001f.
std::string HiveData::Serialise() const {
    std::string out = "; tourview registry hive\n";
    for (const auto& [key, values] : keys) {
        out += '\n';
        out += '[';
        out += key;
        out += "]\n";
        for (const auto& [name, value] : values) {
            AppendQuoted(out, name);
            out += '=';
            if (const auto* number = std::get_if<std::uint32_t>(&value)) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", *number);
                out += buf;
            } else {
                AppendQuoted(out, std::get<std::string>(value));
            }
            out += '\n';
        }
    }
    return out;
}

// Strict by design of its result: one malformed line rejects the whole text, and no partial hive
// is returned. Blank lines and lines starting with ';' are skipped, and so are lost at the next
// store.
std::optional<HiveData> HiveData::Parse(std::string_view text) {
    HiveData data;
    std::map<std::string, RegValue, NoCaseLess>* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Accepts files saved with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.size() < 3 || line.back() != ']') return std::nullopt;
            std::string key = NormaliseKeyPath(line.substr(1, line.size() - 2));
            if (key.empty()) return std::nullopt;
            // A header that repeats a key continues with its existing values; a repeated value
            // name then overwrites the earlier one.
            current = &data.keys[key];
            continue;
        }
        // A value line before the first header belongs to no key.
        if (current == nullptr) return std::nullopt;
        size_t p = 0;
        std::string name;
        if (!ReadQuoted(line, p, name) || p >= line.size() || line[p] != '=') return std::nullopt;
        ++p;
        std::string_view rest = line.substr(p);
        if (rest.starts_with("dword:")) {
            std::uint32_t number;
            if (!ParseHex32(rest.substr(6), number)) return std::nullopt;
            (*current)[name] = number;
        } else {
            std::string value;
            // Nothing may follow the closing quote.
            if (!ReadQuoted(line, p, value) || p != line.size()) return std::nullopt;
            (*current)[name] = std::move(value);
        }
    }
    // Parents of listed keys exist too.
    std::vector<std::string> parents;
    // Parents are collected first and added afterwards, so the map does not grow while it is being
    // walked. "A\B\C" yields "A" and "A\B"; try_emplace leaves a parent that is already listed,
    // with its values, as it is.
    for (const auto& entry : data.keys) {
        const std::string& key = entry.first;
        for (size_t i = key.find('\\'); i != std::string::npos; i = key.find('\\', i + 1)) {
            parents.push_back(key.substr(0, i));
        }
    }
    for (auto& parent : parents)
        data.keys.try_emplace(std::move(parent));
    return data;
}

// A missing, unreadable or malformed file all load as an empty hive, so readers simply find
// nothing. Store tells these cases apart before it overwrites anything.
HiveData HiveFile::Load() const {
    std::string text;
    if (ReadWholeFile(path_, text) != FileRead::Ok) return {};
    auto data = HiveData::Parse(text);
    return data ? std::move(*data) : HiveData{};
}

// Looks at the file again before replacing it, because Load hides why a hive came back empty. Text
// that does not parse is copied to a ".bad" file beside it first.
bool HiveFile::Store(const HiveData& data) const {
    std::string old;
    switch (ReadWholeFile(path_, old)) {
        case FileRead::Ok:
            if (!HiveData::Parse(old)) WriteFileAtomically(path_ + ".bad", old);
            break;
        case FileRead::Missing:
            break;
        case FileRead::Unreadable:
            return false;  // never replace what we cannot read
    }
    return WriteFileAtomically(path_, data.Serialise());
}

Registry::Registry(std::string machineHivePath, std::string userHivePath)
    : machine_(std::move(machineHivePath)), user_(std::move(userHivePath)) {}

// An override variable wins when it is not empty. Otherwise the machine hive has a fixed path, and
// the user hive goes under XDG_CONFIG_HOME if that is absolute, else under HOME.
std::string Registry::DefaultHivePath(Hive hive) {
    const char* override =
        std::getenv(hive == Hive::LocalMachine ? "TOURVIEW_MACHINE_HIVE" : "TOURVIEW_USER_HIVE");
    if (override != nullptr && *override != '\0') return override;
    if (hive == Hive::LocalMachine) return "/var/lib/tarnwick/machine.ini";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') return std::string(config) + "/tarnwick/user.ini";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/tarnwick/user.ini";
}

Registry& Registry::Default() {
    // The paths are worked out at the first call, so later changes to the environment have no
    // effect on this object.
    static Registry registry(DefaultHivePath(Hive::LocalMachine),
                             DefaultHivePath(Hive::CurrentUser));
    return registry;
}

const std::string& Registry::HivePath(Hive hive) const {
    return File(hive).Path();
}

bool Registry::KeyExists(Hive hive, std::string_view key) const {
    std::string k = NormaliseKeyPath(key);
    if (k.empty()) return false;
    HiveData data = File(hive).Load();
    return data.keys.find(k) != data.keys.end();
}

bool Registry::CreateKey(Hive hive, std::string_view key) {
    std::string k = NormaliseKeyPath(key);
    if (k.empty()) return false;
    HiveData data = File(hive).Load();
    // An existing key counts as success and costs no write.
    if (data.keys.find(k) != data.keys.end()) return true;
    // Adds each missing ancestor, shortest first, which keeps the rule that parents exist.
    for (size_t i = k.find('\\'); i != std::string::npos; i = k.find('\\', i + 1)) {
        data.keys.try_emplace(k.substr(0, i));
    }
    data.keys.try_emplace(k);
    return File(hive).Store(data);
}

// Removes the key with everything below it. Deleting a key that does not exist succeeds without
// touching the file, unlike DeleteValue, which returns false when there was nothing to remove.
bool Registry::DeleteKey(Hive hive, std::string_view key) {
    std::string k = NormaliseKeyPath(key);
    if (k.empty()) return false;
    HiveData data = File(hive).Load();
    bool changed = false;
    for (auto it = data.keys.begin(); it != data.keys.end();) {
        // Neither less than the other means the same key in any case.
        if (!NoCaseLess{}(it->first, k) && !NoCaseLess{}(k, it->first)) {
            it = data.keys.erase(it);
            changed = true;
        } else if (IsBelow(it->first, k)) {
            it = data.keys.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return !changed || File(hive).Store(data);
}

bool Registry::KeyHasSubkeys(Hive hive, std::string_view key) const {
    std::string k = NormaliseKeyPath(key);
    if (k.empty()) return false;
    HiveData data = File(hive).Load();
    for (const auto& entry : data.keys) {
        if (IsBelow(entry.first, k)) return true;
    }
    return false;
}

bool Registry::KeyHasValues(Hive hive, std::string_view key) const {
    std::string k = NormaliseKeyPath(key);
    if (k.empty()) return false;
    HiveData data = File(hive).Load();
    auto keyIt = data.keys.find(k);
    return keyIt != data.keys.end() && !keyIt->second.empty();
}

std::optional<RegValue> Registry::ReadValue(Hive hive, std::string_view key,
                                            std::string_view name) const {
    std::string k = NormaliseKeyPath(key);
    if (k.empty()) return std::nullopt;
    HiveData data = File(hive).Load();
    auto keyIt = data.keys.find(k);
    if (keyIt == data.keys.end()) return std::nullopt;
    auto valueIt = keyIt->second.find(name);
    if (valueIt == keyIt->second.end()) return std::nullopt;
    // Returned by value, since the loaded hive ends with this call.
    return valueIt->second;
}

// Does not create the key: writing under a missing one fails, so CreateKey must come first. An
// existing value is replaced, even by one of the other type.
bool Registry::WriteValue(Hive hive, std::string_view key, std::string_view name, RegValue value) {
    std::string k = NormaliseKeyPath(key);
    if (k.empty() || !ValidName(name)) return false;
    HiveData data = File(hive).Load();
    auto keyIt = data.keys.find(k);
    if (keyIt == data.keys.end()) return false;
    keyIt->second[std::string(name)] = std::move(value);
    return File(hive).Store(data);
}

bool Registry::DeleteValue(Hive hive, std::string_view key, std::string_view name) {
    std::string k = NormaliseKeyPath(key);
    if (k.empty()) return false;
    HiveData data = File(hive).Load();
    auto keyIt = data.keys.find(k);
    if (keyIt == data.keys.end()) return false;
    if (keyIt->second.erase(std::string(name)) == 0) return false;
    return File(hive).Store(data);
}

}  // namespace tourview
