/*
 * Installs the program from its package folder and removes it again. RunInstallation moves the
 * package into the destination through CopyTree, which either completes or puts the destination
 * back; after that it writes the record, the menu entry, the registry values and the uninstaller,
 * and a failure in those steps no longer fails the installation. RunUninstall asks the user, then
 * RemoveInstallation finds the folder through the registry and deletes only what the record lists.
 * The record ties both halves together, so its order (parents before children) and its one name a
 * line must hold on both sides. AcceptDestination applies RemovableFolder, the removal's own test,
 * before anything is installed.
 */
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

// The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there and
// count as below 0x20.
bool HasControlCharacter(std::string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A single name inside a folder: no separator, not "." or "..".
bool PlainName(std::string_view name) {
    // A backslash counts as a separator because a checked program name is also appended to a
    // registry key, where it would begin a subkey. Refusing the empty name is what makes
    // PlainRelative reject "a//b".
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           !HasControlCharacter(name);
}

// A text value of the hive that names a folder; relative values are ignored.
bool ReadFolder(const Registry& registry, Hive hive, const char* key, const char* name,
                std::string& value) {
    // `value` is written only on success, so callers can try one key after another with ||. A
    // value of another type counts as missing.
    auto v = registry.ReadValue(hive, key, name);
    const auto* text = v ? std::get_if<std::string>(&*v) : nullptr;
    if (text == nullptr || text->empty() || text->front() != '/') return false;
    value = *text;
    // "/opt//" becomes "/opt", while "/" alone is kept.
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    return true;
}

// Like ReadFolder, but for any text that is not empty; `value` again stays untouched on failure.
bool ReadText(const Registry& registry, Hive hive, const char* key, const char* name,
              std::string& value) {
    auto v = registry.ReadValue(hive, key, name);
    const auto* text = v ? std::get_if<std::string>(&*v) : nullptr;
    if (text == nullptr || text->empty()) return false;
    value = *text;
    return true;
}

// Adds the names to `names`, "." and ".." among them. The folder is closed before the caller goes
// deeper, so a recursive walk does not hold one open folder per level.
bool ListNames(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the order of the move and of the record
    // repeatable.
    std::sort(names.begin(), names.end());
    return true;
}

// The modes of what Setup installs, whatever the umask: everyone may read and run the
// program, and only the owner writes.
constexpr mode_t kFolderMode = 0755;

// One execute bit for anybody is enough: 0700 becomes 0755, and 0640 becomes 0644.
mode_t InstalledMode(mode_t source) {
    return (source & 0111) != 0 ? 0755 : 0644;
}

// lstat does not follow links, so a link to a folder is not a folder here.
bool IsFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A new folder with the installed mode; an existing one is left as it is.
bool MakeFolder(const std::string& folder) {
    // mkdir's mode is reduced by the umask (077 would leave 0700), so it is set again with chmod.
    if (::mkdir(folder.c_str(), kFolderMode) == 0) return ::chmod(folder.c_str(), kFolderMode) == 0;
    return errno == EEXIST && IsFolder(folder);
}

// mkdir -p without boxes, for the folders that take the menu entries and the uninstaller.
bool MakeMissingFolders(const std::string& folder) {
    // An empty name fails and an existing folder succeeds at once; both end the recursion.
    if (folder.empty() || IsFolder(folder)) return !folder.empty();
    const size_t slash = folder.rfind('/');
    // For "/a/b/c" this climbs to "/a/b" and "/a"; a slash at position 0 stops it, since "/" needs
    // no making.
    if (slash != std::string::npos && slash > 0 && !MakeMissingFolders(folder.substr(0, slash))) {
        return false;
    }
    return MakeFolder(folder);
}

// A temporary name beside `target` for its new or its old contents.
std::string Beside(const std::string& target, const char* tag) {
    // "/opt/x/a.dat" with the tag "new" in process 42 gives "/opt/x/.tvsetup.42.new.a.dat".
    // Staying in the same folder keeps the later rename within one file system. Without a slash,
    // npos + 1 wraps to 0 and the whole name is used.
    const size_t slash = target.rfind('/');
    return target.substr(0, slash + 1) + ".tvsetup." + std::to_string(::getpid()) + "." + tag +
           "." + target.substr(slash + 1);
}

// Copies the regular file `source` into the new file `copy`, with the installed mode. The
// type is checked on the open file, which never waits on a pipe or follows a link.
bool CopyToNewFile(const std::string& source, const std::string& copy) {
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL refuses a name that already exists, so nothing is overwritten. The copy is open to
    // its owner alone until its content is complete.
    const int out =
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
            // Zero bytes mean the end of the file; a negative count is a read error and spoils the
            // copy.
            ok = n == 0;
            break;
        }
        // write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped.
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
    // Never set-user-ID bits on something root installs.
    if (ok && ::fchmod(out, InstalledMode(st.st_mode)) != 0) ok = false;
    // Some file systems report a failed write only on close, so its result counts too.
    if (::close(out) != 0) ok = false;
    // A failed copy leaves nothing behind, so callers need not clean up after a false.
    if (!ok) ::unlink(copy.c_str());
    return ok;
}

