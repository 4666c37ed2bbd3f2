#pragma once
// Song names as the user types them (code page 437, any case) and the files
// they stand for on a case-sensitive Linux file system.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tunedeck {

// The name on disk (UTF-8) of a typed name, or nothing when it is not a valid
// name. A name is one entry of its folder: it never contains "/" or NUL and
// is never "", "." or "..", so what a user types cannot reach another folder.
std::optional<std::string> diskNameOf(std::string_view typedName);

// Equal when they differ at most in the case of the letters A-Z.
bool sameNameIgnoringCase(std::string_view left, std::string_view right);

// The entry of the folder that a disk name means: the entry of exactly that
// name, else the first (in byte order) that differs only in case, else nothing.
std::optional<std::string> findEntryIgnoringCase(const std::filesystem::path& folder, std::string_view diskName);

}  // namespace tunedeck
