/*
 * Decides whether a dropped song can go through the File-name prompt as a typed name, and words
 * the notice for drops that are refused. promptNameOf gives playback the name to type, or nothing,
 * in which case playback opens the path itself. The notice handler tests only the file name, so it
 * words refusals without opening the file.
 */
#include "shell/dropped_songs.h"

#include <filesystem>
#include <string_view>

#include "console/drawing.h"
#include "shell/name_prompts.h"
#include "songfile/song_file.h"
#include "songfile/song_names.h"

namespace tunedeck {
namespace {

constexpr int kNoticeRow = 21;
constexpr ColourPair kNoticeColour{14, 1};
// Inside the frame, columns 3-78.
constexpr std::size_t kNoticeWidth = 76;
// The file's name as the line shows it, cut where it is long.
constexpr std::size_t kLongestShownName = 32;

std::string shownName(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // A name that has no typed form is shown as "?".
  std::string shown = typedNameOf(name).value_or("?");
  // A 40-character name keeps its first 29 characters and gains "...", 32 in all.
  if (shown.size() > kLongestShownName) shown = shown.substr(0, kLongestShownName - 3) + "...";
  return shown;
}

std::string noticeText(const std::string& path, DropRefusal why) {
  switch (why) {
    case DropRefusal::NotASong:
      return " " + shownName(path) + " is no song: only .sng files open here. ";
    case DropRefusal::NotHere:
      return " Drop songs on the Main menu or into a file-name prompt. ";
    case DropRefusal::OtherFolder:
      return " " + shownName(path) + " is not one of this folder's songs. ";
  }
  return {};
}

}  // namespace

void showDropNotice(Console& console, const std::string& path, DropRefusal why) {
  std::string text = noticeText(path, why);
  // Cutting comes before centring: a longer text would make the unsigned subtraction below wrap
  // round.
  if (text.size() > kNoticeWidth) text.resize(kNoticeWidth);
  // The 57-character Main menu notice leaves 19 cells, 9 of them on the left, so it starts at
  // column 12.
  const int column = 3 + static_cast<int>((kNoticeWidth - text.size()) / 2);
  console.showUntilKey([&] { printAt(console, kNoticeRow, column, kNoticeColour, text); });
}

bool isSongFileName(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return namedLikeSong(name);
}

std::optional<std::string> promptNameOf(const std::string& path) {
  if (!isSongFileName(path)) return std::nullopt;
  const std::string diskName = std::filesystem::path(path).filename().string();
  const std::optional<std::string> typed = typedNameOf(diskName.substr(0, diskName.size() - kSongExtension.size()));
  if (!typed || typed->empty() || typed->size() > static_cast<std::size_t>(kNameFieldCells)) return std::nullopt;
  const std::optional<SongFileIdentity> dropped = songPathIdentity(path);
  const std::optional<SongFileIdentity> named = songPathIdentity(*typed + std::string(kSongExtension));
  // Two missing identities would compare equal, so the dropped one is tested first. A tune.sng
  // from another folder fails the comparison, even when this folder has its own.
  if (!dropped || dropped != named) return std::nullopt;
  return typed;
}

void showDropNoticesFromNowOn(Console& console) {
  console.setDropNotice([&console](const std::string& path) {
    showDropNotice(console, path, isSongFileName(path) ? DropRefusal::NotHere : DropRefusal::NotASong);
  });
}

}  // namespace tunedeck
