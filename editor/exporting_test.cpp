// W and M write the song as it stands in the editor, named after its file,
// through the exporter the program hands the editor, and say so on row 21.
#include "editor/exporting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/testing/editor_test_support.h"

namespace tunedeck::testing {
namespace {

// Holds copies of what the exporter was handed: the span and the name view point into the caller's
// data, which is gone by the time a test looks.
struct ExportCall {
  std::vector<NoteRecord> notes;
  std::string songName;
  SoundFileKind kind;
  std::string path;
};

class ExportKeysTest : public EditorTest {
 protected:
  // The exporter outlives the test and its lambda holds this fixture's address, so it is taken out
  // before the fixture goes.
  ~ExportKeysTest() override { setSongFileExporter({}); }

  // An exporter that keeps its calls and answers with `failure`.
  void useExporter(const std::optional<std::string>& failure) {
    setSongFileExporter([this, failure](std::span<const NoteRecord> notes, std::string_view songName,
                                        SoundFileKind kind, const std::string& path) {
      calls.push_back({{notes.begin(), notes.end()}, std::string(songName), kind, path});
      return failure;
    });
  }

  std::string row21() const { return rowText(21, 5, 64); }

  std::vector<ExportCall> calls;
};

// Fills up to the 60 columns that row21() reads, so leftovers of an earlier message fail the
// comparison. The text may have at most 60 characters, or the subtraction wraps around.
std::string padded(const std::string& text) { return text + std::string(60 - text.size(), ' '); }

TEST_F(ExportKeysTest, WAndMWriteTheSongBesideItAndSaySo) {
  struct Case {
    const char* keys;  // after the song's name
    std::optional<std::string> failure;
    SoundFileKind kind;
    const char* path;
    std::string row21;
  };
  const Case cases[] = {
      {"w", std::nullopt, SoundFileKind::Wav, "Tune.wav", padded(" Tune.wav written.")},
      {"M", std::nullopt, SoundFileKind::Midi, "Tune.mid", padded(" Tune.mid written.")},
      {"m", "No space left on device", SoundFileKind::Midi, "Tune.mid",
       padded(" Tune.mid not written: No space left on device")},
      // The song as edited, unsaved: A typed over the first note.
      {"aW", std::nullopt, SoundFileKind::Wav, "Tune.wav", padded(" Tune.wav written.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    calls.clear();
    writeFile("Tune.sng", songText({"49,8,9", "0,0,4.5", "62,16,18"}));
    useExporter(c.failure);
    backend.typeText(std::string("Tune\r") + c.keys);
    EXPECT_FALSE(runEditor());
    ASSERT_EQ(calls.size(), 1u);
    // Typing A changes only the base frequency, from 49 to 55; octave factor 8 and length 9 stay.
    // The exporter must see 55 while the file still holds 49, which shows that the notes come from
    // the session.
    const float first = std::string(c.keys).starts_with("a") ? 55.0f : 49.0f;
    EXPECT_EQ(calls[0].notes, (std::vector<NoteRecord>{{first, 8, 9}, {0, 0, 4.5f}, {62, 16, 18}}));
    EXPECT_EQ(calls[0].songName, "Tune");
    EXPECT_EQ(calls[0].kind, c.kind);
    EXPECT_EQ(calls[0].path, c.path);
    EXPECT_EQ(row21(), c.row21);
    EXPECT_EQ(readFile("Tune.sng"), songText({"49,8,9", "0,0,4.5", "62,16,18"})) << "the song itself is not saved";
  }
}

TEST_F(ExportKeysTest, TheMessageGoesWithTheNextKey) {
  writeFile("tune.sng", songText({"49,8,9"}));
  useExporter(std::nullopt);
  backend.typeText("tune\rw");
  // The length is given because the key starts with a zero character, at which a plain literal
  // would end.
  backend.typeKeys({std::string("\0M", 2)});  // Right
  EXPECT_FALSE(runEditor());
  // The second key neither exports again nor leaves the message standing.
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(row21(), padded(""));
}

// The case without an exporter has to come first: once useExporter has run, its exporter stays in
// force until the fixture is destroyed. An empty song file gives a session with no notes, which is
// refused before the exporter is called.
TEST_F(ExportKeysTest, WithoutAnExporterOrNotesNothingIsWritten) {
  struct Case {
    bool exporter;
    std::string song;
    std::string row21;
  };
  const Case cases[] = {
      {false, songText({"49,8,9"}), padded(" No sound files are written here.")},
      {true, "", padded(" The song has no notes: no tune.wav written.")},
  };
  for (const Case& c : cases) {
    calls.clear();
    writeFile("tune.sng", c.song);
    if (c.exporter) useExporter(std::nullopt);
    backend.typeText("tune\rW");
    EXPECT_FALSE(runEditor());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(row21(), c.row21);
  }
}

}  // namespace
}  // namespace tunedeck::testing
