#pragma once
// Song files: Note records as text, one open file at a time. Every reader and
// writer of the system goes through these operations; a failure goes to the
// program-wide error hook (base/failure.h) and the Outcome says how it ended.
//
// Names are song names as typed (code page 437 bytes, ".sng" included). They
// name a file of the working folder, matched without regard to case; a name
// is one folder entry, so "", ".", "..", and any name holding "/" or NUL are
// "Bad file name". On disk the name is the UTF-8 form of its code page 437 text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace tunedeck {

struct NoteRecord {
  float baseFrequency = 0;
  float octaveFactor = 0;
  float durationTicks = 0;
  friend bool operator==(const NoteRecord&, const NoteRecord&) = default;
};

// How a file opened for writing reaches the disk. Either way the file is
// locked while it is written: a second writer (another instance) is refused.
enum class WriteMode {
  Replace,    // written beside the old file and renamed over it when closed: old or new bytes, never a mix
  Streaming,  // written in place, each record at once, so a crash keeps all that was played (recording)
};

// Opening closes (and so commits) a file that is still open.
//
// Reading: the working folder's file of that name in any case, else the one
// of the shipped songs folder. Fails with BadFileName, FileNotFound,
// PathFileAccessError (a folder, no permission), or BadFileMode for anything
// but a regular file once links are followed (a device, a FIFO): such a file
// is never opened, so it can neither block nor feed bytes without end. The name is read again on
// every attempt, so a recovery that changes the shared name (passed by
// reference) is followed when the open is retried.
Outcome openSongForReading(const std::string& name);
// Opens a song named on a command line: a path (bytes as on disk). Tried in
// turn: the path as given, then upper-cased, each exactly, then with its
// entries matched without regard to case (an exact entry before a case
// variant); then all that with ".sng" added; then, for a plain name, the
// songs that ship. A folder met on the way is passed over; where nothing
// else is found, it fails with PathFileAccessError.
Outcome openSongPathForReading(const std::string& path);
// Reads a song from standard input (a pipe, a redirected file); closing the
// song leaves the program's standard input open. A record whose text runs
// past 64 KiB ends the song with BadFileMode, as bytes without end (/dev/zero)
// are no song.
Outcome openSongStandardInputForReading();
// Where a song read from standard input is also written, every byte as it is
// read, so that the same song can be read again from there (an export plays
// its song twice); a copy that cannot be written fails the read with
// DiskFull or DeviceIoError. -1, the default, copies nothing.
void setStandardInputCopy(int fd);
// True when no character is left before the end or a Ctrl-Z; true with no file open for reading.
bool atEndOfSong();
// After readNoteRecord failed with InputPastEnd: whether all it met was blank
// lines (line ends, blanks), so the song had ended with its record before.
bool songEndedInBlankLines();
// Fails with InputPastEnd when the file ends before one of the three numbers
// begins, Overflow for a number beyond single precision (the record is still
// read to its end), DeviceIoError when the file cannot be read, BadFileMode
// when no file is open for reading (as after a recovery closed it).
Outcome readNoteRecord(NoteRecord& record);
// Reads the rest of the open song without raising an error and says how
// many whole records it held: a record that cannot be read ends the count.
std::int64_t skipRemainingRecords();
// The line of the open file on which the record read last began (1 for the
// first line), counting CR LF, a lone CR or a lone LF as one line end; 0
// before the first record. For a message that names the record that failed.
std::int64_t songRecordLine();

