#pragma once
// The text form of Note records as pure procedures over bytes: the writer's
// number form, and the reader's fields and numbers. The song file reader and
// the fuzz target read through the same SongTextInput.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "songfile/song_file.h"

namespace tunedeck {

// The bytes of a song's text, read front to back. In memory the whole text is
// [next, end); from a file (fd >= 0) the buffer is refilled as it runs out, so
// memory does not grow with the file.
struct SongTextInput {
  const char* next = nullptr;
  const char* end = nullptr;
  int fd = -1;
  char* buffer = nullptr;
  std::size_t bufferSize = 0;
  bool finished = false;                 // the text's end (or its Ctrl-Z) was reached
  std::optional<ErrorKind> readFailure;  // the file could not be read further
  std::int64_t lineEnds = 0;             // line ends read so far: the next byte is on line lineEnds + 1
  // From a file: where every byte read is also written, so that the same
  // text can be read a second time; a failed copy ends the text with its error.
  int copyFd = -1;
  std::optional<ErrorKind> (*copyBytes)(int fd, const char* data, std::size_t size) = nullptr;
  // From a file: how far one record's text may run before the text is taken
  // for no song (BadFileMode), checked as the buffer is refilled; 0: no limit.
  std::int64_t recordLimit = 0;
  std::int64_t bytesRead = 0;    // from the file so far
  std::int64_t recordStart = 0;  // where the record being read began, in bytes from the start
  // The last record failed with InputPastEnd having met nothing but blank
  // lines: the text ended in blank lines after its last record.
  bool endedInBlankLines = false;
};

SongTextInput songTextFromMemory(std::string_view text);

// True when no byte is left before the end of the text or a Ctrl-Z.
bool atEndOfText(SongTextInput& input);

// Reads the next three fields. Fails with InputPastEnd when the text ends
// before a field begins, with Overflow when a number is beyond single
// precision (the record's other fields are still read, so the next record
// starts where it should), or with the file's read failure. On a failure the
// record holds the fields read so far and 0 for the others.
std::optional<ErrorKind> readRecordText(SongTextInput& input, NoteRecord& record);

// A field's number: its value, or that it overflows single precision.
struct SongNumber {
  float value = 0;
  bool overflow = false;
  friend bool operator==(const SongNumber&, const SongNumber&) = default;
};

// Converts a field's text by the reader's rules: blanks, tabs, line feeds and
// carriage returns are ignored; the longest leading decimal number (sign,
// digits, point, digits, exponent E or D in either case) is rounded correctly
// to single precision; anything else reads as 0.
SongNumber convertSongField(std::string_view text);

// The number scanner behind convertSongField, fed one byte at a time so a
// field of any length needs no more than this fixed state.
struct NumberScan {
  enum class Stage : std::uint8_t { Start, Sign, Mantissa, Fraction, ExponentMark, ExponentSign, Exponent, Done };
  // Enough digits that no single-precision value or midpoint lies between a
  // text cut here (with a nonzero digit standing for the rest) and the whole text.
  static constexpr int kKeptDigits = 160;

  Stage stage = Stage::Start;
  bool negative = false;
  bool exponentNegative = false;
  bool droppedNonZero = false;
  int keptCount = 0;
  std::uint64_t keptValue = 0;         // the kept digits as an integer while they fit (up to 19)
  std::int64_t scale = 0;              // the kept digits are an integer times 10^scale
  std::int64_t exponent = 0;           // the explicit exponent, saturated
  std::array<char, kKeptDigits> kept;  // only the first keptCount are set
};

void scanNumberByte(NumberScan& scan, char byte);
SongNumber finishNumber(const NumberScan& scan);

// The writer's text of one record, "55,8,9" and CR LF.
void appendRecordText(std::string& out, const NoteRecord& record);

}  // namespace tunedeck
