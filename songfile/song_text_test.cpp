/*
 * Checks the song text code on strings in memory: splitting text into three-number records,
 * turning one field into a float, writing a float back as text, and working out a record's tone.
 * Most tests walk a table of inputs and expected results, while others feed the writer's text back
 * through the reader, so the two are held to each other. The note, length and octave tables near
 * the middle are shared by several of the number tests. One test draws random bit patterns
 * instead, to reach values that no table lists.
 */
#include "songfile/song_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tunedeck {
namespace {

// ---- Reading records

struct ReadResult {
  std::vector<NoteRecord> records;
  // Empty when the text ended cleanly between two records; otherwise it is the error that stopped
  // the reading, and records holds what came before it.
  std::optional<ErrorKind> failure;
};

// Reads as Playback does: test for the end, then read.
ReadResult readAll(std::string_view text) {
  SongTextInput input = songTextFromMemory(text);
  ReadResult result;
  // The end test sees Ctrl-Z and the real end, but not blanks or an empty line. That is why
  // "55,8,9\r\n   " is expected to start one more record and fail with InputPastEnd.
  while (!atEndOfText(input)) {
    NoteRecord record;
    result.failure = readRecordText(input, record);
    // The record that failed is dropped, even if some of its fields were filled, so "4E38,8,9"
    // leaves an empty list.
    if (result.failure) break;
    result.records.push_back(record);
  }
  return result;
}

struct RecordCase {
  const char* name;
  std::string text;
  std::vector<NoteRecord> records;
  std::optional<ErrorKind> failure;
};

// 55 times the octave factor 8 is a tone of 440; kRest has frequency 0, which gives tone 0
// whatever the factor.
const NoteRecord kA{55, 8, 9};
const NoteRecord kRest{0, 8, 9};

// A line end closes a field just as a comma does. In "55,\r\n8,9\r\n" the comma closes 55, the
// line end closes an empty field that counts as 0, and 8 completes {55, 0, 8}; the 9 then starts a
// record that has no more fields. The literals with Ctrl-Z are split in two because a hex escape
// takes in all hex digits that follow it: "\x1a9" would be one character.
const std::vector<RecordCase> kRecordCases = {
    {"one record per line", "55,8,9\r\n0,8,9\r\n", {kA, kRest}, {}},
    {"blanks instead of commas", "55 8 9\r\n", {kA}, {}},
    {"blanks around the commas", "55 , 8 , 9 \r\n0 ,8, 9\r\n", {kA, kRest}, {}},
    {"one record over two lines", "55\r\n8,9\r\n", {kA}, {}},
    {"all records on one line", "55,8,9,0,8,9\r\n", {kA, kRest}, {}},
    {"empty field between commas", "5,,9\r\n", {{5, 0, 9}}, {}},
    {"empty line inside a record", "55,\r\n8,9\r\n", {{55, 0, 8}}, ErrorKind::InputPastEnd},
    {"LF line ends read like CR LF", "55,8,9\n56,8,9\n", {kA, {56, 8, 9}}, {}},
    {"LF CR line ends", "55,8,9\n\r0,8,9\n\r", {kA, kRest}, {}},
    {"CR line ends", "55,8,9\r0,8,9\r", {kA, kRest}, {}},
    {"no line end after the last record", "55,8,9\r\n0,8,9", {kA, kRest}, {}},
    {"empty file", "", {}, {}},
    {"Ctrl-Z after the last line", "55,8,9\r\n\x1a", {kA}, {}},
    {"nothing after Ctrl-Z is read",
     "55,8,9\r\n\x1a"
     "0,8,9\r\n",
     {kA},
     {}},
    {"Ctrl-Z cuts a field short",
     "55,8,9\x1a"
     "9",
     {kA},
     {}},
    {"extra empty line at the end", "55,8,9\r\n\r\n", {kA}, ErrorKind::InputPastEnd},
    {"extra LF line at the end", "55,8,9\n\n", {kA}, ErrorKind::InputPastEnd},
    {"last record cut short", "55,8,9\r\n55,8\r\n", {kA}, ErrorKind::InputPastEnd},
    {"blanks after the last record", "55,8,9\r\n   ", {kA}, ErrorKind::InputPastEnd},
    {"text reads as 0", "abc,8,9\r\n", {kRest}, {}},
    {"tab inside a field is ignored", "\t55,8\t,9\r\n", {kA}, {}},
    {"D exponent", "5.5D1,8E0,9\r\n", {kA}, {}},
    {"overflow", "4E38,8,9\r\n", {}, ErrorKind::Overflow},
};

class RecordReading : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordReading, GivesTheRecordsAndTheFailure) {
  const RecordCase& c = GetParam();
  const ReadResult result = readAll(c.text);
  EXPECT_EQ(result.records, c.records);
  EXPECT_EQ(result.failure, c.failure);
}

