// The program's shell for a fake machine, installed as the running one: what every fixture
// of a screen or a loader starts from. Tests that use it link the shell library.
#pragma once

#include <memory>
#include <string>

#include "Registry.h"
#include "Startup.h"
#include "TestSupport.h"

namespace tourview::test {

inline std::unique_ptr<AppShell> InstallTestShell(FakeSystemFacts& facts, Registry& registry,
                                                  std::string programPath,
                                                  std::string dataFolder = {},
                                                  std::string userFilesFolder = {}) {
    ShellServices services;
    services.facts = &facts;
    services.registry = &registry;
    services.programPath = std::move(programPath);
    services.dataFolder = std::move(dataFolder);
    services.userFilesFolder = std::move(userFilesFolder);
    auto shell = std::make_unique<AppShell>(std::move(services));
    InstallShell(shell.get());
    return shell;
}

}  // namespace tourview::test
