// A temporary home with its hives and an unpacked package, for Setup's tests. Every
// variable Setup reads points into it. The machine hive also names the folders a root run
// would use, laid out as a user's run lays them, so both runs land in the same places.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Install.h"
#include "Registry.h"
#include "SetupTexts.h"
#include "TestSupport.h"

namespace tourview::setup::test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline std::string Text(const Registry& registry, Hive hive, const std::string& key,
                        const std::string& name) {
    auto v = registry.ReadValue(hive, key, name);
    const auto* text = v ? std::get_if<std::string>(&*v) : nullptr;
    return text != nullptr ? *text : "<missing>";
}

class SetupHome {
  public:
    tourview::test::TempDir dir;
    std::string home = dir.File("home");
    std::string dataHome = home + "/.local/share";
    std::string package = dir.File("package");
    std::string installFolder = home + "/.local/opt/Tarnwick/Rondavue Demo (Vizuzoz) 2.0";
    std::string programs = dataHome + "/applications";
    std::string uninstaller = dataHome + "/tarnwick/TWK_UNIN";
    std::string shortcut = programs + "/Tarnwick Rondavue Demo (Vizuzoz) 2.0.desktop";
    std::string uninstallEntry =
        programs + "/Uninstall Tarnwick Rondavue Demo (Vizuzoz) 2.0.desktop";
    std::unique_ptr<Registry> registry;
    SetupPlaces places;

    SetupHome() {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir.File("runtime").c_str(), 1);
        ::setenv("TOURVIEW_MACHINE_HIVE", dir.File("machine.ini").c_str(), 1);
        ::setenv("TOURVIEW_USER_HIVE", dir.File("user.ini").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("TOURVIEW_MESSAGE_BOXES");
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(dir.File("runtime"));
        registry = std::make_unique<Registry>(dir.File("machine.ini"), dir.File("user.ini"));
        registry->CreateKey(Hive::LocalMachine, kWindowsKey);
        registry->WriteValue(Hive::LocalMachine, kWindowsKey, "ProgramFilesDir",
                             home + "/.local/opt");
        registry->WriteValue(Hive::LocalMachine, kWindowsKey, "SystemRoot", dataHome + "/tarnwick");
        registry->CreateKey(Hive::LocalMachine, kMachineShellFolders);
        registry->WriteValue(Hive::LocalMachine, kMachineShellFolders, "Common Programs", programs);
        places = SetupPlaces::FromEnvironment(*registry);
        places.packageFolder = package;
        MakePackage();
    }

    Hive InstallHive() const { return places.InstallHive(); }

    // Setup beside "Twk360" with the program, a data file in a subfolder and a hidden file.
    void MakePackage() const {
        dir.Write("package/Setup", "#!/bin/sh\n");
        ::chmod((package + "/Setup").c_str(), 0755);
        dir.Write("package/Twk360/tourview", "new program");
        ::chmod((package + "/Twk360/tourview").c_str(), 0755);
        dir.Write("package/Twk360/BTab.dat", "places");
        dir.Write("package/Twk360/000/J0.dat", "tune");
    }

    // Installs with the names given; the program file's path, or empty on failure.
    std::string Install(const std::string& name = "Ann Example  ",
                        const std::string& company = "Example Ltd ") const {
        std::string programFile;
        if (!RunInstallation(places, {installFolder, name, company}, programFile)) return {};
        return programFile;
    }
};

}  // namespace tourview::setup::test