// Each row becomes a test of its own, named after the row. GoogleTest wants unique names of
// letters, digits and underscores, so two rows must not differ in blanks or punctuation alone.
INSTANTIATE_TEST_SUITE_P(Texts, RecordReading, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& test) {
                           std::string name = test.param.name;
                           for (char& c : name) {
                             // The cast matters because isalnum is undefined for a negative char.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(RecordReadingFailure, OverflowStillReadsTheRestOfTheRecord) {
  SongTextInput input = songTextFromMemory("4E38,8,9\r\n0,8,9\r\n");
  NoteRecord record;
  EXPECT_EQ(readRecordText(input, record), ErrorKind::Overflow);
  // Succeeds only if the first call also took the 8 and the 9; had it stopped at 4E38, this call
  // would start in the middle of the first line.
  EXPECT_EQ(readRecordText(input, record), std::nullopt);
  EXPECT_EQ(record, kRest);
}

TEST(RecordReadingFailure, CutShortRecordKeepsTheFieldsItHad) {
  SongTextInput input = songTextFromMemory("55,8");
  // Filled with ones so that the 0 expected in the third field must come from the reader and
  // cannot be a leftover.
  NoteRecord record{1, 1, 1};
  EXPECT_EQ(readRecordText(input, record), ErrorKind::InputPastEnd);
  EXPECT_EQ(record, (NoteRecord{55, 8, 0}));
  EXPECT_TRUE(atEndOfText(input));
}

// ---- Converting one field

struct FieldCase {
  const char* text;
  float value;
  // Rows that overflow also expect the value 0, so a caller that ignores the flag gets no
  // infinity.
  bool overflow = false;
};

// Hex floats make the expected single-precision values exact.
const std::vector<FieldCase> kFieldCases = {
    {".5625", 0.5625f},
    {"1E+07", 1e7f},
    {"abc", 0},
    {"", 0},
    {"55", 55},
    {"-.5", -0.5f},
    {"+7", 7},
    {"5.", 5},
    {".", 0},
    {"-", 0},
    {"--5", 0},
    {"12abc", 12},
    {"1 2", 12},
    {"1\t2\r\n3", 123},
    {"1d3", 1000},
    {"1D+3", 1000},
    {"25e-1", 2.5f},
    {"2.5E", 2.5f},
    {"2.5E+", 2.5f},
    {"1e5.5", 1e5f},
    {"5.E1", 50},
    {"E5", 0},
    {"32.7", 32.7f},
    {"51.925", 51.925f},
    {"33.1905", 33.1905f},
    {"3.4028235E38", FLT_MAX},
    {"3.5E38", 0, true},
    {"-3.5E38", 0, true},
    {"1E999999999999999999", 0, true},
    {"1E-50", 0},
    {"0E999999999", 0},
    {"1.4E-45", 0x1p-149f},
    // Correctly rounded from the text: through double this would round twice, to 1.
    {"1.00000005960464477539062500000001", 0x1.000002p+0f},
    // Exactly half-way between two floats: to even.
    {"1.000000059604644775390625", 1.0f},
    {"1.000000178813934326171875", 0x1.000004p+0f},
};

TEST(FieldConversion, TextGivesItsSinglePrecisionValue) {
  for (const FieldCase& c : kFieldCases) {
    const SongNumber number = convertSongField(c.text);
    EXPECT_EQ(number.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(number.overflow, c.overflow) << '"' << c.text << '"';
  }
}

TEST(FieldConversion, VeryLongDigitStringsStayCorrect) {
  // Leading zeros, many digits and digits past the kept ones.
  EXPECT_EQ(convertSongField(std::string(5000, '0') + "1").value, 1.0f);
  // The 1 stands in decimal place 5001, so the exponent 5001 brings it back to exactly 1. Digit
  // count and exponent have to be combined before the range is judged, since either alone is far
  // outside a float; the next line does the same from the large side.
  EXPECT_EQ(convertSongField("." + std::string(5000, '0') + "1E5001").value, 1.0f);
  EXPECT_EQ(convertSongField("1" + std::string(300, '0') + "E-300").value, 1.0f);
  EXPECT_TRUE(convertSongField("1" + std::string(300, '0')).overflow);
  // Half-way to the next float, decided only by a digit far beyond the kept ones.
  const std::string halfway = "1.000000059604644775390625";
  EXPECT_EQ(convertSongField(halfway + std::string(400, '0')).value, 1.0f);
  // The text without the last 1 is a tie and goes to the even neighbour, 1.0. The digit after 400
  // zeros puts it just above the tie, so it must still count although it is too far out to be
  // kept.
  EXPECT_EQ(convertSongField(halfway + std::string(400, '0') + "1").value, 0x1.000002p+0f);
}

// ---- Writing numbers

struct WrittenCase {
  float value;
  const char* text;
};

// The rows pin where the exponent form begins. 9999999 is plain but 1e7 needs an eighth digit and
// becomes "1E+07"; .0000001 fits in seven decimals, while 0.00000015 would need eight and becomes
// "1.5E-07". 9999.9995f is stored as 9999.9990234375, which is why its text ends in .999 and does
// not round up to 10000.
const std::vector<WrittenCase> kWrittenCases = {
    {440, "440"},
    {4.5f, "4.5"},
    {0.5625f, ".5625"},
    {0.0000001f, ".0000001"},
    {-0.5f, "-.5"},
    {1e7f, "1E+07"},
    {12345678, "1.234568E+07"},
    {0.00000015f, "1.5E-07"},
    {0.01234568f, "1.234568E-02"},
    {32.7f * 1.015f, "33.1905"},
    {0, "0"},
    {-0.0f, "0"},
    {9999999, "9999999"},
    {-1e7f, "-1E+07"},
    {1e-20f, "1E-20"},
    {1e20f, "1E+20"},
    {FLT_MAX, "3.402823E+38"},
    {0x1p-149f, "1.401298E-45"},
    // Halves go up on the exact value: 1234566|5 would go to even with another rule.
    {12345665, "1.234567E+07"},
    // 1.29999995...: rounding carries through the nines.
    {1.3f, "1.3"},
    {9999.9995f, "9999.999"},
    {0.1f, ".1"},
    {0.05f, ".05"},
};

TEST(NumberWriting, ValueGivesTheWritersText) {
  for (const WrittenCase& c : kWrittenCases) EXPECT_EQ(formatSongNumber(c.value), c.text) << c.value;
}

// clang-format off
constexpr float kNoteTable[] = {32.7f, 35, 36.7f, 38.9f, 41.2f, 43.65f, 46.25f, 49, 51.925f, 55, 58.275f, 62};
const char* const kNoteTexts[] = {"32.7", "35", "36.7", "38.9", "41.2", "43.65", "46.25", "49", "51.925", "55", "58.275", "62"};
// Texts of the notes times 1.015. In decimal 51.925 gives 52.703875, a half in the seventh digit,
// but the single-precision product lies slightly below it, so the text ends in 7 and not 8;
// 59.14912 comes about the same way.
const char* const kVibratoTexts[] = {"33.1905", "35.525", "37.2505", "39.4835", "41.818", "44.30475",
                                     "46.94375", "49.735", "52.70387", "55.825", "59.14912", "62.93"};
constexpr float kLengths[] = {36, 18, 9, 4.5f, 2.25f, 1.125f, 0.5625f, 27, 13.5f, 6.75f, 12, 6, 1, 0};
const char* const kLengthTexts[] = {"36", "18", "9", "4.5", "2.25", "1.125", ".5625", "27", "13.5", "6.75", "12", "6", "1", "0"};
constexpr float kOctaveFactors[] = {0, 2, 4, 8, 16, 32, 64, 128};
// clang-format on

TEST(NumberWriting, TheValuesTheSystemWrites) {
  // The text tables are read with the index of the value tables, so an entry added to one must be
  // added to its partners at the same place.
  for (std::size_t i = 0; i < std::size(kNoteTable); ++i) {
    EXPECT_EQ(formatSongNumber(kNoteTable[i]), kNoteTexts[i]);
    const float vibrato = kNoteTable[i] * 1.015f;
    EXPECT_EQ(formatSongNumber(vibrato), kVibratoTexts[i]);
  }
  for (std::size_t i = 0; i < std::size(kLengths); ++i) EXPECT_EQ(formatSongNumber(kLengths[i]), kLengthTexts[i]);
}

// Exact equality can be asked here because these values are floats nearest to decimals of at most
// five digits, which seven digits hold in full. The vibrato products lack that property and have
// their own test below.
TEST(NumberWriting, TableValuesReadBackExactly) {
  std::vector<float> values(std::begin(kLengths), std::end(kLengths));
  values.insert(values.end(), std::begin(kOctaveFactors), std::end(kOctaveFactors));
  values.insert(values.end(), std::begin(kNoteTable), std::end(kNoteTable));
  for (const float value : values) {
    const SongNumber back = convertSongField(formatSongNumber(value));
    EXPECT_EQ(back.value, value) << formatSongNumber(value);
    EXPECT_FALSE(back.overflow);
  }
}

// Seven digits cannot hold every single-precision value: a vibrato pitch read
// back may differ in its last bit, but it is written as the same text again
// and sounds the same tone in every octave.
TEST(NumberWriting, VibratoPitchesSurviveLoadAndSave) {
  for (const float note : kNoteTable) {
    const float vibrato = note * 1.015f;
    const std::string text = formatSongNumber(vibrato);
    const float back = convertSongField(text).value;
    EXPECT_EQ(formatSongNumber(back), text);
    for (const float factor : kOctaveFactors) {
      // Compares rounded tones, not the floats: a last-bit difference near 60 is about 0.000004,
      // or 0.0005 at factor 128, and shows only if the product lies that close to a half.
      EXPECT_EQ(noteTone({back, factor, 1}), noteTone({vibrato, factor, 1})) << text << " x " << factor;
    }
  }
}

// Any value: the text holds at most 7 significant digits and is the nearest
// such number to the exact value (within half a unit of the 7th digit).
TEST(NumberWriting, AnyValueIsRoundedToSevenDigits) {
  // The fixed seed repeats the same patterns on each run, so a failure can be reproduced.
  std::mt19937 random(437);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t pattern = bits(random);
    float value = 0;
    std::memcpy(&value, &pattern, sizeof value);
    // Infinities and NaN have no digits to check, and 0 has no logarithm for the unit below.
    if (!std::isfinite(value) || value == 0) continue;
    const std::string text = formatSongNumber(value);
    int digits = 0;
    bool leading = true;
    for (const char c : text) {
      if (c == 'E') break;
      // Zeros before the first other digit are not significant: ".05" counts one digit. Stopping
      // at E keeps the exponent out, so "1.234568E+07" counts seven.
      if (c >= '1' && c <= '9') leading = false;
      if (c >= '0' && c <= '9' && !leading) ++digits;
    }
    ASSERT_LE(digits, 7) << text;
    // Read with strtod and not with convertSongField, so that an error in the reader cannot hide
    // one in the writer.
    const double written = std::strtod(text.c_str(), nullptr);
    const double exact = value;
    // The value of one step in the seventh digit. For 12345678 the logarithm's floor is 7, so the
    // unit is 10; the text 1.234568E+07 is off by 2, within the 5 allowed. The tiny factor in the
    // check makes room for rounding in the double arithmetic itself.
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(exact))) - 6);
    ASSERT_LE(std::fabs(written - exact), unit / 2 * (1 + 1e-9)) << text << " for " << exact;
  }
}

