#pragma once
// The steps by which a song reaches the disk, beside the open song's own
// bookkeeping (song_file.cpp): writing every byte, syncing, the writer's lock
// that keeps two writers of one song apart, keeping the old file's owner and
// group, and the durable copy of a song rewritten in place. A call that can
// fail returns an errno value, 0 when it went well; the caller names the error.
// Writes and syncs go through the calls of file_calls.h, which tests replace.

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace tunedeck {

// A file that takes the place of `target` only once it is whole, created in
// the target's folder so that one rename puts it there: unnamed while it is
// written (O_TMPFILE), so that a program ended at any moment leaves nothing
// behind, or where the file system cannot do that a hidden ".NAME.PID-N.tmp"
// (in `name`) created private, for the caller to remove if it fails; the
// process id in the name lets a later tidy remove it once its writer is gone.
struct Temporary {
  int fd = -1;
  std::string name;  // empty while unnamed
};
int openTemporary(const std::string& folder, const std::string& target, mode_t mode, Temporary& temporary);

// Gives an unnamed temporary a hidden name beside the target, for the rename.
int nameTemporary(const std::string& folder, const std::string& target, Temporary& temporary);

// Hands all the bytes to the kernel; a write that takes none counts as a full disk.
int writeAllBytes(int fd, const char* data, std::size_t size);

// Makes what was written durable; a device or pipe, which cannot be synced
// (EINVAL), has all it gets.
int syncFile(int fd);

// Makes a folder's entries durable (after a rename or a new file in it).
int syncFolder(const std::string& folder);

// Takes the writer's lock on an open song file. EWOULDBLOCK while another
// writer (another instance recording, or saving) holds it; where the file
// system has no locks the song is written without one.
int lockSongFile(int fd);

enum class Ownership { Kept, NotKept };

// Gives the new content the old file's owner and group; NotKept where this
// user may not (a file of another user, a group the user is not in).
Ownership keepOwnerAndGroup(int fd, const struct stat& old);

// Copies the bytes of the open file (its offset left at the start) to a
// hidden file beside it (".NAME.old-XXXXXX") and makes the copy durable,
// folder entry included, before the file is written in place; the copy's
// path goes to copyPath. The copy gets that name only once it is whole, so a
// copy of that name can always undo the rewrite. The writer holds the song's
// lock (lockSongFile) from before the copy is made until it is removed.
int makeSafetyCopy(int source, const std::string& file, const std::string& folder, std::string& copyPath);

// After the new bytes were written over the file's start and made durable:
// cuts off the old bytes beyond them and makes that durable too.
int finishRewrite(int fd);

// Writes the copy's bytes back into the file through fd (or the file opened
// anew when fd is -1, never through a link in its place) and removes the
// copy; false when that could not be done, and the copy then stays, holding
// the old song. The bytes go over the file's start before its rest is cut
// off, so an interrupted restore can be repeated from the copy.
bool restoreFromSafetyCopy(const std::string& copyPath, int fd, const std::string& file);

// Removes the copy of a rewrite that was committed.
int removeSafetyCopy(const std::string& copyPath, const std::string& folder);

}  // namespace tunedeck
