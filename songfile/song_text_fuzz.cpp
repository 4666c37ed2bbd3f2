// Reads any bytes as a song, as the players do, through the reader that the
// song files use. Beyond crashes and sanitizer reports it stops on a reader
// that makes no progress or gives a value the writer cannot write back.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "songfile/song_file.h"
#include "songfile/song_text.h"

namespace {

// A value read must be finite, and written with 7 digits it must read back as
// nearly the same value (within the 7th digit, plus the smallest float for
// values at the bottom of the range).
void checkWritesBack(float value) {
  using namespace tunedeck;
  if (!std::isfinite(value)) __builtin_trap();
  const SongNumber back = convertSongField(formatSongNumber(value));
  const double error = std::fabs(static_cast<double>(back.value) - static_cast<double>(value));
  if (back.overflow || error > 6e-7 * std::fabs(static_cast<double>(value)) + 0x1p-149) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunedeck;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SongTextInput input = songTextFromMemory(text);
  while (!atEndOfText(input)) {
    const char* before = input.next;
    NoteRecord record;
    const std::optional<ErrorKind> failure = readRecordText(input, record);
    if (input.next == before) __builtin_trap();  // every record read takes at least one byte
    if (failure && *failure != ErrorKind::InputPastEnd && *failure != ErrorKind::Overflow) __builtin_trap();
    checkWritesBack(record.baseFrequency);
    checkWritesBack(record.octaveFactor);
    checkWritesBack(record.durationTicks);
    if (failure == ErrorKind::InputPastEnd) break;
  }
  checkWritesBack(convertSongField(text).value);
  return 0;
}