// Replaces `target` with a copy of `source` in one rename, so that a running program file
// is replaced rather than rewritten.
bool CopyFileReplacing(const std::string& source, const std::string& target) {
    const std::string copy = Beside(target, "new");
    if (!CopyToNewFile(source, copy)) return false;
    // Until this rename succeeds the target has not been touched.
    if (::rename(copy.c_str(), target.c_str()) == 0) return true;
    ::unlink(copy.c_str());
    return false;
}

// A move in three steps, so that a failure leaves both sides as they were: every file is
// copied beside its target and every missing folder made; then the copies are renamed into
// place, keeping what they replace until all are in; only then do the sources go.
struct StagedFile {
    // `copy` and `old` are names from Beside: the new content waiting for its turn, and the
    // replaced file kept for an undo.
    std::string source, target, copy, old;
    // Something stood at the target when the file was staged, so an undo has to bring it back.
    bool replaces = false;
    // Set once the copy bears the target's name; UndoMove decides by it what there is to take
    // back.
    bool inPlace = false;
};

// Filled by StageTree, then worked through by PutInPlace or UndoMove and by CopyTree.
// `madeFolders` lists only folders that were not there before, so an undo does not remove an older
// one. `sourceFolders` leaves out the package's top folder, which CopyTree removes itself.
struct TreeMove {
    std::vector<std::string> madeFolders;  // absolute, parents first
    std::vector<StagedFile> files;
    std::vector<std::string> sourceFolders;  // children first
    InstallRecord installed;                 // the same, relative to the destination
};

// Returns false in every case, so that callers can report and fail in one statement.
bool CannotMove(const std::string& from, const std::string& to) {
    ShowMessageBox(Fill(kCannotMoveFile, from, to), kSetupErrorCaption, MsgButtons::Ok,
                   MsgIcon::Error);
    return false;
}

// Walks the source depth first. `rel` is the path below the destination, empty at the top, so the
// record gets names such as "data/maps". No existing target is changed here, but on failure copies
// and new folders remain listed in `move`, and the caller must pass it to UndoMove.
bool StageTree(const std::string& source, const std::string& destination, const std::string& rel,
               TreeMove& move) {
    std::vector<std::string> names;
    if (!ListNames(source, names)) return false;
    for (const auto& name : names) {
        // Skips "." and "..", and with them every hidden entry; those stay in the package.
        if (name.front() == '.') continue;
        const std::string from = source + "/" + name;
        const std::string to = destination + "/" + name;
        const std::string relName = rel.empty() ? name : rel + "/" + name;
        struct stat st, there;
        // The record keeps one name a line.
        if (HasControlCharacter(name) || ::lstat(from.c_str(), &st) != 0) {
            return CannotMove(from, to);
        }
        // With lstat a link at the target counts as itself: a folder is not merged through it, and
        // a file replaces the link rather than what it points to.
        const bool exists = ::lstat(to.c_str(), &there) == 0;
        if (S_ISDIR(st.st_mode)) {
            if (exists && !S_ISDIR(there.st_mode)) {
                ShowMessageBox(Fill(kCannotCreateFolder, to), kSetupErrorCaption, MsgButtons::Ok,
                               MsgIcon::Error);
                return false;
            }
            // Only a folder made here enters the record; one that already existed is not Setup's
            // to remove.
            if (!exists) {
                if (!MakeFolder(to)) {
                    ShowMessageBox(Fill(kCannotCreateFolder, to), kSetupErrorCaption,
                                   MsgButtons::Ok, MsgIcon::Error);
                    return false;
                }
                move.madeFolders.push_back(to);
                move.installed.folders.push_back(relName);
            }
            if (!StageTree(from, to, relName, move)) return false;
            // Added after the recursion, so children stand before their parents and rmdir can take
            // the list in order.
            move.sourceFolders.push_back(from);
        } else if (S_ISREG(st.st_mode)) {
            // A rename cannot put a file in a folder's place, so this fails now, before any target
            // is changed.
            if (exists && S_ISDIR(there.st_mode)) return CannotMove(from, to);
            StagedFile file{from, to, Beside(to, "new"), Beside(to, "old"), exists, false};
            // The file is listed only once its copy is complete; CopyToNewFile has removed a
            // failed one already.
            if (!CopyToNewFile(from, file.copy)) return CannotMove(from, to);
            move.files.push_back(std::move(file));
            move.installed.files.push_back(relName);
        } else {
            // Links, pipes and devices are no part of a program.
            return CannotMove(from, to);
        }
    }
    return true;
}

// Puts back what the destination held and removes what the move made there.
void UndoMove(TreeMove& move) {
    // Serves both phases. After a failed StageTree no file is in place and only the copies go;
    // after a failed PutInPlace the files before the failure are reversed too. Renaming `old` onto
    // the target removes the new file in the same step.
    for (auto it = move.files.rbegin(); it != move.files.rend(); ++it) {
        if (!it->inPlace) {
            ::unlink(it->copy.c_str());
        } else if (it->replaces) {
            ::rename(it->old.c_str(), it->target.c_str());
        } else {
            ::unlink(it->target.c_str());
        }
    }
    // Backwards, because parents were added first and rmdir takes only empty folders.
    for (auto it = move.madeFolders.rbegin(); it != move.madeFolders.rend(); ++it)
        ::rmdir(it->c_str());
}

