#include "Web.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tourview {

namespace {

namespace fs = std::filesystem;

bool IsAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool IsSchemeChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '.' || c == '-';
}

bool IsValidScheme(std::string_view scheme) {
    if (scheme.empty() || scheme.size() > kMaxSchemeLength) return false;
    for (char c : scheme)
        if (!IsSchemeChar(c)) return false;
    return true;
}

// One XDG base directory: the variable's value when it is an absolute path (relative ones
// are invalid and ignored), otherwise the default under HOME.
std::optional<std::string> BaseDir(const char* variable, std::string_view underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && IsAbsolute(value)) return std::string(value);
    const char* home = std::getenv("HOME");
    if (home == nullptr || !IsAbsolute(home)) return std::nullopt;
    return std::string(home) + "/" + std::string(underHome);
}

// A colon-separated XDG directory list, or the default list when the variable is unset or
// empty.
std::vector<std::string> BaseDirList(const char* variable, std::string_view defaults) {
    const char* value = std::getenv(variable);
    std::string_view list = value != nullptr && *value != '\0' ? value : defaults;
    std::vector<std::string> dirs;
    while (!list.empty()) {
        std::size_t colon = list.find(':');
        std::string_view dir = list.substr(0, colon);
        if (IsAbsolute(dir)) dirs.emplace_back(dir);
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    return dirs;
}

std::vector<std::string> DataDirs() {
    std::vector<std::string> dirs;
    if (auto home = BaseDir("XDG_DATA_HOME", ".local/share")) dirs.push_back(*home);
    for (auto& dir : BaseDirList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        dirs.push_back(std::move(dir));
    return dirs;
}

// Undoes the escapes of a key file string value (\s \n \t \r \\); others stay as written.
std::string UnescapeValue(std::string_view raw) {
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        switch (raw[i + 1]) {
            case 's':
                value += ' ';
                break;
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case '\\':
                value += '\\';
                break;
            default:
                value.append(raw.substr(i, 2));
                break;
        }
        ++i;
    }
    return value;
}

// The value of key in group of a key file, or nothing. Keys compare without regard to case
// when ignoreCase is set (MIME types are case-insensitive).
std::optional<std::string> KeyFileValue(const std::string& path, std::string_view group,
                                        std::string_view key, bool ignoreCase) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    const std::string wanted = ignoreCase ? Lower(key) : std::string(key);
    bool inGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line.size() == group.size() + 2 && line.back() == ']' &&
                      std::string_view(line).substr(1, group.size()) == group;
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos) continue;
        std::string name = line.substr(0, line.find_last_not_of(" \t", equals - 1) + 1);
        if (ignoreCase) name = Lower(name);
        if (name != wanted) continue;
        std::size_t start = line.find_first_not_of(" \t", equals + 1);
        return UnescapeValue(start == std::string::npos ? "" : line.substr(start));
    }
    return std::nullopt;
}

// The file of a desktop file ID under one applications folder: "vendor-web.desktop" may
// also be vendor/web.desktop.
std::optional<std::string> FindDesktopFile(const std::string& dir, std::string_view id) {
    std::error_code ec;
    std::string direct = dir + "/" + std::string(id);
    if (fs::is_regular_file(direct, ec)) return direct;
    for (std::size_t dash = id.find('-'); dash != std::string_view::npos;
         dash = id.find('-', dash + 1)) {
        std::string sub = dir + "/" + std::string(id.substr(0, dash));
        if (!fs::is_directory(sub, ec)) continue;
        if (auto found = FindDesktopFile(sub, id.substr(dash + 1))) return found;
    }
    return std::nullopt;
}

// Splits an Exec value into its arguments: spaces separate, double quotes group, and
// inside quotes a backslash makes the next character literal. Nothing when a quote is left
// open.
std::optional<std::vector<std::string>> SplitExec(std::string_view exec) {
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1])) {
                arg += exec[++i];
            } else {
                arg += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inArg) args.push_back(std::move(arg));
            arg.clear();
            inArg = false;
        } else {
            inArg = true;
            if (c == '"')
                quoted = true;
            else
                arg += c;
        }
    }
    if (quoted) return std::nullopt;
    if (inArg) args.push_back(std::move(arg));
    return args;
}

