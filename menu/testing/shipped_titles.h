#pragma once
// Test support: the titles the File-name prompt must list in playback, as the
// README names the songs that ship, each a blank and the name padded to 10.

#include <array>
#include <string_view>

namespace tunedeck {

inline constexpr std::array<std::string_view, 11> kExpectedSongTitles{
    " odejoy   ", " twinkle  ", " jacques  ", " greenslv ", " amazing  ", " saints   ",
    " mary     ", " yankee   ", " jingle   ", " elise    ", " effects  ",
};

}  // namespace tunedeck
