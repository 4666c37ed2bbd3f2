#include "songfile/song_text.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tunedeck {
namespace {

constexpr int kTextEnd = -1;
constexpr char kEndMark = 26;  // Ctrl-Z: what editors of the old platform put after the last line

// The text stops at a failure: the reader reports it at the record it cut.
bool failReading(SongTextInput& input, ErrorKind error) {
  input.readFailure = error;
  input.finished = true;
  return false;
}

bool refill(SongTextInput& input) {
  if (input.finished || input.fd < 0) {
    input.finished = true;
    return false;
  }
  // All of the buffer has been taken, so this is how far the record has run.
  if (input.recordLimit > 0 && input.bytesRead - input.recordStart >= input.recordLimit) {
    return failReading(input, ErrorKind::BadFileMode);
  }
  for (;;) {
    const ssize_t got = ::read(input.fd, input.buffer, input.bufferSize);
    if (got > 0) {
      input.next = input.buffer;
      input.end = input.buffer + got;
      input.bytesRead += got;
      if (input.copyBytes != nullptr) {
        if (const auto error = input.copyBytes(input.copyFd, input.buffer, static_cast<std::size_t>(got))) {
          return failReading(input, *error);
        }
      }
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) input.readFailure = ErrorKind::DeviceIoError;
    input.finished = true;
    return false;
  }
}

int stopAtEndMark(SongTextInput& input) {
  // Nothing after the mark is read, not even from the file.
  input.next = input.end;
  input.finished = true;
  return kTextEnd;
}

// The next byte without taking it; kTextEnd at the end or a Ctrl-Z. Inlined:
// the reader's loops call it for every byte.
[[gnu::always_inline]] inline int peekByte(SongTextInput& input) {
  if (input.next == input.end && !refill(input)) [[unlikely]]
    return kTextEnd;
  const char byte = *input.next;
  if (byte == kEndMark) [[unlikely]]
    return stopAtEndMark(input);
  return static_cast<unsigned char>(byte);
}

void skipByte(SongTextInput& input) { ++input.next; }

bool isLineEnd(int byte) { return byte == '\r' || byte == '\n'; }

// A line end is CR LF or a lone CR, as the writers produce and the old
// platform read them, or LF (CR), as Linux editors save: so LF-only files read
// like the same file with CR LF.
void finishLineEnd(SongTextInput& input, int ended) {
  ++input.lineEnds;
  const int partner = ended == '\r' ? '\n' : '\r';
  if (peekByte(input) == partner) skipByte(input);
}

void skipBlanks(SongTextInput& input) {
  while (peekByte(input) == ' ') skipByte(input);
}

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }
bool isExponentMark(char byte) { return byte == 'E' || byte == 'e' || byte == 'D' || byte == 'd'; }

[[gnu::always_inline]] inline void addMantissaDigit(NumberScan& scan, char digit, bool inFraction) {
  if (scan.keptCount == 0 && digit == '0') {
    // Leading zeros carry no digits, only the place of the ones after them.
    if (inFraction) --scan.scale;
    return;
  }
  if (scan.keptCount < NumberScan::kKeptDigits) {
    scan.kept[static_cast<std::size_t>(scan.keptCount++)] = digit;
    scan.keptValue = scan.keptValue * 10 + static_cast<std::uint64_t>(digit - '0');
    if (inFraction) --scan.scale;
    return;
  }
  if (digit != '0') scan.droppedNonZero = true;
  if (!inFraction) ++scan.scale;
}

void addExponentDigit(NumberScan& scan, char digit) {
  // Far beyond any float's range, so saturating changes no result.
  constexpr std::int64_t kExponentLimit = 1'000'000'000;
  scan.exponent = std::min(scan.exponent * 10 + (digit - '0'), kExponentLimit);
}

float signedZero(bool negative) { return negative ? -0.0f : 0.0f; }

