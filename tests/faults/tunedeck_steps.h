#pragma once
// The steps of the fault tests through the built tunedeck in a pseudo-terminal:
// start it in a folder, wait for the Main menu, open a song in the editor.
// Every wait is for a screen condition, bounded by a timeout.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tests/pty/pty_harness.h"

namespace tunedeck::faults {

using pty::milliseconds;
using pty::PtySession;

// The start-up tune alone lasts about six seconds; sanitizers slow the rest.
constexpr milliseconds kStartupPatience{30'000};
constexpr milliseconds kPatience{15'000};

// The missing-file recovery's message on row 19 (it blinks; a wait catches its shown phase).
inline constexpr std::string_view kRecoveryMessage = "  BAD FILE MODE OR FILE NOT FOUND!  ";

// tunedeck started in the folder; with a shell command prefix such as
// "ulimit -f 1" it runs under what that command set.
pty::LaunchOptions tunedeckIn(const std::filesystem::path& folder, std::string_view shellPrefix = {});

// Starts the program and waits for the Main menu; nullptr after a failure was recorded.
std::unique_ptr<PtySession> startAtMenu(const pty::LaunchOptions& options);

bool waitForMenu(PtySession& session, milliseconds timeout = kPatience);

// From the Main menu: [E], the song's name typed in the File-name prompt,
// and the editor showing it. False after a failure was recorded.
bool openInEditor(PtySession& session, std::string_view songName);

// From the Main menu: [R], and the recording screen showing.
bool startRecording(PtySession& session);

// The program ended with status 1 and the error's message after it gave the terminal back.
void expectEndedWithMessage(PtySession& session, std::string_view message);

// Whether the text holds only whole song lines: each ends with CR LF and has three comma-separated numbers.
bool wholeSongLines(std::string_view text);

// n records of a song, as the writers write them.
std::string songOfRecords(int count);

}  // namespace tunedeck::faults