TEST(RecordWriting, LineOfThreeNumbersWithCrLf) {
  std::string text;
  appendRecordText(text, NoteRecord{32.7f * 1.015f, 8, 1});
  // Appended to the same string, which shows that the earlier line is kept.
  appendRecordText(text, NoteRecord{0, 8, 9});
  EXPECT_EQ(text, "33.1905,8,1\r\n0,8,9\r\n");
}

// ---- Tones

struct ToneCase {
  NoteRecord record;
  int tone;
};

// 51.925 times 16 is 830.8 and gives 831, while 32.7 times 32 is 1046.4 and gives 1046. The last
// row's product, about 1e38, is far beyond int and is expected to stop at INT_MAX.
TEST(NoteTone, ProductRoundedHalfToEven) {
  const std::vector<ToneCase> cases = {
      {{46.25f, 2, 9}, 92},  // 92.5: the half goes to the even number
      {{51.925f, 16, 9}, 831},     {{32.7f, 2, 9}, 65},    {{32.7f, 4, 9}, 131},   {{32.7f, 8, 9}, 262},
      {{32.7f, 16, 9}, 523},       {{32.7f, 32, 9}, 1046}, {{32.7f, 64, 9}, 2093}, {{55, 2, 9}, 110},
      {{55, 64, 9}, 3520},         {{62, 64, 9}, 3968},    {{0, 8, 9}, 0},         {{55, 0, 9}, 0},
      {{43.65f, 2, 9}, 87},  // 87.3
      {{1e30f, 1e8f, 9}, INT_MAX},
  };
  for (const ToneCase& c : cases)
    EXPECT_EQ(noteTone(c.record), c.tone) << c.record.baseFrequency << " x " << c.record.octaveFactor;
}

}  // namespace
}  // namespace tunedeck
