/*
 * Picks a parser by the magic bytes at the start, and both parsers work alike: they check the
 * header, set the font's dimensions, copy the bitmaps, and read the Unicode table that begins
 * right after them. The order matters, as the size of the bitmaps follows from the dimensions and
 * the start of the table from the size of the bitmaps. Any failed step drops the whole font, so a
 * caller never gets a half-filled one. Unpacking the file is a separate step that knows nothing of
 * fonts.
 */
#include "window/psf_font.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace tunedeck {
namespace {

constexpr std::array<std::uint8_t, 2> kPsf1Magic{0x36, 0x04};
constexpr std::array<std::uint8_t, 4> kPsf2Magic{0x72, 0xB5, 0x4A, 0x86};

// PSF1: mode bit 0 means 512 glyphs, bit 1 or 2 a Unicode table of 16-bit
// entries; each glyph's list ends at 0xFFFF, sequences start at 0xFFFE.
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeTable = 0x06;
constexpr char16_t kPsf1Separator = 0xFFFF;
constexpr char16_t kPsf1Sequence = 0xFFFE;

// PSF2: a table of UTF-8 strings, each glyph's ending at 0xFF, sequences at 0xFE.
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2Sequence = 0xFE;

// Built from single bytes, so neither the machine's byte order nor alignment matters. The caller
// makes sure that four bytes exist at this offset.
std::uint32_t little32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& magic) {
  // The size is tested first, so memcmp never reads past a short input.
  return bytes.size() >= N && std::memcmp(bytes.data(), magic.data(), N) == 0;
}

// Needs width, height and glyphCount set beforehand, as they give the number of bytes to copy.
bool takeBitmaps(std::span<const std::uint8_t> bytes, std::size_t offset, ConsoleFont& font) {
  const std::size_t size = static_cast<std::size_t>(font.glyphCount) * static_cast<std::size_t>(font.bytesPerGlyph());
  // The offset is compared before the subtraction, which is unsigned and would wrap to a huge
  // number for an offset past the end.
  if (font.width <= 0 || font.height <= 0 || offset > bytes.size() || bytes.size() - offset < size) return false;
  font.bitmaps.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
  return true;
}

// One UTF-8 character at `at`, advancing it; nothing for a malformed one.
std::optional<char32_t> nextUtf8(std::span<const std::uint8_t> bytes, std::size_t& at) {
  // The caller has checked that at least this one byte is left.
  const std::uint8_t lead = bytes[at];
  int extra = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07;
  } else {
    // A continuation byte (0x80 to 0xBF) or anything from 0xF8 up can't begin a character.
    return std::nullopt;
  }
  if (at + static_cast<std::size_t>(extra) >= bytes.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const std::uint8_t next = bytes[at + static_cast<std::size_t>(i)];
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each further byte adds six bits: 0xC3 0x84 gives 3, then 3 << 6 | 4 = 0xC4, which is "Ä".
    value = value << 6 | (next & 0x3F);
  }
  at += static_cast<std::size_t>(extra) + 1;
  return value;
}

// try_emplace leaves an existing entry alone, so reading the glyphs in ascending order lets the
// lowest one keep a code point.
void name(ConsoleFont& font, char32_t codePoint, int glyph) { font.glyphOf.try_emplace(codePoint, glyph); }

// Only single code points are taken: the sequences (a letter and its
// combining accent) name glyphs the PC's characters never need.
bool readPsf1Table(std::span<const std::uint8_t> table, ConsoleFont& font) {
  std::size_t at = 0;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequence = false;
    for (;;) {
      // Every glyph needs its own end mark, even one without code points, so a table that runs out
      // early refuses the font.
      if (at + 2 > table.size()) return false;
      // Low byte first: 0x3A 0x26 is 0x263A.
      const auto entry = static_cast<char16_t>(table[at] | table[at + 1] << 8);
      at += 2;
      if (entry == kPsf1Separator) break;
      // The flag holds until the glyph's end mark, so everything after the first sequence mark is
      // skipped.
      if (entry == kPsf1Sequence)
        inSequence = true;
      else if (!inSequence)
        name(font, entry, glyph);
    }
  }
  return true;
}

