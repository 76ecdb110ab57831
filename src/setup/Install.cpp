#include "Install.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "Files.h"
#include "InstanceLock.h"
#include "MessageBoxes.h"
#include "SetupTexts.h"

namespace tourview::setup {

namespace {

bool HasControlCharacter(std::string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A single name inside a folder: no separator, not "." or "..".
bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           !HasControlCharacter(name);
}

// A text value of the hive that names a folder; relative values are ignored.
bool ReadFolder(const Registry& registry, Hive hive, const char* key, const char* name,
                std::string& value) {
    auto v = registry.ReadValue(hive, key, name);
    const auto* text = v ? std::get_if<std::string>(&*v) : nullptr;
    if (text == nullptr || text->empty() || text->front() != '/') return false;
    value = *text;
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    return true;
}

bool ReadText(const Registry& registry, Hive hive, const char* key, const char* name,
              std::string& value) {
    auto v = registry.ReadValue(hive, key, name);
    const auto* text = v ? std::get_if<std::string>(&*v) : nullptr;
    if (text == nullptr || text->empty()) return false;
    value = *text;
    return true;
}

bool ListNames(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

// Copies a regular file, keeping its permission bits, through a temporary file beside the
// target so that a running program file is replaced rather than rewritten.
bool CopyFileKeepingMode(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const size_t slash = target.rfind('/');
    const std::string temp = target.substr(0, slash + 1) + ".tvsetup." +
                             std::to_string(::getpid()) + "." + target.substr(slash + 1);
    const int out =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // Permission bits only: never set-user-ID bits on something root installs.
    if (ok && ::fchmod(out, st.st_mode & 0777) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// Deletes what the open folder holds except names beginning with "."; entries are looked
// at without following links, so a link is removed and its target stays.
void DeleteEntries(int folder) {
    const int listing = ::dup(folder);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const auto& name : names) {
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub =
                ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            DeleteEntries(sub);
            ::close(sub);
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

// Windows' key deletion: a key that is missing or still has subkeys is not deleted.
bool DeleteLeafKey(Registry& registry, Hive hive, const std::string& key) {
    if (!registry.KeyExists(hive, key) || registry.KeyHasSubkeys(hive, key)) return false;
    return registry.DeleteKey(hive, key);
}

// Lexically plain absolute path: no ".", "..", empty parts or trailing separator.
bool PlainAbsolute(std::string_view path) {
    if (path.empty() || path.front() != '/' || HasControlCharacter(path)) return false;
    if (path == "/") return true;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

int Depth(std::string_view path) {
    return path == "/" ? 0 : static_cast<int>(std::count(path.begin(), path.end(), '/'));
}

bool SameOrAbove(std::string_view folder, std::string_view other) {
    if (folder == other) return true;
    if (folder == "/") return true;
    return other.size() > folder.size() && other.starts_with(folder) && other[folder.size()] == '/';
}

std::string Resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t more = c < 0x80                ? 0
                            : c >= 0xc2 && c < 0xe0 ? 1
                            : c >= 0xe0 && c < 0xf0 ? 2
                            : c >= 0xf0 && c < 0xf5 ? 3
                                                    : 4;
        if (more > 3 || s.size() - i <= more) return false;
        for (size_t k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        }
        i += more + 1;
    }
    return true;
}

// A desktop entry's string value: backslashes and the three escapable control characters
// escaped; false for what an entry cannot hold.
bool EscapeEntryValue(std::string_view value, std::string& out) {
    if (!IsUtf8(value)) return false;
    out.clear();
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
                out += c;
        }
    }
    return true;
}

}  // namespace

SetupPlaces SetupPlaces::FromEnvironment(Registry& registry) {
    SetupPlaces places;
    places.root = ::geteuid() == 0;
    places.registry = &registry;
    const passwd* account = ::getpwuid(::geteuid());
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') {
        places.home = home;
    } else if (account != nullptr && account->pw_dir != nullptr) {
        places.home = account->pw_dir;
    }
    while (places.home.size() > 1 && places.home.back() == '/')
        places.home.pop_back();
    const char* data = std::getenv("XDG_DATA_HOME");
    places.dataHome =
        data != nullptr && *data == '/' ? std::string(data) : places.home + "/.local/share";
    while (places.dataHome.size() > 1 && places.dataHome.back() == '/')
        places.dataHome.pop_back();
    if (account != nullptr && account->pw_gecos != nullptr) {
        std::string gecos = account->pw_gecos;
        places.fullName = gecos.substr(0, gecos.find(','));
    }
    return places;
}

bool ReadSystemValue(const SetupPlaces& places, SystemValue which, std::string& value) {
    const Registry& registry = *places.registry;
    const Hive hive = places.InstallHive();
    switch (which) {
        case SystemValue::WindowsFolder:
            if (ReadFolder(registry, hive, kWindowsNtKey, "SystemRoot", value) ||
                ReadFolder(registry, hive, kWindowsKey, "SystemRoot", value)) {
                return true;
            }
            if (places.root) {
                value = "/usr/local/lib/tarnwick";
                return true;
            }
            if (places.dataHome.empty() || places.dataHome.front() != '/') return false;
            value = places.dataHome + "/tarnwick";
            return true;
        case SystemValue::RegisteredOwner:
            value = places.fullName;
            return !value.empty();
        case SystemValue::RegisteredOrganisation:
            // The organisation is a fact of the machine, which only root sets.
            return ReadText(registry, Hive::LocalMachine, kWindowsNtKey, "RegisteredOrganization",
                            value) ||
                   ReadText(registry, Hive::LocalMachine, kWindowsKey, "RegisteredOrganization",
                            value);
        case SystemValue::ProgramsFolder:
            if (places.root && ReadFolder(registry, Hive::LocalMachine, kMachineShellFolders,
                                          "Common Programs", value)) {
                return true;
            }
            if (ReadFolder(registry, Hive::CurrentUser, kUserShellFolders, "Programs", value)) {
                return true;
            }
            if (places.root) {
                value = "/usr/share/applications";
                return true;
            }
            if (places.dataHome.empty() || places.dataHome.front() != '/') return false;
            value = places.dataHome + "/applications";
            return true;
    }
    return false;
}

std::string DefaultInstallFolder(const SetupPlaces& places) {
    std::string programFiles;
    if (!ReadFolder(*places.registry, places.InstallHive(), kWindowsKey, "ProgramFilesDir",
                    programFiles)) {
        programFiles = places.root ? "/opt" : places.home + "/.local/opt";
    }
    if (programFiles == "/") programFiles.clear();
    return programFiles + kDefaultInstallSubfolder;
}

std::string DestinationFolder(std::string_view typed, const std::string& home) {
    if (typed.empty()) return {};
    std::string path;
    if (typed == "~" || typed.starts_with("~/")) {
        path = home + std::string(typed.substr(1));
    } else if (typed.front() == '/') {
        path = typed;
    } else {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
        path = std::string(buffer) + "/" + std::string(typed);
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string TrimTrailingSpaces(std::string text) {
    while (text.size() > 1 && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string Fill(std::string_view pattern, std::string_view a, std::string_view b) {
    std::string out(pattern);
    size_t at = out.find("%s");
    if (at != std::string::npos) {
        out.replace(at, 2, a);
        at = out.find("%s", at + a.size());
        if (at != std::string::npos) out.replace(at, 2, b);
    }
    return out;
}

bool MakePath(const std::string& folder) {
    if (!folder.empty() && !HasControlCharacter(folder)) {
        if (DIR* dir = ::opendir(folder.c_str())) {
            ::closedir(dir);
            return true;
        }
        const size_t slash = folder.rfind('/');
        if (slash != std::string::npos && slash > 0 && !MakePath(folder.substr(0, slash))) {
            return false;
        }
        if (::mkdir(folder.c_str(), 0755) == 0) return true;
        struct stat st;
        if (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    }
    ShowMessageBox(Fill(kCannotCreateFolder, folder), kSetupErrorCaption, MsgButtons::Ok,
                   MsgIcon::Error);
    return false;
}

bool CopyTree(const std::string& source, const std::string& destination) {
    std::vector<std::string> names;
    if (!ListNames(source, names)) return false;
    for (const auto& name : names) {
        if (name.front() == '.') continue;
        const std::string from = source + "/" + name;
        const std::string to = destination + "/" + name;
        struct stat st;
        if (::lstat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (!MakePath(to) || !CopyTree(from, to)) return false;
            continue;
        }
        if (!CopyFileKeepingMode(from, to)) {
            ShowMessageBox(Fill(kCannotMoveFile, from, to), kSetupErrorCaption, MsgButtons::Ok,
                           MsgIcon::Error);
            return false;
        }
        ::unlink(from.c_str());
    }
    ::rmdir(source.c_str());
    return true;
}

bool DeleteTree(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (path.empty() || path == "/" || slash == std::string::npos) return false;
    const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (!PlainName(name)) return false;
    const int parent = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return false;
    const int self =
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (self < 0) {
        ::close(parent);
        return false;
    }
    DeleteEntries(self);
    ::close(self);
    const bool gone = ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
    ::close(parent);
    return gone;
}

std::string DesktopExecArgument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

bool WriteDesktopEntry(const std::string& file, const std::string& name, const std::string& exec,
                       const std::string& icon) {
    std::string escapedName, escapedExec, escapedIcon, comment;
    if (!EscapeEntryValue(name, escapedName) || !EscapeEntryValue(exec, escapedExec) ||
        !EscapeEntryValue(icon, escapedIcon) || !EscapeEntryValue(kShortcutDescription, comment)) {
        return false;
    }
    const std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + escapedName +
                             "\nComment=" + comment + "\nExec=" + escapedExec +
                             "\nIcon=" + escapedIcon +
                             "\nTerminal=false\nCategories=Education;Geography;\n";
    return WriteFileAtomically(file, text);
}

bool CreateShortcut(const std::string& target, const std::string& linkFile,
                    const std::string& icon) {
    return WriteDesktopEntry(linkFile, kDisplayName, DesktopExecArgument(target), icon);
}

std::string UninstallArguments() {
    return std::string(" \"") + kDisplayName + "\" " + kProgramFileName + " \"" + kMakerKeyPath +
           "\" " + kMutexName;
}

std::string UninstallExec(const std::string& uninstaller) {
    return DesktopExecArgument(uninstaller) + " " + DesktopExecArgument(kDisplayName) + " " +
           DesktopExecArgument(kProgramFileName) + " " + DesktopExecArgument(kMakerKeyPath) + " " +
           DesktopExecArgument(kMutexName);
}

bool RunInstallation(const SetupPlaces& places, const InstallRequest& request,
                     std::string& programFile) {
    const std::string& folder = request.installFolder;
    if (!CopyTree(places.packageFolder + "/" + kSourceFolder, folder)) {
        ShowMessageBox(Fill(kMoveFailed, folder), kSetupErrorCaption, MsgButtons::Ok,
                       MsgIcon::Error);
        return false;
    }
    programFile = folder + "/" + kProgramFileName;
    const std::string icon = folder + "/" + kIconFileName;

    std::string programs;
    const bool havePrograms = ReadSystemValue(places, SystemValue::ProgramsFolder, programs);
    if (havePrograms) {
        CreateShortcut(programFile, programs + "/" + kDisplayName + kMenuEntrySuffix, icon);
    }

    Registry& registry = *places.registry;
    const Hive hive = places.InstallHive();
    const std::string appKey = std::string(kAppPathsKey) + kProgramFileName;
    if (registry.CreateKey(hive, appKey)) {
        registry.WriteValue(hive, appKey, "", programFile);
        registry.WriteValue(hive, appKey, "Path", folder);
    }

    const std::string product = std::string(kMakerKey) + "\\" + kProductSubkey;
    const std::string version = product + "\\" + kVersionSubkey;
    if (registry.CreateKey(hive, kMakerKey) && registry.CreateKey(hive, product) &&
        registry.CreateKey(hive, version)) {
        registry.WriteValue(hive, version, "Name", TrimTrailingSpaces(request.userName));
        registry.WriteValue(hive, version, "Company", TrimTrailingSpaces(request.companyName));
    }

    std::string windows;
    if (ReadSystemValue(places, SystemValue::WindowsFolder, windows) && MakeFolders(windows)) {
        const std::string uninstaller = windows + "/" + kUninstallerFileName;
        if (CopyFileKeepingMode(places.packageFolder + "/" + kSetupFile, uninstaller)) {
            const std::string removalKey = std::string(kRemovalKey) + kDisplayName;
            if (registry.CreateKey(hive, removalKey)) {
                registry.WriteValue(hive, removalKey, "UninstallString",
                                    uninstaller + UninstallArguments());
                registry.WriteValue(hive, removalKey, "DisplayName", std::string(kDisplayName));
            }
            // The menu is where a desktop user looks for the removal command.
            if (havePrograms) {
                const std::string name = std::string(kUninstallEntryPrefix) + kDisplayName;
                WriteDesktopEntry(programs + "/" + name + kMenuEntrySuffix, name,
                                  UninstallExec(uninstaller), icon);
            }
        }
    }
    return true;
}

std::string RemovalReport::Text() const {
    return std::string("Application files ") + (filesOK ? "deleted OK" : "not all deleted") +
           ", Registry keys " + (keysOK ? "deleted OK" : "not all deleted") + ", Start menu icon " +
           (iconOK ? "deleted OK." : "not all deleted.");
}

std::string VersionTail(std::string_view keyPath) {
    size_t start = keyPath.size();
    while (start > 0 && ((keyPath[start - 1] >= '0' && keyPath[start - 1] <= '9') ||
                         keyPath[start - 1] == '.')) {
        --start;
    }
    return std::string(keyPath.substr(start));
}

bool MayDeleteInstallFolder(const SetupPlaces& places, const std::string& folder,
                            const std::string& programFileName) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!PlainAbsolute(path) || path == "/" || !PlainName(programFileName)) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const std::string program = path + "/" + programFileName;
    if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string resolved = Resolved(path);
    if (resolved.empty()) return false;

    // Folders the removal never takes, nor anything that holds one of them.
    std::vector<std::string> kept = {"/usr/bin",
                                     "/usr/sbin",
                                     "/usr/lib",
                                     "/usr/lib32",
                                     "/usr/lib64",
                                     "/usr/libx32",
                                     "/usr/libexec",
                                     "/usr/include",
                                     "/usr/share",
                                     "/usr/src",
                                     "/usr/games",
                                     "/usr/local/bin",
                                     "/usr/local/sbin",
                                     "/usr/local/lib",
                                     "/usr/local/include",
                                     "/usr/local/share",
                                     "/usr/local/src",
                                     "/usr/local/etc",
                                     "/usr/local/games",
                                     "/usr/local/man",
                                     "/var/lib",
                                     "/var/log",
                                     "/var/cache",
                                     "/var/tmp",
                                     "/var/spool",
                                     "/var/mail",
                                     "/var/opt",
                                     "/var/local",
                                     "/var/backups",
                                     "/var/www",
                                     "/usr/share/applications",
                                     "/usr/local/lib/tarnwick"};
    if (!places.home.empty()) {
        for (const char* sub : {"", "/.local", "/.local/opt", "/.local/share", "/.local/bin",
                                "/.config", "/Desktop", "/Documents", "/Downloads", "/Music",
                                "/Pictures", "/Videos", "/Public", "/Templates"}) {
            kept.push_back(places.home + sub);
        }
    }
    if (!places.dataHome.empty()) kept.push_back(places.dataHome);
    std::string value;
    for (SystemValue which : {SystemValue::WindowsFolder, SystemValue::ProgramsFolder}) {
        if (ReadSystemValue(places, which, value)) kept.push_back(value);
    }
    const std::string defaultFolder = DefaultInstallFolder(places);
    kept.push_back(defaultFolder.substr(
        0, defaultFolder.size() - std::string_view(kDefaultInstallSubfolder).size()));
    const size_t listed = kept.size();
    for (size_t i = 0; i < listed; ++i) {
        std::string real = Resolved(kept[i]);
        if (!real.empty()) kept.push_back(std::move(real));
    }

    for (const std::string& candidate : {path, resolved}) {
        if (Depth(candidate) < 2) return false;  // "/" and the folders directly in it
        if (candidate.starts_with("/home/") && Depth(candidate) == 2) return false;
        for (const auto& k : kept) {
            if (!k.empty() && SameOrAbove(candidate, k)) return false;
        }
    }
    return true;
}

RemovalReport RemoveInstallation(const SetupPlaces& places, const RemovalArguments& args) {
    RemovalReport report;
    Registry& registry = *places.registry;
    const Hive hive = places.InstallHive();

    bool appKeyOK = false;
    if (PlainName(args.programFileName)) {
        const std::string appKey = kAppPathsKey + args.programFileName;
        std::string folder;
        if (ReadText(registry, hive, appKey.c_str(), "Path", folder)) {
            report.filesOK =
                MayDeleteInstallFolder(places, folder, args.programFileName) && DeleteTree(folder);
            appKeyOK = DeleteLeafKey(registry, hive, appKey);
        }
    }

    std::string programs;
    if (PlainName(args.displayName) &&
        ReadSystemValue(places, SystemValue::ProgramsFolder, programs)) {
        const std::string shortcut = programs + "/" + args.displayName + kMenuEntrySuffix;
        const std::string uninstallEntry =
            programs + "/" + kUninstallEntryPrefix + args.displayName + kMenuEntrySuffix;
        const bool shortcutGone = ::unlink(shortcut.c_str()) == 0;
        const bool entryGone = ::unlink(uninstallEntry.c_str()) == 0 || errno == ENOENT;
        report.iconOK = shortcutGone && entryGone;
    }

    const std::string makerKey = kSoftwareKey + args.makerKeyPath;
    DeleteLeafKey(registry, hive, makerKey + "\\" + VersionTail(makerKey));
    const bool makerOK = DeleteLeafKey(registry, hive, makerKey);
    const bool removalOK =
        !args.displayName.empty() && DeleteLeafKey(registry, hive, kRemovalKey + args.displayName);
    report.keysOK = appKeyOK && makerOK && removalOK;
    return report;
}

UninstallOutcome RunUninstall(const SetupPlaces& places, const RemovalArguments& args) {
    if (!args.mutexName.empty() && PlainName(args.mutexName) &&
        InstanceLock::HeldElsewhere(args.mutexName)) {
        ShowMessageBox(Fill(kRunning, args.displayName), kUninstallErrorCaption, MsgButtons::Ok,
                       MsgIcon::Error);
        return UninstallOutcome::Running;
    }
    if (ShowMessageBox(Fill(kConfirmRemoval, args.displayName), kConfirmCaption, MsgButtons::YesNo,
                       MsgIcon::Question) != MsgResult::Yes) {
        return UninstallOutcome::Declined;
    }
    const RemovalReport report = RemoveInstallation(places, args);
    ShowMessageBox(report.Text(), args.displayName + kFinishedCaptionSuffix, MsgButtons::Ok,
                   MsgIcon::Information);
    return UninstallOutcome::Finished;
}

}  // namespace tourview::setup
