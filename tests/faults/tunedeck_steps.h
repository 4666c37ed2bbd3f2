#pragma once
// The steps of the fault tests through the built tunedeck in a pseudo-terminal:
// start it in a folder, wait for the Main menu, open a song in the editor.
// Every wait is for a screen condition, bounded by a timeout.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tests/e2e/e2e_support.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::faults {

using e2e::kPatience;
using e2e::kStartupPatience;
using e2e::waitForMenu;
using e2e::wholeSongLines;
using pty::milliseconds;
using pty::PtySession;

// The missing-file recovery's message on row 19 (it blinks; a wait catches its shown phase).
inline constexpr std::string_view kRecoveryMessage = "  BAD FILE MODE OR FILE NOT FOUND!  ";

// tunedeck started in the folder; with a shell command prefix such as
// "ulimit -f 1" it runs under what that command set.
pty::LaunchOptions tunedeckIn(const std::filesystem::path& folder, std::string_view shellPrefix = {});

// Starts the program and waits for the Main menu; nullptr after a failure was recorded.
std::unique_ptr<PtySession> startAtMenu(const pty::LaunchOptions& options);

// From the Main menu: [E], the song's name typed in the File-name prompt,
// and the editor showing it. False after a failure was recorded.
bool openInEditor(PtySession& session, std::string_view songName);

// From the Main menu: [R], and the recording screen showing.
bool startRecording(PtySession& session);

// The program ended with status 1 and the error's message after it gave the terminal back.
void expectEndedWithMessage(PtySession& session, std::string_view message);

// n records of a song, as the writers write them.
std::string songOfRecords(int count);

}  // namespace tunedeck::faults