// The file to execute for a command name: a name with a slash as it stands, otherwise the
// first executable file of that name on PATH. Searched before forking, where it is safe to
// allocate.
std::optional<std::string> ProgramFile(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        std::error_code ec;
        if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate, ec))
            return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs = dirs.substr(colon + 1);
    }
}

// True when name is an executable file, as it stands or on PATH.
bool IsProgram(const std::string& name) {
    const auto file = ProgramFile(name);
    std::error_code ec;
    return file && ::access(file->c_str(), X_OK) == 0 && fs::is_regular_file(*file, ec);
}

// The names the current desktop goes by, lowercased, in the order XDG_CURRENT_DESKTOP
// gives them.
std::vector<std::string> CurrentDesktops() {
    std::vector<std::string> names;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view list = value != nullptr ? value : "";
    while (!list.empty()) {
        std::size_t colon = list.find(':');
        std::string_view name = list.substr(0, colon);
        if (!name.empty() && name.find('/') == std::string_view::npos) names.push_back(Lower(name));
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    return names;
}

// One mimeapps.list file. Its added and removed associations touch only the entries of
// the applications folders from `scope` on: a distribution's list cannot reach the
// entries of the folders before its own.
struct MimeAppsList {
    std::string path;
    bool desktopSpecific = false;
    std::size_t scope = 0;
};

// The applications folders, most important first, and the mimeapps.list files in their
// order: for each folder the desktop-specific lists, then the plain one.
struct XdgApplications {
    std::vector<std::string> appDirs;
    std::vector<MimeAppsList> lists;

    XdgApplications() {
        const std::vector<std::string> desktops = CurrentDesktops();
        auto addLists = [&](const std::string& dir, std::size_t scope) {
            for (const auto& desktop : desktops)
                lists.push_back({dir + "/" + desktop + "-mimeapps.list", true, scope});
            lists.push_back({dir + "/mimeapps.list", false, scope});
        };
        if (auto home = BaseDir("XDG_CONFIG_HOME", ".config")) addLists(*home, 0);
        for (const auto& dir : BaseDirList("XDG_CONFIG_DIRS", "/etc/xdg"))
            addLists(dir, 0);
        for (const auto& dir : DataDirs()) {
            appDirs.push_back(dir + "/applications");
            addLists(appDirs.back(), appDirs.size() - 1);
        }
    }
};

// The IDs of a list value ("a.desktop;b.desktop;"); IDs with a slash are not IDs.
std::vector<std::string> DesktopIds(const std::optional<std::string>& value) {
    std::vector<std::string> ids;
    std::string_view rest = value ? std::string_view(*value) : std::string_view{};
    while (!rest.empty()) {
        std::size_t semicolon = rest.find(';');
        std::string_view id = rest.substr(0, semicolon);
        rest =
            semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
        if (!id.empty() && id.find('/') == std::string_view::npos) ids.emplace_back(id);
    }
    return ids;
}

// A desktop entry as found: the folder that holds it (the first holding its ID decides)
// and, when it is usable, its Exec arguments.
struct FoundEntry {
    std::size_t dir = 0;
    std::optional<std::vector<std::string>> exec;
};

// Looks an ID up. An entry is usable when it is not hidden (deleted), its TryExec program
// is there, and its Exec line is well formed and names a program that can be found: an
// entry left behind by an uninstalled browser is passed over like a missing one.
std::optional<FoundEntry> FindEntry(const std::vector<std::string>& appDirs, std::string_view id) {
    for (std::size_t d = 0; d < appDirs.size(); ++d) {
        auto file = FindDesktopFile(appDirs[d], id);
        if (!file) continue;
        FoundEntry entry{d, std::nullopt};
        if (KeyFileValue(*file, "Desktop Entry", "Hidden", false) == "true") return entry;
        if (auto tryExec = KeyFileValue(*file, "Desktop Entry", "TryExec", false))
            if (!IsProgram(*tryExec)) return entry;
        auto exec = KeyFileValue(*file, "Desktop Entry", "Exec", false);
        if (!exec) return entry;
        auto args = SplitExec(*exec);
        if (args && !args->empty() && IsProgram(args->front())) entry.exec = std::move(args);
        return entry;
    }
    return std::nullopt;
}

// The Exec arguments of the handler of scheme, found the XDG way: the first usable default
// application of the lists in their order, passing over those a more important list has
// removed from the type; failing that, the most preferred associated application: the
// lists' added associations in order, then the applications folders' mimeinfo.cache,
// again without the removed ones.
std::optional<std::vector<std::string>> HandlerExec(std::string_view scheme) {
    const std::string mimeType = "x-scheme-handler/" + Lower(scheme);
    const XdgApplications xdg;
    struct Removal {
        std::string id;
        std::size_t scope;
    };
    std::vector<Removal> removed;
    auto isRemoved = [&](const std::string& id, const FoundEntry& entry) {
        for (const auto& r : removed)
            if (r.id == id && entry.dir >= r.scope) return true;
        return false;
    };
    auto addRemovals = [&](const MimeAppsList& list) {
        if (list.desktopSpecific) return;  // those lists only name defaults
        for (auto& id : DesktopIds(KeyFileValue(list.path, "Removed Associations", mimeType, true)))
            removed.push_back({std::move(id), list.scope});
    };

    for (const auto& list : xdg.lists) {
        for (const auto& id :
             DesktopIds(KeyFileValue(list.path, "Default Applications", mimeType, true))) {
            auto entry = FindEntry(xdg.appDirs, id);
            if (entry && entry->exec && !isRemoved(id, *entry)) return entry->exec;
        }
        addRemovals(list);
    }

    removed.clear();
    for (const auto& list : xdg.lists) {
        if (!list.desktopSpecific) {
            for (const auto& id :
                 DesktopIds(KeyFileValue(list.path, "Added Associations", mimeType, true))) {
                auto entry = FindEntry(xdg.appDirs, id);
                if (entry && entry->exec && entry->dir >= list.scope && !isRemoved(id, *entry))
                    return entry->exec;
            }
        }
        addRemovals(list);
    }
    for (std::size_t d = 0; d < xdg.appDirs.size(); ++d) {
        const std::string cache = xdg.appDirs[d] + "/mimeinfo.cache";
        for (const auto& id : DesktopIds(KeyFileValue(cache, "MIME Cache", mimeType, true))) {
            // A cache speaks for its own folder's entries only.
            auto entry = FindEntry(xdg.appDirs, id);
            if (entry && entry->exec && entry->dir == d && !isRemoved(id, *entry))
                return entry->exec;
        }
    }
    return std::nullopt;
}

bool IsAddressCode(char c) {
    return c == 'u' || c == 'U' || c == 'f' || c == 'F';
}

bool IsDroppedCode(char c) {
    return c != '\0' && std::strchr("icknNdDvm", c) != nullptr;
}

enum class Expansion { Kept, Dropped, TooLong };

// Expands the field codes of one argument in a bounded buffer: the first address code of
// the command becomes the address, "%%" a literal "%", the other codes vanish, and so does
// an argument that held nothing but them.
Expansion ExpandFieldCodes(std::string& arg, std::string_view address, bool& addressPlaced) {
    if (arg.size() >= kCommandSize) return Expansion::TooLong;
    std::vector<char> buffer(kCommandSize, '\0');
    std::memcpy(buffer.data(), arg.data(), arg.size());
    bool placedHere = false;
    std::size_t i = 0;
    while (buffer[i] != '\0') {
        const char code = buffer[i + 1];
        std::string_view with;
        if (buffer[i] != '%') {
            ++i;
            continue;
        } else if (code == '%') {
            with = "%";
        } else if (IsAddressCode(code) && !addressPlaced) {
            with = address;
            addressPlaced = placedHere = true;
        } else if (!IsAddressCode(code) && !IsDroppedCode(code)) {
            ++i;  // not a field code: the "%" is kept as written
            continue;
        }
        const char pattern[] = {'%', code};
        // The code sits at i, so it is the first occurrence from there on; what was put in
        // is skipped so that a "%" in the address is never taken for a code.
        if (ReplaceText(buffer.data() + i, kCommandSize - i, {pattern, 2}, with) == nullptr)
            return Expansion::TooLong;
        i += with.size();
    }
    std::string expanded(buffer.data());
    if (expanded.empty() && !arg.empty() && !placedHere) return Expansion::Dropped;
    arg = std::move(expanded);
    return Expansion::Kept;
}

// Starts command detached: a child in a session of its own forks the program's process and
// leaves at once, so the program belongs to init and never to our terminal. Only the child
// is waited for. The program's process reports a failed exec through a close-on-exec pipe,
// whose end at the parent sees nothing but end-of-file when the exec worked.
bool StartDetached(const std::vector<std::string>& command) {
    const auto program = ProgramFile(command.front());
    if (!program) return false;
    std::vector<char*> argv;
    for (const auto& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here: the parent may have other threads.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild > 0) ::_exit(0);
        if (grandchild == 0) {
            // Signals we ignore or block are not the browser's business.
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            for (int sig = 1; sig < NSIG; ++sig)
                ::sigaction(sig, &standard, nullptr);
            // Nor are files of ours opened without close-on-exec.
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve(program->c_str(), argv.data(), environ);
        }
        const int error = errno;
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }

    ::close(report[1]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return got == 0;
}

}  // namespace