// Powers of ten that single precision holds exactly (5^10 < 2^24).
constexpr std::array<float, 11> kExactPowersOfTen{1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Most song numbers have a few digits and a small power of ten: then one
// multiplication or division of two exact floats is the correctly rounded value.
std::optional<float> exactQuotient(const NumberScan& scan, std::int64_t power) {
  constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 24;
  const auto maxPower = static_cast<std::int64_t>(kExactPowersOfTen.size() - 1);
  if (scan.droppedNonZero || scan.keptCount > 8 || scan.keptValue > kExactIntegers) return std::nullopt;
  if (power < -maxPower || power > maxPower) return std::nullopt;
  const auto digits = static_cast<float>(scan.keptValue);
  const float value = power < 0 ? digits / kExactPowersOfTen[static_cast<std::size_t>(-power)]
                                : digits * kExactPowersOfTen[static_cast<std::size_t>(power)];
  return scan.negative ? -value : value;
}

// Inlined into the field loop: it runs for every byte of a song.
[[gnu::always_inline]] inline void scanByte(NumberScan& scan, char byte) {
  using Stage = NumberScan::Stage;
  if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r') return;
  switch (scan.stage) {
    case Stage::Start:
      if (byte == '+' || byte == '-') {
        scan.negative = byte == '-';
        scan.stage = Stage::Sign;
        return;
      }
      [[fallthrough]];
    case Stage::Sign:
    case Stage::Mantissa:
      if (isDigit(byte)) {
        addMantissaDigit(scan, byte, false);
        scan.stage = Stage::Mantissa;
      } else if (byte == '.') {
        scan.stage = Stage::Fraction;
      } else if (scan.stage == Stage::Mantissa && isExponentMark(byte)) {
        scan.stage = Stage::ExponentMark;
      } else {
        scan.stage = Stage::Done;
      }
      return;
    case Stage::Fraction:
      if (isDigit(byte)) {
        addMantissaDigit(scan, byte, true);
      } else if (isExponentMark(byte)) {
        scan.stage = Stage::ExponentMark;
      } else {
        scan.stage = Stage::Done;
      }
      return;
    case Stage::ExponentMark:
      if (byte == '+' || byte == '-') {
        scan.exponentNegative = byte == '-';
        scan.stage = Stage::ExponentSign;
        return;
      }
      [[fallthrough]];
    case Stage::ExponentSign:
    case Stage::Exponent:
      if (isDigit(byte)) {
        addExponentDigit(scan, byte);
        scan.stage = Stage::Exponent;
      } else {
        scan.stage = Stage::Done;
      }
      return;
    case Stage::Done:
      return;
  }
}

// The value and overflow go to the caller's variables: returned as a pair they
// cost more than the conversion in the reader's loop.
void finishScan(const NumberScan& scan, float& value, bool& overflow) {
  overflow = false;
  if (scan.keptCount == 0) {
    value = signedZero(scan.negative);
    return;
  }
  // An exponent mark without digits is not part of the number.
  const std::int64_t exponent = scan.exponentNegative ? -scan.exponent : scan.exponent;
  if (const std::optional<float> quick = exactQuotient(scan, scan.scale + exponent)) {
    value = *quick;
    return;
  }
  std::array<char, NumberScan::kKeptDigits + 32> text;
  char* out = text.data();
  if (scan.negative) *out++ = '-';
  for (int i = 0; i < scan.keptCount; ++i) *out++ = scan.kept[static_cast<std::size_t>(i)];
  std::int64_t power = scan.scale + exponent;
  if (scan.droppedNonZero) {
    // One more nonzero digit stands for all the dropped ones.
    *out++ = '1';
    --power;
  }
  const std::int64_t magnitude = static_cast<std::int64_t>(out - text.data()) - (scan.negative ? 1 : 0) + power;
  // The value lies below 10^magnitude and at or above 10^(magnitude-1).
  value = signedZero(scan.negative);
  if (magnitude > std::numeric_limits<float>::max_exponent10 + 2) {
    value = 0;
    overflow = true;
    return;
  }
  if (magnitude < std::numeric_limits<float>::min_exponent10 - 50) return;
  *out++ = 'e';
  out = std::to_chars(out, text.data() + text.size(), power).ptr;
  float converted = 0;
  const std::from_chars_result result = std::from_chars(text.data(), out, converted);
  if (result.ec != std::errc::result_out_of_range) {
    value = converted;
  } else if (magnitude > 0) {
    value = 0;
    overflow = true;
  }
}

// Reads one field into its number; false when the text ends before the field
// begins. blankLine: the field was a line end alone (blanks before it aside).
bool readField(SongTextInput& input, SongNumber& number, bool& blankLine) {
  skipBlanks(input);
  int byte = peekByte(input);
  blankLine = false;
  if (byte == kTextEnd) return false;
  if (isLineEnd(byte)) {
    skipByte(input);
    finishLineEnd(input, byte);
    number.value = 0;
    number.overflow = false;
    blankLine = true;
    return true;
  }
  NumberScan scan;
  for (;;) {
    byte = peekByte(input);
    if (byte == kTextEnd) break;
    skipByte(input);
    if (byte == ',') break;
    if (isLineEnd(byte)) {
      finishLineEnd(input, byte);
      break;
    }
    if (byte == ' ') {
      // A field ended by blanks also takes the comma or line end after them.
      skipBlanks(input);
      const int next = peekByte(input);
      if (next == ',') {
        skipByte(input);
      } else if (isLineEnd(next)) {
        skipByte(input);
        finishLineEnd(input, next);
      }
      break;
    }
    scanByte(scan, static_cast<char>(byte));
  }
  finishScan(scan, number.value, number.overflow);
  return true;
}

}  // namespace

