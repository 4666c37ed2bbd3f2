#pragma once
// Song names as the user types them (code page 437, any case) and the files
// they stand for on a case-sensitive Linux file system.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunedeck {

// The name on disk (UTF-8) of a typed name, or nothing when it is not a valid
// name. A name is one entry of its folder: it never contains "/" or NUL and
// is never "", "." or "..", so what a user types cannot reach another folder.
std::optional<std::string> diskNameOf(std::string_view typedName);

// The typed name of a name on disk, the inverse of diskNameOf; nothing where
// the disk name holds text that is not code page 437 glyphs, which no key types.
std::optional<std::string> typedNameOf(std::string_view diskName);

// Equal when they differ at most in the case of the letters A-Z.
bool sameNameIgnoringCase(std::string_view left, std::string_view right);

inline constexpr std::string_view kSongExtension = ".sng";
// "NAME.sng": a NAME and the extension in any case.
bool namedLikeSong(std::string_view name);

// The entry of the folder that a disk name means: the entry of exactly that
// name, else the first (in byte order) that differs only in case, else nothing.
std::optional<std::string> findEntryIgnoringCase(const std::filesystem::path& folder, std::string_view diskName);

// The entries of a folder named like songs, in the order the folder lists them; none where it
// cannot be read.
std::vector<std::string> songEntriesOf(const std::filesystem::path& folder);

// The working folder as the writers see it. Deleting one case variant of a
// name ("Tune.sng") can uncover another ("TUNE.SNG"); until that freed entry is
// filled again by a save or a rename, a song is opened for reading, or the
// memory is dropped (the next Save-as prompt), the name means the freed entry, so a confirmed overwrite never writes
// into, renames onto or deletes a file the user did not name.
//
// The entry a name stands for in the working folder, or nothing when it has none.
std::optional<std::string> workingEntryOf(std::string_view diskName);
// Where a name without an entry is created: the freed entry, else the name itself.
std::string newWorkingEntryOf(std::string_view diskName);
void noteEntryFreed(std::string entry);
void noteEntryFilled(std::string_view entry);
void forgetFreedEntry();

}  // namespace tunedeck
