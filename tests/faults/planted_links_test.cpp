// The built tunedeck, run by root in a folder everyone can write, where
// another user has put symbolic links under the names the program writes:
// each writer (recording, the editor's new song, the template and missing-file
// recoveries, a save) replaces the link with the song, and the root-only file
// the link pointed at keeps its bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/faults/fault_folder.h"
#include "tests/faults/tunedeck_steps.h"

namespace tunedeck::faults {
namespace {

namespace fs = std::filesystem;
namespace keys = pty::keys;
using e2e::repeated;

constexpr uid_t kNobody = 65534;
constexpr std::string_view kRootOnly = "root only\r\n";

// From the Main menu through one writer and back to the menu; false after a failure was recorded.
using Steps = std::function<bool(PtySession&)>;

bool sendAndWait(PtySession& session, std::string_view keysSent, std::string_view shown) {
  session.send(keysSent);
  if (session.waitForTextAnywhere(shown, kPatience)) return true;
  ADD_FAILURE() << "no \"" << shown << "\" after \"" << keysSent << "\"\n" << session.screenText();
  return false;
}

bool backAtMenu(PtySession& session) {
  if (waitForMenu(session)) return true;
  ADD_FAILURE() << "no Main menu\n" << session.screenText();
  return false;
}

struct Writer {
  const char* what;
  const char* entry;       // the name the link is planted under
  std::string linkedSong;  // the bytes of the root-only file it points at
  Steps steps;
  std::string written;  // what the entry holds afterwards
};

TEST(PlantedLinks, EveryWriterReplacesTheLinkAndLeavesWhatItPointsAt) {
  FaultFolder folder;
  FaultFolder elsewhere;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  const std::string songInPlace = "55,8,9\r\n";
  const std::vector<Writer> writers{
      {"recording: R, a note, Q", "current.sng", std::string(kRootOnly),
       [](PtySession& s) { return startRecording(s) && (s.send("fq"), backAtMenu(s)); }, "32.7,8,9\r\n"},
      {"the editor's new song: E, Enter, Esc", "default.sng", std::string(kRootOnly),
       [](PtySession& s) {
         return sendAndWait(s, "e", " Enter file name to ") && sendAndWait(s, "\r", "Editing: default.sng") &&
                (s.send(keys::kEscape), backAtMenu(s));
       },
       repeated("0,8,9\r\n", 100)},
      {"the template recovery: E, a missing song, Esc", "default.sng", std::string(kRootOnly),
       [](PtySession& s) {
         return sendAndWait(s, "e", " Enter file name to ") && sendAndWait(s, "nosuch\r", "Editing: default.sng") &&
                (s.send(keys::kEscape), backAtMenu(s));
       },
       repeated("0,8,9\r\n", 100)},
      {"the missing-file recovery: P, a missing song", "DEFAULT.sng", std::string(kRootOnly),
       [](PtySession& s) {
         return sendAndWait(s, "p", " Enter file name to ") && sendAndWait(s, "nosuch\r", kRecoveryMessage) &&
                sendAndWait(s, " ", " Enter file name to Play:") && (s.send(keys::kEscape), backAtMenu(s));
       },
       "0,0,0\r\n"},
      {"a save: E, the song, C, S, Esc", "mysong.sng", songInPlace,
       [&folder](PtySession& s) {
         if (!openInEditor(s, "mysong")) return false;
         s.send("cs");
         const fs::path saved = folder.path() / "mysong.sng";
         if (!s.waitUntil([&] { return fs::is_regular_file(fs::symlink_status(saved)); }, kPatience)) {
           ADD_FAILURE() << "the save did not replace the link\n" << s.screenText();
           return false;
         }
         s.send(keys::kEscape);
         return backAtMenu(s);
       },
       "32.7,8,9\r\n"},
  };

  const auto session = startAtMenu(tunedeckIn(folder.path()));
  ASSERT_TRUE(session);
  for (std::size_t i = 0; i < writers.size(); ++i) {
    const Writer& writer = writers[i];
    SCOPED_TRACE(writer.what);
    const fs::path target = elsewhere.path() / ("secret" + std::to_string(i));
    elsewhere.writeFile(target.filename().string(), writer.linkedSong);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const fs::path entry = folder.path() / writer.entry;
    fs::remove(entry);
    fs::create_symlink(target, entry);
    // Planted by another user; only root can give the link away.
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(entry.c_str(), kNobody, kNobody), 0);
    }

    ASSERT_TRUE(writer.steps(*session));
    EXPECT_EQ(fs::symlink_status(entry).type(), fs::file_type::regular);
    EXPECT_EQ(fileBytes(entry), writer.written);
    EXPECT_EQ(fileBytes(target), writer.linkedSong);
  }
  session->send(keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << session->screenText();
}

}  // namespace
}  // namespace tunedeck::faults
