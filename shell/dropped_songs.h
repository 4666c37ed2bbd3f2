#pragma once
// Files dropped on the window: the Main menu plays a song dropped on it, a
// File-name prompt takes its name; anywhere else, and for a file that is no
// song, one line on row 21 says why nothing opened, until the next key.

#include <optional>
#include <string>

#include "console/console.h"

namespace tunedeck {

// Why a dropped file opened nothing.
enum class DropRefusal {
  NotASong,     // its name does not end in .sng
  NotHere,      // a song, dropped where nothing opens one
  OtherFolder,  // a song the prompt's name would not open (another folder, a longer name)
};

// The line on row 21, centred, shown until the next key goes down.
void showDropNotice(Console& console, const std::string& path, DropRefusal why);

// Whether the file's name ends in ".sng", in any case.
bool isSongFileName(const std::string& path);

// The name to type into the File-name prompt for a dropped song: its file
// name without ".sng", as the keys type it, where that name (up to 8
// characters) opens this very file; nothing otherwise.
std::optional<std::string> promptNameOf(const std::string& path);

// What a drop does where nothing takes drops: the notice.
void showDropNoticesFromNowOn(Console& console);

}  // namespace tunedeck