// Which file a song came from (its device and inode), for a writer that must
// not overwrite the song it is reading; nothing before any song was opened.
struct SongFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const SongFileIdentity&, const SongFileIdentity&) = default;
};
std::optional<SongFileIdentity> lastSongReadIdentity();
// The file a command-line path stands for, found as openSongPathForReading
// finds it (each entry in any case, a plain name among the shipped songs
// too), links followed; nothing where no file is found.
std::optional<SongFileIdentity> songPathIdentity(const std::string& path);
// Where on disk a command-line path is found, as openSongPathForReading
// finds it; nothing where no file of the name is found.
std::optional<std::string> songPathOnDisk(const std::string& path);
// The file an open descriptor reads or writes (standard output, say).
std::optional<SongFileIdentity> openFileIdentity(int fd);
// Writes to the working folder only; a name whose case-variant exists writes
// that file. A song is never written through a symbolic link: a link of the
// name is replaced by the song, and what it points at stays as it was (one
// to a folder, a device or a FIFO is refused as they are). Replace keeps the
// old file's owner, group and permissions; a file with other names (hard
// links), or whose owner cannot be kept, is rewritten in place after a
// durable copy of its old bytes, which a failed save puts back.
// Fails with BadFileName, PathFileAccessError (read-only file or folder, a
// folder of that name, a file another writer holds), BadFileMode (a device or
// FIFO of that name, links followed), DiskFull, DeviceIoError.
Outcome openSongForWriting(const std::string& name, WriteMode mode = WriteMode::Replace);
// Fails with DiskFull or DeviceIoError when the bytes cannot be written
// (Replace mode writes in blocks, so this shows at a later record or at
// closeSong), BadFileMode when no file is open for writing. After a failure a
// Replace save is dropped (the old file stays as it was) and the following
// records of that file return Skipped without a new report.
Outcome writeNoteRecord(const NoteRecord& record);
// Closes the open song file, if any; for a written file this is where it is
// committed to disk, and where a failed write shows: DiskFull, DeviceIoError,
// PathFileAccessError. A failed Replace save leaves the old file and no
// temporary. Returns Skipped for a file whose failure was reported already.
Outcome closeSong();

// The tone of a record in whole hertz: the single-precision product, halves to even.
int noteTone(const NoteRecord& record);

// The writer's form of a number: "440", ".5625", "1E+07", "-.5".
std::string formatSongNumber(float value);

// Whether the working folder holds a file of the name, in any case (the
// shipped songs do not count: they cannot be written, renamed or deleted).
bool songFileExists(const std::string& name);
// Whether a save under the name can make or replace a song file: the name is
// valid and its entry, after symbolic links, is missing or a regular file (a
// folder, a device or a pipe is never replaced by a song).
bool songNameCanBeSaved(const std::string& name);
// Where a list of song names looks: the working folder, or the songs that
// ship as well (those the working folder does not hide by a name of its own).
enum class ShippedSongs { Left, Included };

// The names of the songs whose names start with the text, as typed: without
// ".sng" and in code page 437, compared without regard to case and sorted so
// (case variants of one name in byte order). Regular files only, links
// followed; a name no key can type is left out.
std::vector<std::string> songNamesStartingWith(std::string_view typed, ShippedSongs shipped);
// Renames within the working folder. Fails with FileAlreadyExists when a file
// of the new name exists in any case, FileNotFound when `from` is missing,
// BadFileName, PathFileAccessError.
Outcome renameSongFile(const std::string& from, const std::string& to);
// Deletes exactly the one file named (its case-variant on disk), no patterns:
// "*" and "?" are ordinary characters. Until a save or rename fills that entry
// again (or a song is opened for reading, song_names.h), the name means it and
// no other case variant. Fails with FileNotFound, BadFileName, PathFileAccessError.
Outcome deleteSongFile(const std::string& name);

// Puts right what programs that died in the middle of a save left in a
// folder: a song whose rewrite in place was cut off gets its old bytes back
// from the hidden copy (".NAME.old-XXXXXX"), and the hidden temporaries of
// saves that never took their song's place (".NAME.PID-N.tmp") go. A writer
// that still runs keeps what it has in flight: a copy while its song is
// locked, a temporary while the process of that id lives. Edits kept by
// keepUnsavedEdits become the first free of "unsaved.sng", "unsaved2.sng" ...
// "unsaved9.sng". Returns the songs put back (names on disk); what was done
// is told by takeFolderNotice.
std::vector<std::string> tidySongFolder(const std::filesystem::path& folder);
// The same for the working folder, while no song is open; opening a song by
// its name does it first.
void tidyWorkingFolder();
// The next line that tells the user what a tidy did, oldest first ("tune.sng
// restored after crash", "Unsaved edits in unsaved.sng"); empty when none.
std::string takeFolderNotice();
// Keeps a song's edits that could not be saved or asked about (the window
// was destroyed) in the working folder, hidden (".NAME.kept", NAME the song's
// name) and durable, for the next tidy to offer; the song's own file stays as
// it was. Touches no open song. False when they could not be kept.
bool keepUnsavedEdits(const std::string& name, const std::vector<NoteRecord>& records);

// Where the songs that ship with the program are found when the working
// folder has no file of the name (read-only). By default the program's
// shippedSongsDirectory(); an empty path turns the fallback off.
void setShippedSongsFolder(const std::filesystem::path& folder);

}  // namespace tunedeck