SongTextInput songTextFromMemory(std::string_view text) {
  SongTextInput input;
  input.next = text.data();
  input.end = text.data() + text.size();
  return input;
}

bool atEndOfText(SongTextInput& input) { return peekByte(input) == kTextEnd; }

namespace {

// Where the reader stands, in bytes from the start of the file.
std::int64_t readPosition(const SongTextInput& input) { return input.bytesRead - (input.end - input.next); }

}  // namespace

std::optional<ErrorKind> readRecordText(SongTextInput& input, NoteRecord& record) {
  record = NoteRecord{};
  input.recordStart = readPosition(input);
  float* const fields[] = {&record.baseFrequency, &record.octaveFactor, &record.durationTicks};
  bool overflow = false;
  bool onlyBlankLines = true;
  input.endedInBlankLines = false;
  for (float* field : fields) {
    SongNumber number;
    bool blankLine = false;
    const bool read = readField(input, number, blankLine);
    if (input.readFailure) return input.readFailure;
    if (!read) {
      input.endedInBlankLines = onlyBlankLines;
      return ErrorKind::InputPastEnd;
    }
    onlyBlankLines = onlyBlankLines && blankLine;
    overflow = overflow || number.overflow;
    *field = number.value;
  }
  // What follows the record (its end, or the blanks before the next) counts from here.
  input.recordStart = readPosition(input);
  if (overflow) return ErrorKind::Overflow;
  return std::nullopt;
}

void scanNumberByte(NumberScan& scan, char byte) { scanByte(scan, byte); }

SongNumber finishNumber(const NumberScan& scan) {
  SongNumber number;
  finishScan(scan, number.value, number.overflow);
  return number;
}