// Each file needs up to two renames: the target to its `old` name, then the copy to the target. On
// failure everything is undone here, so the caller must not call UndoMove again.
bool PutInPlace(TreeMove& move) {
    for (auto& file : move.files) {
        // If this rename fails the old file still has its own name, and UndoMove only has to
        // delete the copy.
        if (file.replaces && ::rename(file.target.c_str(), file.old.c_str()) != 0) {
            UndoMove(move);
            return CannotMove(file.source, file.target);
        }
        if (::rename(file.copy.c_str(), file.target.c_str()) != 0) {
            // This file is not yet marked as in place, so UndoMove would delete its copy but not
            // bring the old file back; that has to happen here.
            if (file.replaces) ::rename(file.old.c_str(), file.target.c_str());
            UndoMove(move);
            return CannotMove(file.source, file.target);
        }
        file.inPlace = true;
    }
    // A separate loop, since a failure at the last file still needs the old version of the first.
    for (const auto& file : move.files) {
        if (file.replaces) ::unlink(file.old.c_str());
    }
    return true;
}

// Deletes the entry `rel` below the open folder `root` when it is of the kind recorded,
// never following a link on the way.
void DeleteRecordedEntry(int root, const std::string& rel, bool folder) {
    // The loop closes each folder as it goes down; the duplicate keeps the caller's `root` open
    // for the next entry.
    int dir = ::dup(root);
    size_t start = 0;
    // For "data/maps/a.txt" it opens "data", then "maps" inside it, and leaves "a.txt" as the name
    // to delete.
    for (size_t slash = rel.find('/'); dir >= 0 && slash != std::string::npos;
         slash = rel.find('/', start)) {
        const std::string part = rel.substr(start, slash - start);
        // A link in place of a folder makes openat fail; `next` is then -1, which ends the loop
        // and leaves the entry alone.
        const int next =
            ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
        start = slash + 1;
    }
    if (dir < 0) return;
    const std::string name = rel.substr(start);
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // The kind on disk must match the record. AT_REMOVEDIR fails on a folder that is not
        // empty, so one holding the user's own files stays.
        if (folder && S_ISDIR(st.st_mode)) {
            ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        } else if (!folder && S_ISREG(st.st_mode)) {
            ::unlinkat(dir, name.c_str(), 0);
        }
    }
    ::close(dir);
}

// Windows' key deletion: a key that is missing or still has subkeys is not deleted.
bool DeleteLeafKey(Registry& registry, Hive hive, const std::string& key) {
    // A missing key gives false as well, so removing twice reports the keys as not all deleted.
    if (!registry.KeyExists(hive, key) || registry.KeyHasSubkeys(hive, key)) return false;
    return registry.DeleteKey(hive, key);
}

