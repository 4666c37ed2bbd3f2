#pragma once
// Where the bytes of a file being written go, a block at a time: a file, a
// pipe, a string in a test, or a count of bytes.

#include <functional>
#include <string_view>

namespace tunedeck {

// Takes the next bytes of a file being written; false when they could not be written.
using ByteSink = std::function<bool(std::string_view bytes)>;

}  // namespace tunedeck