namespace {

// The magnitude rounded to 7 significant digits, halves up on the exact
// value, trailing zeros dropped: the digits and the power of ten of the first.
struct RoundedDigits {
  std::array<char, 7> digits{};
  int count = 0;
  int firstPower = 0;
};

RoundedDigits roundToSevenDigits(float magnitude) {
  // 120 decimals hold every single-precision value exactly.
  std::array<char, 160> exact{};
  const std::to_chars_result written =
      std::to_chars(exact.data(), exact.data() + exact.size(), magnitude, std::chars_format::scientific, 120);
  // exact is "d.ddd...e+XX".
  const char* exponentMark = exact.data();
  while (*exponentMark != 'e') ++exponentMark;
  int firstPower = 0;
  std::from_chars(exponentMark + (exponentMark[1] == '+' ? 2 : 1), written.ptr, firstPower);

  RoundedDigits rounded;
  rounded.digits[0] = exact[0];
  for (std::size_t i = 1; i < 7; ++i) rounded.digits[i] = exact[i + 1];
  if (exact[8] >= '5') {
    std::size_t i = 7;
    while (i > 0 && rounded.digits[i - 1] == '9') rounded.digits[--i] = '0';
    if (i == 0) {
      rounded.digits[0] = '1';
      ++firstPower;
    } else {
      ++rounded.digits[i - 1];
    }
  }
  rounded.count = 7;
  while (rounded.count > 1 && rounded.digits[static_cast<std::size_t>(rounded.count - 1)] == '0') --rounded.count;
  rounded.firstPower = firstPower;
  return rounded;
}

void appendScientific(std::string& out, const RoundedDigits& rounded) {
  out += rounded.digits[0];
  if (rounded.count > 1) {
    out += '.';
    out.append(rounded.digits.data() + 1, static_cast<std::size_t>(rounded.count - 1));
  }
  out += 'E';
  out += rounded.firstPower < 0 ? '-' : '+';
  const int power = std::abs(rounded.firstPower);
  if (power < 10) out += '0';
  out += std::to_string(power);
}

void appendPlain(std::string& out, const RoundedDigits& rounded) {
  const int wholeDigits = rounded.firstPower + 1;  // digits before the point; <= 0 below 1
  const std::string_view digits(rounded.digits.data(), static_cast<std::size_t>(rounded.count));
  if (wholeDigits <= 0) {
    out += '.';
    out.append(static_cast<std::size_t>(-wholeDigits), '0');
    out += digits;
  } else if (wholeDigits >= rounded.count) {
    out += digits;
    out.append(static_cast<std::size_t>(wholeDigits - rounded.count), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(wholeDigits));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(wholeDigits));
  }
}

void appendSongNumber(std::string& out, float value) {
  // Only finite values reach the writers; the largest finite one stands in
  // for an infinity so that the text still reads back as a number.
  if (std::isnan(value) || value == 0) {
    out += '0';
    return;
  }
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);
  if (value < 0) out += '-';
  const float magnitude = std::fabs(value);
  // Whole numbers below 10^7 are most of what the writers write: no rounding needed.
  if (magnitude < 1e7f && magnitude == std::floor(magnitude)) {
    std::array<char, 16> digits;
    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<long>(magnitude)).ptr;
    out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
    return;
  }
  const RoundedDigits rounded = roundToSevenDigits(magnitude);
  const int lastPower = rounded.firstPower - (rounded.count - 1);
  if (lastPower < -7 || rounded.firstPower + 1 > 7) {
    appendScientific(out, rounded);
  } else {
    appendPlain(out, rounded);
  }
}

}  // namespace

std::string formatSongNumber(float value) {
  std::string text;
  appendSongNumber(text, value);
  return text;
}

void appendRecordText(std::string& out, const NoteRecord& record) {
  appendSongNumber(out, record.baseFrequency);
  out += ',';
  appendSongNumber(out, record.octaveFactor);
  out += ',';
  appendSongNumber(out, record.durationTicks);
  out += "\r\n";
}

SongNumber convertSongField(std::string_view text) {
  NumberScan scan;
  for (const char byte : text) scanNumberByte(scan, byte);
  return finishNumber(scan);
}

}  // namespace tunedeck