// Lexically plain absolute path: no ".", "..", empty parts or trailing separator.
bool PlainAbsolute(std::string_view path) {
    if (path.empty() || path.front() != '/' || HasControlCharacter(path)) return false;
    if (path == "/") return true;
    size_t start = 1;
    // The <= is what catches a trailing separator: in "/a/" the last round starts at 3, the size,
    // finds an empty part and fails. For "/a" the start moves to 3, past the size of 2, and the
    // loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Counts separators: "/opt/app" gives 2, "/opt" 1 and "/" 0. The path must have no trailing
// separator.
int Depth(std::string_view path) {
    return path == "/" ? 0 : static_cast<int>(std::count(path.begin(), path.end(), '/'));
}

// Compares text only, so both paths should be resolved first where links matter.
bool SameOrAbove(std::string_view folder, std::string_view other) {
    if (folder == other) return true;
    if (folder == "/") return true;
    // The separator check keeps "/opt/a" from counting as above "/opt/ab".
    return other.size() > folder.size() && other.starts_with(folder) && other[folder.size()] == '/';
}

// Empty when the path does not exist or cannot be resolved; callers take that as the answer no.
std::string Resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// The path with every symbolic link resolved as far as it exists; the rest as written.
std::string ResolvedAsFarAsExists(const std::string& path) {
    std::string head = path, tail;
    // Takes parts off the end until the rest exists. With "/link" pointing to "/data",
    // "/link/new/x" fails, "/link/new" fails, "/link" resolves, and the result is "/data/new/x".
    for (;;) {
        const std::string real = Resolved(head);
        // `tail` brings its own slash, so a head that resolves to "/" is left out to avoid
        // "//new".
        if (!real.empty()) return real == "/" ? (tail.empty() ? real : tail) : real + tail;
        const size_t slash = head.rfind('/');
        if (slash == std::string::npos || head == "/") return path;
        tail = head.substr(slash) + tail;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

// A path of plain names below a folder, as the record keeps it.
bool PlainRelative(std::string_view rel) {
    // Each part must pass PlainName, so "a/b" is accepted, while "/a", "a/" and "a/../b" fail on
    // an empty part or on "..".
    size_t start = 0;
    for (;;) {
        const size_t slash = rel.find('/', start);
        if (!PlainName(
                rel.substr(start, slash == std::string_view::npos ? slash : slash - start))) {
            return false;
        }
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// Menus take a "%" in the program's path for a field code, and the removal refuses
// backslashes.
bool UnusableFolderName(std::string_view folder) {
    return folder.find_first_of("\\%") != std::string_view::npos || HasControlCharacter(folder);
}

bool Refuse(const std::string& text) {
    ShowMessageBox(text, kSetupErrorCaption, MsgButtons::Ok, MsgIcon::Error);
    return false;
}

// Checks lead bytes, length and continuation bits. WriteDesktopEntry needs this because a file
// name may hold any bytes.
bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The number of bytes that must follow the lead byte; 4 marks a byte that cannot begin a
        // character.
        const size_t more = c < 0x80                ? 0
                            : c >= 0xc2 && c < 0xe0 ? 1
                            : c >= 0xe0 && c < 0xf0 ? 2
                            : c >= 0xf0 && c < 0xf5 ? 3
                                                    : 4;
        // A lead byte c3 at the very end has one byte left, itself, and 1 <= 1 rejects it before
        // the inner loop could read past the end.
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
    // On false `out` may be empty or hold only the beginning, so it must not be used.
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
                // The remaining control characters have no escape here, so the whole value is
                // refused.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
                out += c;
        }
    }
    return true;
}

}  // namespace

// Gathers what the other functions need about the user. The registry is only pointed to, so it
// must outlive the result.
SetupPlaces SetupPlaces::FromEnvironment(Registry& registry) {
    SetupPlaces places;
    places.root = ::geteuid() == 0;
    places.registry = &registry;
    // The entry belongs to the C library and a later lookup may overwrite it, so its fields are
    // copied into strings here.
    const passwd* account = ::getpwuid(::geteuid());
    const char* home = std::getenv("HOME");
    // HOME wins over the account's entry, but only as an absolute path; with neither, `home` stays
    // empty.
    if (home != nullptr && *home == '/') {
        places.home = home;
    } else if (account != nullptr && account->pw_dir != nullptr) {
        places.home = account->pw_dir;
    }
    while (places.home.size() > 1 && places.home.back() == '/')
        places.home.pop_back();
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the base directory rules ask.
    places.dataHome =
        data != nullptr && *data == '/' ? std::string(data) : places.home + "/.local/share";
    while (places.dataHome.size() > 1 && places.dataHome.back() == '/')
        places.dataHome.pop_back();
    if (account != nullptr && account->pw_gecos != nullptr) {
        std::string gecos = account->pw_gecos;
        // The field holds comma-separated details with the full name first: "Full Name,Room 5"
        // gives "Full Name". Without a comma find returns npos and the whole text is taken.
        places.fullName = gecos.substr(0, gecos.find(','));
    }
    return places;
}

// Answers from the registry where it can and falls back to the platform's usual places. False
// means there is no usable answer, and callers then skip the step that needed it.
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
            // The fallback must be absolute, or the files would depend on the current folder.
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
            // Root tries the machine's common menu first, then, like everybody else, the user's
            // own value, and last the built-in default.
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
    // The subfolder is appended without a separator, so "/" has to count as an empty prefix.
    // RemovableFolder cuts the same subfolder off again.
    if (programFiles == "/") programFiles.clear();
    return programFiles + kDefaultInstallSubfolder;
}