char* ReplaceText(char* buffer, std::size_t capacity, std::string_view pattern,
                  std::string_view replacement) {
    if (buffer == nullptr || pattern.empty()) return nullptr;
    const void* end = std::memchr(buffer, '\0', capacity);
    if (end == nullptr) return nullptr;
    const std::string_view text(buffer, static_cast<const char*>(end) - buffer);
    const std::size_t at = text.find(pattern);
    if (at == std::string_view::npos) return nullptr;
    if (text.size() - pattern.size() + replacement.size() >= capacity) return nullptr;
    // The rest of the text, terminator included, moves first; memmove copies backwards from
    // its end when it grows, so nothing is overwritten before it has been moved.
    const std::size_t restAt = at + pattern.size();
    std::memmove(buffer + at + replacement.size(), buffer + restAt, text.size() - restAt + 1);
    if (!replacement.empty()) std::memcpy(buffer + at, replacement.data(), replacement.size());
    return buffer;
}

std::optional<std::vector<std::string>> BrowserCommand(std::string_view scheme,
                                                       std::string_view address) {
    auto exec = HandlerExec(scheme);
    if (!exec) return std::nullopt;
    std::vector<std::string> command;
    bool addressPlaced = false;
    for (auto& arg : *exec) {
        switch (ExpandFieldCodes(arg, address, addressPlaced)) {
            case Expansion::Kept:
                command.push_back(std::move(arg));
                break;
            case Expansion::Dropped:
                break;
            case Expansion::TooLong:
                return std::nullopt;
        }
    }
    if (command.empty()) return std::nullopt;
    if (!addressPlaced) {
        if (address.size() >= kCommandSize) return std::nullopt;
        command.emplace_back(address);
    }
    return command;
}

std::optional<std::vector<std::string>> WebLinkCommand(std::string_view text) {
    std::string_view scheme = "http";
    std::string_view address = text;
    if (std::size_t mark = text.find("://"); mark != std::string_view::npos) {
        scheme = text.substr(0, mark);
        address = text.substr(mark + 3);
    }
    // An argument is a C string: an address with a zero in it cannot be passed whole.
    if (!IsValidScheme(scheme) || address.find('\0') != std::string_view::npos) return std::nullopt;
    return BrowserCommand(scheme, address);
}

bool OpenWebLink(std::string_view text, [[maybe_unused]] int showMode) {
    auto command = WebLinkCommand(text);
    return command && StartDetached(*command);
}

}  // namespace tourview
