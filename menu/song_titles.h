#pragma once
// The songs that ship with the program, as the File-name prompt lists them:
// a blank, then the name a user types to play it, padded to 10 characters.
// Each name with ".sng" appended is a file of the shipped songs folder.

#include <array>
#include <string_view>

#include "shell/shared_state.h"

namespace tunedeck {

// clang-format off
inline constexpr std::array<std::string_view, kSongTitleCount> kSongTitles{
    " odejoy   ",  // Ode to Joy
    " twinkle  ",  // Twinkle, Twinkle, Little Star
    " jacques  ",  // Frere Jacques
    " greenslv ",  // Greensleeves
    " amazing  ",  // Amazing Grace
    " saints   ",  // When the Saints Go Marching In
    " mary     ",  // Mary Had a Little Lamb
    " yankee   ",  // Yankee Doodle
    " jingle   ",  // Jingle Bells
    " elise    ",  // Fur Elise, the opening
    " effects  ",  // sound effects
};
// clang-format on

}  // namespace tunedeck
