#include "tests/audio/sound_sessions.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/e2e/e2e_support.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::audio_testing {
namespace {

using std::chrono::milliseconds;
using pty::LaunchOptions;
using pty::PtySession;
using e2e::processorSeconds;

constexpr milliseconds kStartupPatience{30'000};
constexpr milliseconds kPatience{10'000};
// The tune's shortest silence between notes is 22 ms.
constexpr std::size_t kNoteSilenceSamples = kCaptureRate / 100;
constexpr double kTrainPeriodSamples = kCaptureRate / 440.0;

LaunchOptions programOptions(const std::filesystem::path& program, const PulseServer& server,
                             const std::filesystem::path& folder, ServerQueue queue = ServerQueue::OneBuffer) {
  LaunchOptions options;
  options.program = program;
  options.workingFolder = folder;
  options.environment = server.clientEnvironment(queue == ServerQueue::TwentyMs ? 20 : 0);
  return options;
}

std::filesystem::path floorPlayer() {
  return pty::builtProgram("tunedeck").parent_path().parent_path() / "tests" / "floor_player";
}

}  // namespace

void keepReading(PtySession& session, milliseconds time) {
  session.waitUntil([] { return false; }, time);
}

std::unique_ptr<PtySession> tunedeckInAudition(const PulseServer& server, const std::filesystem::path& folder,
                                               const Environment& added, std::string& why) {
  LaunchOptions options = programOptions(pty::builtProgram("tunedeck"), server, folder);
  options.environment.insert(options.environment.end(), added.begin(), added.end());
  auto session = e2e::startAtMenu(options);
  if (!session) {
    why = "tunedeck did not reach its Main menu";
    return nullptr;
  }
  session->send("a");
  if (!session->waitForText(14, 35, "Sustain OFF", kPatience)) {
    why = "no audition:\n" + session->screenText();
    return nullptr;
  }
  return session;
}

std::vector<double> delaysToSoundMs(const CapturedSound& sound, const std::vector<Nanos>& moments) {
  std::vector<double> delays;
  for (const Nanos at : moments) {
    const double from = sound.sampleAt(at - milliseconds(5));
    if (from < 0) continue;
    const std::size_t first = firstLoudFrom(sound.samples, static_cast<std::size_t>(from));
    if (first >= sound.samples.size()) continue;
    delays.push_back(static_cast<double>((sound.timeOf(static_cast<double>(first)) - at).count()) / 1e6);
  }
  return delays;
}

SessionFolder::SessionFolder(const std::string& label) {
  path_ = std::filesystem::temp_directory_path() / ("tunedeck_sound_" + label + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

SessionFolder::~SessionFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::optional<TrainHeard> playTrain(const PulseServer& server, ServerQueue queue, std::string& why) {
  const SessionFolder folder("train");
  {
    std::ofstream song(folder.path() / "train.sng", std::ios::binary);
    for (int i = 0; i < kTrainTicks; ++i) song << "55,8,1\r\n";
  }
  auto session = e2e::startAtMenu(programOptions(pty::builtProgram("tunedeck"), server, folder.path(), queue));
  if (!session) {
    why = "tunedeck did not reach its Main menu";
    return std::nullopt;
  }
  MonitorCapture capture(server);
  if (!capture.waitUntilStreaming(milliseconds(5000))) {
    why = "the sink's monitor does not stream";
    return std::nullopt;
  }
  keepReading(*session, milliseconds(300));
  if (!e2e::openFileNamePrompt(*session, "p")) {
    why = "no File-name prompt";
    return std::nullopt;
  }
  session->send("train");
  session->send(pty::keys::kEnter);
  // At the song's end playback asks for the next name.
  if (!session->waitForTextAnywhere("Now Playing File", kPatience) ||
      !session->waitForText(19, 22, " Enter file name to Play:", kStartupPatience)) {
    why = "the song did not play to its end:\n" + session->screenText();
    return std::nullopt;
  }
  keepReading(*session, milliseconds(300));
  const CapturedSound sound = capture.stop();

  const std::vector<SampleRange> parts = soundingParts(sound.samples, kNoteSilenceSamples);
  if (parts.empty()) {
    why = "nothing was heard";
    return std::nullopt;
  }
  TrainHeard heard;
  heard.parts = parts.size();
  const SampleRange whole{parts.front().first, parts.back().end};
  heard.gaps = silentGaps(sound.samples, whole, static_cast<std::size_t>(1.5 * kTrainPeriodSamples));
  heard.spanSeconds = whole.seconds();
  heard.first = whole.first;
  return heard;
}

std::optional<std::vector<NoteHeard>> hearStartupTune(const PulseServer& server, ServerQueue queue,
                                                      std::string& why) {
  const SessionFolder folder("tune");
  MonitorCapture capture(server);
  if (!capture.waitUntilStreaming(milliseconds(5000))) {
    why = "the sink's monitor does not stream";
    return std::nullopt;
  }
  auto session = e2e::startAtMenu(programOptions(pty::builtProgram("tunedeck"), server, folder.path(), queue));
  if (!session) {
    why = "tunedeck did not reach its Main menu";
    return std::nullopt;
  }
  keepReading(*session, milliseconds(300));
  const CapturedSound sound = capture.stop();
  std::vector<NoteHeard> notes;
  for (const SampleRange& part : soundingParts(sound.samples, kNoteSilenceSamples)) {
    notes.push_back({pitchOf(sound.samples, part), part.seconds()});
  }
  return notes;
}

std::vector<double> keyToSoundMs(const PulseServer& server, KeyPlayer player, int keys, std::string& why) {
  const SessionFolder folder("keys");
  MonitorCapture capture(server);
  if (!capture.waitUntilStreaming(milliseconds(5000))) {
    why = "the sink's monitor does not stream";
    return {};
  }
  std::unique_ptr<PtySession> session;
  std::string key;
  milliseconds apart{0};
  if (player != KeyPlayer::Floor) {
    session = tunedeckInAudition(server, folder.path(), {}, why);
    if (!session) return {};
    key = "l";  // A, a quarter note: 9 ticks and a quarter of that silent
    apart = milliseconds(player == KeyPlayer::Tunedeck ? 800 : 1600);
  } else {
    session = std::make_unique<PtySession>(programOptions(floorPlayer(), server, folder.path()));
    if (!session->waitForOutput("ready", 0, kPatience)) {
      why = "the floor program did not start: " + session->output();
      return {};
    }
    key = "k";
    apart = milliseconds(300);
  }
  keepReading(*session, milliseconds(500));
  std::vector<Nanos> sent;
  for (int i = 0; i < keys; ++i) {
    session->send(key);
    sent.push_back(steadyNow());
    keepReading(*session, apart);
  }
  const std::vector<double> latencies = delaysToSoundMs(capture.stop(), sent);
  if (latencies.size() != sent.size()) why = "some keys were not heard";
  return latencies;
}

std::optional<double> menuProcessorShare(const PulseServer& server, milliseconds idling, std::string& why) {
  const SessionFolder folder("menu");
  auto session = e2e::startAtMenu(programOptions(pty::builtProgram("tunedeck"), server, folder.path()));
  if (!session) {
    why = "tunedeck did not reach its Main menu";
    return std::nullopt;
  }
  // Past the tune's last sounds, as a user who sits at the menu.
  keepReading(*session, milliseconds(2000));
  const double before = processorSeconds(session->pid());
  const Nanos start = steadyNow();
  keepReading(*session, idling);
  const double used = processorSeconds(session->pid()) - before;
  const double elapsed = static_cast<double>((steadyNow() - start).count()) / 1e9;
  return used / elapsed;
}

}  // namespace tunedeck::audio_testing