bool readPsf2Table(std::span<const std::uint8_t> table, ConsoleFont& font) {
  std::size_t at = 0;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at >= table.size()) return false;
      // Both marks are tested before decoding. They never occur in UTF-8, and nextUtf8 would
      // refuse them as malformed.
      if (table[at] == kPsf2Separator) {
        ++at;
        break;
      }
      if (table[at] == kPsf2Sequence) {
        inSequence = true;
        ++at;
        continue;
      }
      const std::optional<char32_t> codePoint = nextUtf8(table, at);
      // Characters inside a sequence are decoded too, so a malformed one there also refuses the
      // font.
      if (!codePoint) return false;
      if (!inSequence) name(font, *codePoint, glyph);
    }
  }
  return true;
}

std::optional<ConsoleFont> parsePsf1(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint8_t mode = bytes[2];
  if (!(mode & kPsf1ModeTable)) return std::nullopt;
  ConsoleFont font;
  font.width = 8;
  font.height = bytes[3];
  font.glyphCount = (mode & kPsf1Mode512) ? 512 : 256;
  if (!takeBitmaps(bytes, 4, font)) return std::nullopt;
  if (!readPsf1Table(bytes.subspan(4 + font.bitmaps.size()), font)) return std::nullopt;
  return font;
}

std::optional<ConsoleFont> parsePsf2(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kHeaderSize = 32;
  if (bytes.size() < kHeaderSize) return std::nullopt;
  const std::uint32_t headerSize = little32(bytes, 8);
  const std::uint32_t flags = little32(bytes, 12);
  const std::uint32_t count = little32(bytes, 16);
  const std::uint32_t glyphSize = little32(bytes, 20);
  const std::uint32_t height = little32(bytes, 24);
  const std::uint32_t width = little32(bytes, 28);
  // These limits come before the casts to int and keep the bitmap size small: at most 65536 glyphs
  // of 512 bytes, 32 MiB.
  if (!(flags & kPsf2HasTable) || headerSize < kHeaderSize || count == 0 || count > 65536 || width == 0 || width > 64 ||
      height == 0 || height > 64)
    return std::nullopt;
  ConsoleFont font;
  font.width = static_cast<int>(width);
  font.height = static_cast<int>(height);
  font.glyphCount = static_cast<int>(count);
  if (glyphSize != static_cast<std::uint32_t>(font.bytesPerGlyph())) return std::nullopt;
  // The bitmaps start at the header's own stated size, which may be more than the 32 bytes read
  // here.
  if (!takeBitmaps(bytes, headerSize, font)) return std::nullopt;
  if (!readPsf2Table(bytes.subspan(headerSize + font.bitmaps.size()), font)) return std::nullopt;
  return font;
}

}  // namespace

// A view into bitmaps, valid only while the font lives and its bitmaps stay unchanged. The index
// has to be from 0 to glyphCount - 1.
std::span<const std::uint8_t> ConsoleFont::glyph(int index) const {
  const auto size = static_cast<std::size_t>(bytesPerGlyph());
  return std::span<const std::uint8_t>(bitmaps).subspan(static_cast<std::size_t>(index) * size, size);
}

std::optional<ConsoleFont> parsePsfFont(std::span<const std::uint8_t> bytes) {
  if (startsWith(bytes, kPsf2Magic)) return parsePsf2(bytes);
  if (startsWith(bytes, kPsf1Magic)) return parsePsf1(bytes);
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> readGzipFile(const std::filesystem::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> content;
  std::array<std::uint8_t, 16384> chunk{};
  int got = 0;
  while ((got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
    content.insert(content.end(), chunk.begin(), chunk.begin() + got);
  }
  // gzread gives 0 at the end and a negative number on an error, and both end the loop. The result
  // is kept so that the file is closed on either path.
  const bool failed = got < 0;
  gzclose(file);
  if (failed) return std::nullopt;
  return content;
}

}  // namespace tunedeck
