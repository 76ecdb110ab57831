// Setup's fixed names (the product's identity as installed) and the texts of its boxes.
#pragma once

namespace tourview::setup {

// Also the caption of the box main shows for an exception that ends Setup.
inline constexpr char kApplicationTitle[] = "Tarnwick Update";

// Beside Setup in the unpacked package.
inline constexpr char kSourceFolder[] = "Twk360";
inline constexpr char kSetupFile[] = "Setup";

// Begins with '/', so it can follow a base folder that has no trailing slash.
inline constexpr char kDefaultInstallSubfolder[] = "/Tarnwick/Rondavue Demo (Vizuzoz) 2.0";
inline constexpr char kProgramFileName[] = "tourview";
inline constexpr char kIconFileName[] = "tourview.svg";
// Not interchangeable with kProductSubkey, which lacks the bracketed part; changing one does not
// change the other.
inline constexpr char kDisplayName[] = "Tarnwick Rondavue Demo (Vizuzoz) 2.0";
inline constexpr char kShortcutDescription[] = "Tarnwick Shortcut";
inline constexpr char kMenuEntrySuffix[] = ".desktop";
// The trailing space lets a name follow directly.
inline constexpr char kUninstallEntryPrefix[] = "Uninstall ";
// kInstallRecordFileName repeats this name with ".files" added, so the two have to be changed
// together.
inline constexpr char kUninstallerFileName[] = "TWK_UNIN";
// Beside the uninstaller: what the installation put where, which is all the removal takes.
inline constexpr char kInstallRecordFileName[] = "TWK_UNIN.files";
// The one file the viewer writes into its own data folder.
inline constexpr char kViewerMusicCopy[] = "000/UserMusic.mid";

// Ends in a separator, as kSoftwareKey and kRemovalKey do, so a subkey's name can be appended as
// it is. The keys without one, such as kMakerKey, need a backslash first.
inline constexpr char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
inline constexpr char kSoftwareKey[] = "SOFTWARE\\";
inline constexpr char kMakerKey[] = "SOFTWARE\\Tarnwick Software Ltd";
inline constexpr char kProductSubkey[] = "Tarnwick Rondavue Demo 2.0";
inline constexpr char kVersionSubkey[] = "2.0";
// The same place as kMakerKey and kProductSubkey, but relative to SOFTWARE: kSoftwareKey followed
// by this equals kMakerKey, a backslash and kProductSubkey. All of them must agree, or values
// written through one path are not found through the other.
inline constexpr char kMakerKeyPath[] = "Tarnwick Software Ltd\\Tarnwick Rondavue Demo 2.0";
inline constexpr char kMutexName[] = "TarnwickPanoDemoRunning";
inline constexpr char kRemovalKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

inline constexpr char kWindowsNtKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr char kWindowsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char kMachineShellFolders[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Differs from the machine's path only in the case of its first part.
inline constexpr char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Also heads the box shown when the installed program cannot be started.
inline constexpr char kSetupErrorCaption[] = "Tarnwick Setup Error";
inline constexpr char kCannotCreateFolder[] = "Error: could not create directory %s\n";
// The placeholders are filled in order, so the file's old path comes first and its new one second.
inline constexpr char kCannotMoveFile[] = "Error: could not move file %s to %s\n";
inline constexpr char kMoveFailed[] =
    "Error: failed to copy application files to destination %s - check that this directory is "
    "not write-protected, then start setup again.\n";

// Destinations refused on the destination page.
inline constexpr char kDestinationBadName[] =
    "Error: cannot install into %s - a directory name must not contain \\ or %. Please "
    "choose another directory.\n";
inline constexpr char kDestinationIsPackage[] =
    "Error: cannot install into %s - it is the folder Setup installs from, lies inside it or "
    "holds it. Please choose another directory.\n";
// Takes two values: the refused folder, then a folder to suggest instead.
inline constexpr char kDestinationNotRemovable[] =
    "Error: cannot install into %s - it is your home folder, a system folder or a folder that "
    "holds one, which could never be uninstalled. Please choose a directory of its own, such "
    "as %s.\n";
// Takes the program's path, then the system's reason for the failure.
inline constexpr char kCannotRun[] = "Error: could not run %s - %s\n";

inline constexpr char kUninstallErrorCaption[] = "Tarnwick Uninstall Error:";
inline constexpr char kRunning[] = "Error: %s is running, so can't be uninstalled.\n";
inline constexpr char kConfirmCaption[] = "Confirm, Please:";
inline constexpr char kConfirmRemoval[] =
    "Are you sure you want to remove %s and all its components?\n";
// The leading space separates it from the name it is appended to.
inline constexpr char kFinishedCaptionSuffix[] = " Uninstall Finished";

inline constexpr char kStopCaption[] = "Stopping Setup";
// Holds no placeholder; ConfirmStop shows it as it stands.
inline constexpr char kStopQuestion[] =
    "Are you sure you want to stop Setup now? If you stop now, you can install later by "
    "double-clicking the download.exe file again.";

}  // namespace tourview::setup
