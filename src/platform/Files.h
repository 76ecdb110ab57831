// Small file helpers shared by the hives, the data loaders and the tools.
#pragma once

#include <string>
#include <string_view>

namespace tourview {

enum class FileRead { Ok, Missing, Unreadable };

FileRead ReadWholeFile(const std::string& path, std::string& contents);

// Writes a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so that readers see either the old or the new contents, never a torn file. Creates the
// parent folders when they are missing.
bool WriteFileAtomically(const std::string& path, std::string_view contents);

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace tourview