// Turns typed text into an absolute path by text alone, without looking at the disk; links are
// resolved later by AcceptDestination. Empty means nothing was typed or the current folder is
// unknown.
std::string DestinationFolder(std::string_view typed, const std::string& home) {
    if (typed.empty()) return {};
    std::string path;
    // Only "~" itself or "~/" stands for the home folder; "~name" is taken as an ordinary relative
    // name.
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
        // ".." takes back the part before it and does nothing at the root: "/a/../../b" gives
        // "/b".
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
    // The first character is kept, so a text of three spaces becomes one space, not an empty text.
    while (text.size() > 1 && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string Fill(std::string_view pattern, std::string_view a, std::string_view b) {
    std::string out(pattern);
    size_t at = out.find("%s");
    if (at != std::string::npos) {
        out.replace(at, 2, a);
        // The search goes on behind the inserted text, so a "%s" inside a folder's name is not
        // taken for the second place.
        at = out.find("%s", at + a.size());
        if (at != std::string::npos) out.replace(at, 2, b);
    }
    return out;
}

// Makes the folder and its missing parents, with a box on failure. Unlike MakeMissingFolders it
// accepts a link to a folder, since opendir and stat follow links.
bool MakePath(const std::string& folder) {
    if (!folder.empty() && !HasControlCharacter(folder)) {
        if (DIR* dir = ::opendir(folder.c_str())) {
            ::closedir(dir);
            return true;
        }
        const size_t slash = folder.rfind('/');
        // The inner call that failed has shown its box already, so the outer ones return without
        // another.
        if (slash != std::string::npos && slash > 0 && !MakePath(folder.substr(0, slash))) {
            return false;
        }
        if (::mkdir(folder.c_str(), kFolderMode) == 0 &&
            ::chmod(folder.c_str(), kFolderMode) == 0) {
            return true;
        }
        struct stat st;
        // mkdir reports EEXIST for a folder that opendir could not read, or that appeared
        // meanwhile; both are good enough here.
        if (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    }
    ShowMessageBox(Fill(kCannotCreateFolder, folder), kSetupErrorCaption, MsgButtons::Ok,
                   MsgIcon::Error);
    return false;
}

// Turns the typed text into the folder to install to and refuses, with a box, what could not be
// installed to or removed later. `folder` is set even when the answer is false.
bool AcceptDestination(const SetupPlaces& places, std::string_view typed, std::string& folder) {
    folder = DestinationFolder(typed, places.home);
    if (folder.empty()) return true;  // MakePath says so
    if (UnusableFolderName(folder)) return Refuse(Fill(kDestinationBadName, folder));
    // From here on the real path is used, so the record and the registry do not depend on a link
    // that may change.
    folder = ResolvedAsFarAsExists(folder);
    // Checked again, because a link's target can bring in characters that the typed path did not
    // have.
    if (UnusableFolderName(folder)) return Refuse(Fill(kDestinationBadName, folder));
    // A copy onto itself or into itself would take the package with it.
    const std::string package = Resolved(places.packageFolder + "/" + kSourceFolder);
    // Both directions are refused: the destination inside the package, and the package inside the
    // destination. An empty `package` means that it was not found, which CopyTree reports later.
    if (!package.empty() && (SameOrAbove(folder, package) || SameOrAbove(package, folder))) {
        return Refuse(Fill(kDestinationIsPackage, folder));
    }
    if (!RemovableFolder(places, folder)) {
        return Refuse(Fill(kDestinationNotRemovable, folder, DefaultInstallFolder(places)));
    }
    return true;
}

// The record lies in the same folder as the uninstaller, and both installing and removing find it
// through this function. There is one record there, so installing to another folder replaces it.
bool InstallRecordFile(const SetupPlaces& places, std::string& file) {
    std::string windows;
    if (!ReadSystemValue(places, SystemValue::WindowsFolder, windows)) return false;
    file = windows + "/" + kInstallRecordFileName;
    return true;
}

// The lines read like "folder /opt/app", "made yes", "D data", "F data/a.txt". The first two are
// fixed by position, and ReadInstallRecord depends on that.
bool WriteInstallRecord(const std::string& file, const InstallRecord& record) {
    std::string text =
        "folder " + record.folder + "\nmade " + (record.folderMade ? "yes" : "no") + "\n";
    for (const auto& folder : record.folders)
        text += "D " + folder + "\n";
    for (const auto& name : record.files)
        text += "F " + name + "\n";
    // A line break in the folder's name would add lines to the record, so such a name is not
    // written. The names below it were checked by StageTree.
    return !HasControlCharacter(record.folder) && WriteFileAtomically(file, text) &&
           ::chmod(file.c_str(), 0644) == 0;
}

// Accepts the whole record or nothing, since files are deleted by it. The result is built in
// `read`, so `record` stays unchanged on failure.
bool ReadInstallRecord(const std::string& file, InstallRecord& record) {
    std::string text;
    if (ReadWholeFile(file, text) != FileRead::Ok) return false;
    InstallRecord read;
    size_t start = 0;
    int line = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;  // cut short
        const std::string_view l(text.data() + start, end - start);
        start = end + 1;
        ++line;
        if (line == 1) {
            // 7 is the length of "folder " with its space; what follows must be an absolute path
            // without "..".
            if (!l.starts_with("folder ") || !PlainAbsolute(l.substr(7))) return false;
            read.folder = l.substr(7);
        } else if (line == 2) {
            if (l != "made yes" && l != "made no") return false;
            read.folderMade = l == "made yes";
        } else if ((l.starts_with("D ") || l.starts_with("F ")) && PlainRelative(l.substr(2))) {
            (l[0] == 'D' ? read.folders : read.files).emplace_back(l.substr(2));
        } else {
            return false;
        }
    }
    // An empty file passes the loop without an error and is caught here.
    if (line < 2) return false;
    record = std::move(read);
    return true;
}

// Moves the content of `source` into `destination`; both must exist. On false the targets have
// been put back and the package is still complete.
bool CopyTree(const std::string& source, const std::string& destination, InstallRecord* installed) {
    // Into itself the copy never ends, onto itself the sources' deletion takes the copies.
    const std::string realSource = Resolved(source);
    const std::string realDestination = Resolved(destination);
    // Compared after resolving links, since two different names can lead to the same folder.
    if (realSource.empty() || realDestination.empty() || SameOrAbove(realSource, realDestination) ||
        SameOrAbove(realDestination, realSource)) {
        return false;
    }
    TreeMove move;
    if (!StageTree(source, destination, "", move)) {
        UndoMove(move);
        return false;
    }
    // PutInPlace has already undone its work when it fails.
    if (!PutInPlace(move)) return false;
    // Every file has arrived: the package may go.
    for (const auto& file : move.files)
        ::unlink(file.source.c_str());
    // rmdir fails on a folder that still holds skipped hidden entries, and the result is ignored:
    // the installation itself is complete.
    for (const auto& folder : move.sourceFolders)
        ::rmdir(folder.c_str());
    ::rmdir(source.c_str());
    // Adds to the caller's record rather than replacing it; a null pointer means that nobody wants
    // the list.
    if (installed != nullptr) {
        installed->folders.insert(installed->folders.end(), move.installed.folders.begin(),
                                  move.installed.folders.end());
        installed->files.insert(installed->files.end(), move.installed.files.begin(),
                                move.installed.files.end());
    }
    return true;
}

// Deletes what the record lists and then the folder itself, if Setup made it. True only when the
// folder is gone, so a file of the user's in it, or a folder that existed before, gives false.
bool DeleteTree(const std::string& folder, const InstallRecord& record) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (path.empty() || path == "/" || slash == std::string::npos) return false;
    const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (!PlainName(name)) return false;
    // The parent is held open because the folder is removed by its name in the parent, after the
    // folder's own descriptor is closed.
    const int parent = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return false;
    // O_NOFOLLOW makes this fail when a link has taken the folder's place.
    const int self =
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (self < 0) {
        ::close(parent);
        return false;
    }
    // Only what the record names: whatever else the folder holds is not ours.
    for (const auto& file : record.files)
        DeleteRecordedEntry(self, file, false);
    // The record lists parents first, so going backwards empties the children before their
    // parents.
    for (auto it = record.folders.rbegin(); it != record.folders.rend(); ++it)
        DeleteRecordedEntry(self, *it, true);
    ::close(self);
    if (record.folderMade) ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    struct stat st;
    // Any other error, such as a refused access, does not prove that the folder is gone.
    const bool gone =
        ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    ::close(parent);
    return gone;
}

// Quotes one argument for an Exec line: a$b becomes "a\$b" and 50% becomes "50%%", quotes
// included. WriteDesktopEntry then doubles the backslashes again, since the file format is read in
// two steps.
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
    // All values are checked before anything is written, so a refused one leaves an existing entry
    // as it was.
    if (!EscapeEntryValue(name, escapedName) || !EscapeEntryValue(exec, escapedExec) ||
        !EscapeEntryValue(icon, escapedIcon) || !EscapeEntryValue(kShortcutDescription, comment)) {
        return false;
    }
    const std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + escapedName +
                             "\nComment=" + comment + "\nExec=" + escapedExec +
                             "\nIcon=" + escapedIcon +
                             "\nTerminal=false\nCategories=Education;Geography;\n";
    // Readable by every user of the menu, whatever the umask.
    return WriteFileAtomically(file, text) && ::chmod(file.c_str(), 0644) == 0;
}

