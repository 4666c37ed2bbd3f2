#pragma once
// Inside the song file operations (song_file.h): the one song file open at a
// time, which reading (song_reading.cpp), writing (song_writing.cpp) and
// closing (open_song.cpp) share, with the two things all of them need: the
// error a failed system call shows the user, and the check that a song is a
// regular file. Only the files of songfile/ include this.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/failure.h"
#include "songfile/song_text.h"

namespace tunedeck {

// The reader's buffer, and the block in which a save hands its records over.
constexpr std::size_t kBufferSize = 64 * 1024;

enum class Direction { None, Reading, Writing };

// The one song file open at a time.
struct OpenSong {
  Direction direction = Direction::None;
  int fd = -1;
  SongTextInput input;
  // Writing:
  bool inPlace = false;              // written where it stays (recording, a rewrite)
  int lockFd = -1;                   // a replaced file, locked against a recording into it until the rename
  std::string safetyCopy;            // a rewrite in place: the durable copy of the old bytes
  bool unnamedTemporary = false;     // the new content has no name until it is complete
  std::string entry;                 // the working folder's entry written
  std::string target;                // the file the save replaces
  std::string folder;                // the target's folder, synced after the rename
  std::string namedTemporary;        // the temporary's name while it has one
  std::string pending;               // records not yet handed to the kernel
  off_t wholeRecordBytes = 0;        // in place: the length of the whole records written
  std::optional<ErrorKind> failure;  // a write failed and was reported; nothing will be committed
  std::chrono::steady_clock::time_point lastSync;
  // Reading: the line on which the record read last began.
  std::int64_t recordLine = 0;
};

// The one open song file of the process: the song operations name no file
// handle, as the programs open at most one song at a time. closeSong() ends
// it; the tests' working folder closes what a test left open. Inline, as it
// is asked for at every record read or written.
inline OpenSong& openSong() {
  static OpenSong song;
  return song;
}

// Forgets all of the song; its fds are the caller's to have closed.
void resetSong(OpenSong& song);

// The error the user sees for a failed system call.
ErrorKind errorOf(int error);
// Where a write cannot find its folder, the path is at fault, not a file.
ErrorKind writeErrorOf(int error);

// The folder a path's entry is in ("." for a bare name).
std::string folderOf(const std::string& path);

// A song is a regular file. A folder cannot be opened as one; a device or a
// pipe (/dev/zero, a FIFO, the terminal) would never end or never open.
std::optional<ErrorKind> songFileKindError(const struct stat& status);
// Where a name stands for something other than a regular file, that error;
// links are followed. A name that does not exist passes: opening it reports that.
std::optional<ErrorKind> existingKindError(const std::string& path);

// The folder of the songs that ship (song_reading.cpp); empty when turned off.
std::filesystem::path shippedFolder();

using OpenCall = int (*)(const char* path, int flags, mode_t mode);

// Opens a path that was checked to be a regular file; O_NONBLOCK keeps a pipe
// put there since the check from blocking the open, and fstat then sees it.
// A failed open leaves fd at -1 and errno set, for the caller to report.
std::optional<ErrorKind> openCheckedFile(OpenCall openCall, const std::string& path, int flags, mode_t mode, int& fd);

// From song_writing.cpp, for the close. Writes what is pending and makes it
// durable; a save then takes the target's place in one rename.
std::optional<ErrorKind> commitWriting(OpenSong& song);
// Takes the song's fds away; nothing is left open or on disk of a failed
// save, and a rewrite in place that did not complete gets its old bytes back
// (where even that fails, the copy stays beside it).
void discardWriting(OpenSong& song);

}  // namespace tunedeck
