#pragma once
// Where a program finds what ships with it: relative to its own executable,
// so the build tree works exactly like an installation. By default (the
// folders come from GNUInstallDirs through base/install_dirs.h):
//   <prefix>/bin/tunedeck, tunerun, crtmode
//   <prefix>/libexec/tunedeck/   helper commands (crtmode.exe, mode, infopage.exe, ...)
//   <prefix>/share/tunedeck/songs/  the songs that ship

#include <filesystem>
#include <string>

namespace tunedeck {

std::filesystem::path executableDirectory();
std::filesystem::path helperCommandDirectory();
std::filesystem::path shippedSongsDirectory();

// The PATH a command runs with: the helper folder, then the inherited PATH
// (the usual folders when none is inherited).
std::string commandSearchPath(const char* inheritedPath);

}  // namespace tunedeck
