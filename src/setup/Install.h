// What Setup does to the machine: the folders it makes, the files it moves, the menu
// entries, the registry values and the uninstaller it leaves, and the removal that the
// uninstaller performs. The removal takes only what the installation recorded beside the
// uninstaller, and only the registry values Setup wrote.
//
// The registry's machine-wide entries go to the machine hive when Setup runs as root and to
// the user's hive otherwise; the folders follow the same split (/opt and the system
// applications folder, or the user's own). Each folder can be set in the hive under the
// name the original registry keeps it, which is also how tests keep a root run away from
// the real system folders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Registry.h"

namespace tourview::setup {

// Where this account installs to, fixed at start.
struct SetupPlaces {
    bool root = false;
    Registry* registry = nullptr;
    std::string home;                 // the account's home folder
    std::string dataHome;             // $XDG_DATA_HOME, or home + "/.local/share"
    std::string fullName;             // the account's full name, empty when unknown
    std::string packageFolder = ".";  // the unpacked package: Setup and its "Twk360"

    // The hive that takes the machine-wide keys.
    Hive InstallHive() const { return root ? Hive::LocalMachine : Hive::CurrentUser; }

    // From geteuid(), the environment and the password database.
    static SetupPlaces FromEnvironment(Registry& registry);
};

enum class SystemValue { WindowsFolder, RegisteredOwner, RegisteredOrganisation, ProgramsFolder };

// The value, or false when it is not known. The "Windows folder" keeps the uninstaller; the
// programs folder takes the menu entries.
bool ReadSystemValue(const SetupPlaces& places, SystemValue which, std::string& value);

// The program-files folder + "/Tarnwick/Rondavue Demo (Vizuzoz) 2.0".
std::string DefaultInstallFolder(const SetupPlaces& places);

// A typed destination as a plain absolute folder: "~" for the home folder, relative to the
// current folder otherwise, without trailing or doubled separators.
std::string DestinationFolder(std::string_view typed, const std::string& home);

// Cuts trailing spaces but never the first character.
std::string TrimTrailingSpaces(std::string text);

// Checks a destination typed on the destination page before anything is made: a name
// that menus or the removal cannot take, the package's own folder or one inside or around
// it, and folders the removal would never take (the home folder, system folders and those
// holding them) get their box and false. Otherwise `folder` is the destination as the
// installation records it: absolute, with every symbolic link on the way resolved.
bool AcceptDestination(const SetupPlaces& places, std::string_view typed, std::string& folder);

// Makes the folder and its missing parents; a failure shows its box.
bool MakePath(const std::string& folder);

// What an installation put into its folder, relative to it, which is all the removal may
// take: the files, the folders it made, and whether it made the install folder itself.
struct InstallRecord {
    std::string folder;
    bool folderMade = false;
    std::vector<std::string> folders;  // parents first
    std::vector<std::string> files;
};

// The record's place beside the uninstaller; false when there is none.
bool InstallRecordFile(const SetupPlaces& places, std::string& file);
bool WriteInstallRecord(const std::string& file, const InstallRecord& record);
// False for a missing or malformed record, or one naming anything outside its folder.
bool ReadInstallRecord(const std::string& file, InstallRecord& record);

// Moves the tree below `source` into `destination` (which exists), overwriting; a file that
// cannot be moved shows its box. Names beginning with "." stay behind. All files are copied
// before any source is deleted, and a failure leaves both folders as they were. What was
// put in place is added to `installed`.
bool CopyTree(const std::string& source, const std::string& destination,
              InstallRecord* installed = nullptr);
// Deletes what the record names inside the folder, then the folders it made when they are
// empty, never following a symbolic link; true when the folder is gone.
bool DeleteTree(const std::string& folder, const InstallRecord& record);

// One argument of a desktop entry's Exec line, quoted.
std::string DesktopExecArgument(std::string_view argument);
// A desktop entry that starts `exec` (already quoted); false when it cannot be written.
bool WriteDesktopEntry(const std::string& file, const std::string& name, const std::string& exec,
                       const std::string& icon);
// The menu entry of the installed program.
bool CreateShortcut(const std::string& target, const std::string& linkFile,
                    const std::string& icon);

// The removal command's arguments as the registry keeps them after the uninstaller's path.
std::string UninstallArguments();
// The Exec line of the "Uninstall ..." entry: the uninstaller and its four arguments.
std::string UninstallExec(const std::string& uninstaller);

struct InstallRequest {
    std::string installFolder;
    std::string userName;
    std::string companyName;
    bool folderMade = false;  // made on the destination page
};

// The steps after the destination page. False when the files could not be moved (its box
// shown, nothing registered); the later steps fail silently.
bool RunInstallation(const SetupPlaces& places, const InstallRequest& request,
                     std::string& programFile);

// The four arguments of the uninstaller.
struct RemovalArguments {
    std::string displayName;
    std::string programFileName;
    std::string makerKeyPath;  // below "SOFTWARE\"
    std::string mutexName;
};

struct RemovalReport {
    bool filesOK = false;
    bool keysOK = false;
    bool iconOK = false;
    std::string Text() const;
};

// The digits-and-dots tail of a key path ("2.0" for "...Demo 2.0").
std::string VersionTail(std::string_view keyPath);

// Whether a folder may ever be an install folder: an absolute plain path, none of the
// folders the system or the user keeps nor one holding them, also once resolved.
bool RemovableFolder(const SetupPlaces& places, const std::string& folder);
// Whether the removal may delete the recorded folder: a removable folder, not a link,
// holding the program file.
bool MayDeleteInstallFolder(const SetupPlaces& places, const std::string& folder,
                            const std::string& programFileName);

// Files, menu entries and keys, in that order.
RemovalReport RemoveInstallation(const SetupPlaces& places, const RemovalArguments& args);

enum class UninstallOutcome { Running, Declined, Finished };
// The running guard, the confirmation, the removal and its report.
UninstallOutcome RunUninstall(const SetupPlaces& places, const RemovalArguments& args);

// printf-style "%s" filling of the boxes' texts.
std::string Fill(std::string_view pattern, std::string_view a, std::string_view b = {});

}  // namespace tourview::setup