bool CreateShortcut(const std::string& target, const std::string& linkFile,
                    const std::string& icon) {
    return WriteDesktopEntry(linkFile, kDisplayName, DesktopExecArgument(target), icon);
}

// Begins with a space because it is appended directly to the uninstaller's path. The order of the
// four arguments is the same as in UninstallExec; keep the two alike.
std::string UninstallArguments() {
    return std::string(" \"") + kDisplayName + "\" " + kProgramFileName + " \"" + kMakerKeyPath +
           "\" " + kMutexName;
}

// The same four arguments as UninstallArguments, but each quoted by the rules of a desktop entry.
std::string UninstallExec(const std::string& uninstaller) {
    return DesktopExecArgument(uninstaller) + " " + DesktopExecArgument(kDisplayName) + " " +
           DesktopExecArgument(kProgramFileName) + " " + DesktopExecArgument(kMakerKeyPath) + " " +
           DesktopExecArgument(kMutexName);
}

// False only while nothing has been installed; once CopyTree succeeds the result is true.
// `programFile` is set only in that case.
bool RunInstallation(const SetupPlaces& places, const InstallRequest& request,
                     std::string& programFile) {
    const std::string& folder = request.installFolder;
    const std::string source = places.packageFolder + "/" + kSourceFolder;
    const std::string package = Resolved(source);
    // The folder may not exist yet, so only its existing part is resolved. The check comes before
    // MakePath, which would otherwise create folders inside the package.
    const std::string destination = ResolvedAsFarAsExists(folder);
    if (!package.empty() &&
        (SameOrAbove(destination, package) || SameOrAbove(package, destination))) {
        return Refuse(Fill(kDestinationIsPackage, folder));
    }
    // The caller may have made the folder already and says so in the request; otherwise the next
    // step finds out.
    InstallRecord record{folder, request.folderMade, {}, {}};
    if (!IsFolder(folder)) {
        if (!MakePath(folder)) return Refuse(Fill(kMoveFailed, folder));
        record.folderMade = true;
    }
    if (!CopyTree(source, folder, &record)) {
        // A folder made for this installation goes again when nothing else came into it.
        if (record.folderMade) ::rmdir(folder.c_str());
        return Refuse(Fill(kMoveFailed, folder));
    }
    // The viewer's copy of the user's music is the installation's too, when it lands in a
    // folder that Setup made.
    const std::string musicFolder =
        std::string(kViewerMusicCopy).substr(0, std::string_view(kViewerMusicCopy).rfind('/'));
    // `record.folders` holds only folders made in this run. When installing again the folder
    // exists already, and the entry comes from the earlier record below.
    if (std::find(record.folders.begin(), record.folders.end(), musicFolder) !=
        record.folders.end()) {
        record.files.emplace_back(kViewerMusicCopy);
    }

    // Beside the uninstaller, before anything names the removal. Without it the removal
    // deletes no file.
    std::string windows, recordFile;
    const bool haveWindows =
        ReadSystemValue(places, SystemValue::WindowsFolder, windows) && MakeMissingFolders(windows);
    if (haveWindows && InstallRecordFile(places, recordFile)) {
        // Installed again over the same folder: what the earlier installation made is
        // still Setup's.
        InstallRecord earlier;
        // On a second run the folders already exist and are not recorded as made. Without this
        // merge the new record would drop them, and the removal would leave them behind.
        if (ReadInstallRecord(recordFile, earlier) && earlier.folder == folder) {
            record.folderMade = record.folderMade || earlier.folderMade;
            for (auto& name : earlier.folders) {
                if (std::find(record.folders.begin(), record.folders.end(), name) ==
                    record.folders.end()) {
                    record.folders.push_back(std::move(name));
                }
            }
            for (auto& name : earlier.files) {
                if (std::find(record.files.begin(), record.files.end(), name) ==
                    record.files.end()) {
                    record.files.push_back(std::move(name));
                }
            }
            // Parents before their children, as the removal takes them in reverse.
            std::stable_sort(record.folders.begin(), record.folders.end(),
                             [](const std::string& a, const std::string& b) {
                                 // The number of separators is the depth: "a" has 0 and "a/b" has
                                 // 1, so "a" comes first.
                                 return std::count(a.begin(), a.end(), '/') <
                                        std::count(b.begin(), b.end(), '/');
                             });
        }
        WriteInstallRecord(recordFile, record);
    }

    programFile = folder + "/" + kProgramFileName;
    const std::string icon = folder + "/" + kIconFileName;

    std::string programs;
    const bool havePrograms = ReadSystemValue(places, SystemValue::ProgramsFolder, programs);
    // A missing menu is not an error; the program is installed without an entry.
    if (havePrograms && MakeMissingFolders(programs)) {
        CreateShortcut(programFile, programs + "/" + kDisplayName + kMenuEntrySuffix, icon);
    }

    Registry& registry = *places.registry;
    const Hive hive = places.InstallHive();
    const std::string appKey = std::string(kAppPathsKey) + kProgramFileName;
    // The value "Path" is where RemoveInstallation learns the folder. It has to equal the folder
    // in the record exactly, or no file is deleted.
    if (registry.CreateKey(hive, appKey)) {
        registry.WriteValue(hive, appKey, "", programFile);
        registry.WriteValue(hive, appKey, "Path", folder);
    }

    const std::string product = std::string(kMakerKey) + "\\" + kProductSubkey;
    const std::string version = product + "\\" + kVersionSubkey;
    // Created from the outside in, and the names are written only when all three levels exist.
    if (registry.CreateKey(hive, kMakerKey) && registry.CreateKey(hive, product) &&
        registry.CreateKey(hive, version)) {
        registry.WriteValue(hive, version, "Name", TrimTrailingSpaces(request.userName));
        registry.WriteValue(hive, version, "Company", TrimTrailingSpaces(request.companyName));
    }

    if (haveWindows) {
        const std::string uninstaller = windows + "/" + kUninstallerFileName;
        // The uninstaller is a copy of the setup program. The removal command is registered only
        // when that copy has succeeded, so it does not point to a missing file.
        if (CopyFileReplacing(places.packageFolder + "/" + kSetupFile, uninstaller)) {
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

// The digits and dots at the end: a path ending in "Demo 2.0" gives "2.0", and one ending in a
// letter gives an empty text. RemoveInstallation uses it as the name of the subkey below that
// path.
std::string VersionTail(std::string_view keyPath) {
    size_t start = keyPath.size();
    while (start > 0 && ((keyPath[start - 1] >= '0' && keyPath[start - 1] <= '9') ||
                         keyPath[start - 1] == '.')) {
        --start;
    }
    return std::string(keyPath.substr(start));
}

// The folder must be real, not a link, and must still hold the program as a regular file; only
// then does RemovableFolder decide.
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
    return !Resolved(path).empty() && RemovableFolder(places, path);
}

// Judges by the path alone, so it serves for a folder that does not exist yet as well as for one
// about to be deleted.
bool RemovableFolder(const SetupPlaces& places, const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!PlainAbsolute(path) || path == "/") return false;
    const std::string resolved = ResolvedAsFarAsExists(path);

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
    // With an empty home the first entry would be empty and the others would lie directly below
    // the root.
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
    // Cuts the subfolder off again to protect the folder that holds installations, such as "/opt".
    kept.push_back(defaultFolder.substr(
        0, defaultFolder.size() - std::string_view(kDefaultInstallSubfolder).size()));
    // The loop appends to the list it reads, so the end is fixed beforehand; the resolved names
    // need no second round.
    const size_t listed = kept.size();
    for (size_t i = 0; i < listed; ++i) {
        std::string real = Resolved(kept[i]);
        if (!real.empty()) kept.push_back(std::move(real));
    }

    // The path as written and the resolved one must both pass, or a link could lead to a kept
    // folder.
    for (const std::string& candidate : {path, resolved}) {
        if (Depth(candidate) < 2) return false;  // "/" and the folders directly in it
        // The personal folder of any user, not only of the one running Setup: "/home/name" is
        // refused, "/home/name/app" is not.
        if (candidate.starts_with("/home/") && Depth(candidate) == 2) return false;
        for (const auto& k : kept) {
            // Refused when the candidate is a kept folder or holds one. A folder below a kept one
            // is fine: "/usr/share/app" passes although "/usr/share" is kept.
            if (!k.empty() && SameOrAbove(candidate, k)) return false;
        }
    }
    return true;
}

// Files, menu entries and registry keys are handled separately: a failure in one is noted in the
// report and the rest still runs.
RemovalReport RemoveInstallation(const SetupPlaces& places, const RemovalArguments& args) {
    RemovalReport report;
    Registry& registry = *places.registry;
    const Hive hive = places.InstallHive();

    bool appKeyOK = false;
    // The name becomes part of a registry key and of a path, so it must be a single plain name.
    if (PlainName(args.programFileName)) {
        const std::string appKey = kAppPathsKey + args.programFileName;
        std::string folder, recordFile;
        InstallRecord record;
        // The folder is read before the key that holds it is deleted below.
        if (ReadText(registry, hive, appKey.c_str(), "Path", folder)) {
            // Only a record of this installation says what is ours to delete.
            if (InstallRecordFile(places, recordFile) && ReadInstallRecord(recordFile, record) &&
                record.folder == folder &&
                MayDeleteInstallFolder(places, folder, args.programFileName)) {
                report.filesOK = DeleteTree(folder, record);
                ::unlink(recordFile.c_str());
            }
            // The key goes even when no file could be deleted, so a second removal no longer finds
            // the folder.
            appKeyOK = DeleteLeafKey(registry, hive, appKey);
        }
    }

    std::string programs;
    if (PlainName(args.displayName) &&
        ReadSystemValue(places, SystemValue::ProgramsFolder, programs)) {
        const std::string shortcut = programs + "/" + args.displayName + kMenuEntrySuffix;
        const std::string uninstallEntry =
            programs + "/" + kUninstallEntryPrefix + args.displayName + kMenuEntrySuffix;
        // A missing shortcut counts as a failure, but a missing uninstall entry does not, as it is
        // written only when the uninstaller was copied.
        const bool shortcutGone = ::unlink(shortcut.c_str()) == 0;
        const bool entryGone = ::unlink(uninstallEntry.c_str()) == 0 || errno == ENOENT;
        report.iconOK = shortcutGone && entryGone;
    }

    // Only the values Setup wrote: for a user the viewer keeps its own settings in the same
    // key, which then stays with them.
    bool makerOK = false;
    const std::string makerKey = kSoftwareKey + args.makerKeyPath;
    // The version is repeated as a subkey: a key ending in "Demo 2.0" has its values in the subkey
    // "2.0". Without a version nothing is deleted here.
    const std::string version = VersionTail(makerKey);
    if (!args.makerKeyPath.empty() && !version.empty()) {
        const std::string versionKey = makerKey + "\\" + version;
        makerOK = registry.KeyExists(hive, versionKey);
        for (const char* name : {"Name", "Company"}) {
            if (registry.ReadValue(hive, versionKey, name)) {
                // DeleteValue stands first so that it runs even when `makerOK` is already false. A
                // value that is missing does not count against the result.
                makerOK = registry.DeleteValue(hive, versionKey, name) && makerOK;
            }
        }
        // The inner key goes first, since a key with subkeys is not deleted. A key that still
        // holds values stays, and that does not change `makerOK`.
        for (const std::string& key : {versionKey, makerKey}) {
            if (!registry.KeyHasValues(hive, key)) DeleteLeafKey(registry, hive, key);
        }
    }
    const bool removalOK =
        !args.displayName.empty() && DeleteLeafKey(registry, hive, kRemovalKey + args.displayName);
    report.keysOK = appKeyOK && makerOK && removalOK;
    return report;
}

// The running program is checked before the question, so nobody is asked about a removal that
// cannot start.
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
    // Finished means that the removal ran; whether everything went is told only in the box above.
    return UninstallOutcome::Finished;
}

}  // namespace tourview::setup
