/*
 * Plays songs and keys through tunedeck, tunerun or a bare floor program on a private sound
 * server, and measures what the sink's monitor heard. A capture is streaming before the program
 * starts; keys go in through a pseudo-terminal, and the steady-clock time of each is noted just
 * after it is sent. Once the capture is stopped, those times are mapped onto sample positions, and
 * the sounding parts around them become counts, gaps, pitches and delays. Two scenarios also read
 * snapshots of the running capture, to aim a key at a chosen point of a tone. Failures come back
 * as an empty result with the reason in `why`.
 */
#include "tests/audio/sound_sessions.h"

#include <algorithm>
#include <fstream>
#include <thread>
#include <iterator>
#include <sstream>

#include "songfile/notes.h"
#include "tests/e2e/e2e_support.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::audio_testing {
namespace {

using e2e::processorSeconds;
using pty::LaunchOptions;
using pty::PtySession;
using std::chrono::milliseconds;

// Bounds whole playbacks here: the wait for the next File-name prompt in playTrains and the
// complete run of tunerun, so it must stay longer than a train lasts.
constexpr milliseconds kStartupPatience{30'000};
constexpr milliseconds kPatience{10'000};
// How long the programs wait after a lone Esc byte before they take it as the key.
constexpr milliseconds kEscapeWait{50};
// How far ahead of what is heard a null sink's monitor may deliver it.
constexpr milliseconds kMonitorAhead{20};
// The tune's shortest silence between notes is 22 ms.
constexpr std::size_t kNoteSilenceSamples = kCaptureRate / 100;
// At 48000 samples a second one period of the 440 Hz train is 109.09 samples. Gap limits are given
// in periods, so that the wave's own shape is not taken for silence.
constexpr double kTrainPeriodSamples = kCaptureRate / 440.0;
// tunerun's quarter gaps after one-tick tones are 15 ms: a silence of 5 ms splits them.
constexpr std::size_t kTunerunSilenceSamples = kCaptureRate / 200;
// Length of each held tone; a hold that goes on to a second key lasts twice this, 3.6 s.
constexpr milliseconds kHoldMs{1800};
// A 1/32 note of the editor: 36/32 tick, then its quarter-length silence
// (rounded to whole 1/22 ticks) and the pause of 5 ms per tick within it.
constexpr double kUnitNanos = 1e9 / (18.2 * 22);
// 36/32 tick is 1.125 * 22 = 24.75 units, rounded to 25. A unit is about 2.4975 ms, so a note
// sounds for 62.4 ms.
constexpr Nanos kNoteTime{static_cast<std::int64_t>(25 * kUnitNanos)};
// The 6 units are the silence, 25 / 4 cut to a whole number: notes start 31 units, 77.4 ms, apart.
// stopEditorPlay aims its key with this, so it must agree with the lengths in the song it writes.
constexpr Nanos kStepTime{static_cast<std::int64_t>((25 + 6) * kUnitNanos)};

// For use when no terminal is attached: it only lets time pass, so that the capture still receives
// the last sounds.
void keepReadingNothing(milliseconds time) { std::this_thread::sleep_for(time); }

// The working folder is the scenario's own, so songs can be opened by their bare names. The queue
// becomes the milliseconds asked of the server: 20 for TwentyMs, 0 for OneBuffer.
LaunchOptions programOptions(const std::filesystem::path& program, const PulseServer& server,
                             const std::filesystem::path& folder, ServerQueue queue = ServerQueue::OneBuffer,
                             ClientPath path = ClientPath::PulseStream) {
  LaunchOptions options;
  options.program = program;
  options.workingFolder = folder;
  options.environment = server.clientEnvironment(queue == ServerQueue::TwentyMs ? 20 : 0, path);
  return options;
}

// A capture that runs from before the program starts until the end of the
// scenario, so wall time maps onto its samples well.
std::unique_ptr<MonitorCapture> startCapture(const PulseServer& server, std::string& why) {
  // Waiting for the stream before any program is started keeps its first sounds from being lost.
  // Null means failure, with `why` set.
  auto capture = std::make_unique<MonitorCapture>(server);
  if (capture->waitUntilStreaming(milliseconds(5000))) return capture;
  why = "the sink's monitor does not stream";
  return nullptr;
}

// The samples from the time on (empty when the capture ends before it).
HeardFromKey heardFrom(const CapturedSound& sound, Nanos time) {
  // A time before the capture began maps to a negative position; it is raised to 0, as a negative
  // value must not become an index.
  const double from = std::max(0.0, sound.sampleAt(time));
  HeardFromKey heard;
  if (from < static_cast<double>(sound.samples.size())) {
    heard.samples.assign(sound.samples.begin() + static_cast<std::ptrdiff_t>(from), sound.samples.end());
  }
  return heard;
}

// tunedeck started at its Main menu, with the environment added to the server's.
std::unique_ptr<PtySession> startTunedeck(const PulseServer& server, const std::filesystem::path& folder,
                                          const Environment& added, ClientPath path, std::string& why) {
  // Always the small single buffer: these scenarios measure how soon a key is heard, and a server
  // queue would add its own delay.
  LaunchOptions options = programOptions(pty::builtProgram("tunedeck"), server, folder, ServerQueue::OneBuffer, path);
  options.environment.insert(options.environment.end(), added.begin(), added.end());
  auto session = e2e::startAtMenu(options);
  if (!session) why = "tunedeck did not reach its Main menu";
  return session;
}

// Found from tunedeck's place in the build tree: for build/app/tunedeck it is
// build/tests/floor_player.
std::filesystem::path floorPlayer() {
  return pty::builtProgram("tunedeck").parent_path().parent_path() / "tests" / "floor_player";
}

}  // namespace

// The condition is never met, so the wait runs to its time limit while the program's output is
// taken in. A plain sleep would leave the terminal unread, and a program that fills its buffer
// blocks on the next write.
void keepReading(PtySession& session, milliseconds time) {
  session.waitUntil([] { return false; }, time);
}

// Returns only once "Sustain OFF" is on the screen, so that the caller's next key reaches the
// audition and not the Main menu. Null leaves the screen's text in `why`.
std::unique_ptr<PtySession> tunedeckInAudition(const PulseServer& server, const std::filesystem::path& folder,
                                               const Environment& added, std::string& why, ClientPath path) {
  auto session = startTunedeck(server, folder, added, path, why);
  if (!session) return nullptr;
  session->send("a");
  if (!session->waitForText(14, 35, "Sustain OFF", kPatience)) {
    why = "no audition:\n" + session->screenText();
    return nullptr;
  }
  return session;
}

// Delays in milliseconds from each moment to the first loud sample after it. Moments before the
// capture, or with no sound after them, are left out, so the result can be shorter than the input
// and its entries then no longer match by index.
std::vector<double> delaysToSoundMs(const CapturedSound& sound, const std::vector<Nanos>& moments) {
  std::vector<double> delays;
  for (const Nanos at : moments) {
    // The search starts 5 ms early because a monitor may deliver sound ahead of its time, so a
    // delay can be as low as -5 ms. It must be quiet there: a tone still sounding would be taken
    // for the answer.
    const double from = sound.sampleAt(at - milliseconds(5));
    if (from < 0) continue;
    const std::size_t first = firstLoudFrom(sound.samples, static_cast<std::size_t>(from));
    if (first >= sound.samples.size()) continue;
    delays.push_back(static_cast<double>((sound.timeOf(static_cast<double>(first)) - at).count()) / 1e6);
  }
  return delays;
}

// One run of playTrains; an empty list becomes nullopt, and `why` already holds the reason.
std::optional<TrainHeard> playTrain(const PulseServer& server, ServerQueue queue, std::string& why, ClientPath path) {
  std::vector<TrainHeard> heard = playTrains(server, queue, 1, why, path);
  if (heard.empty()) return std::nullopt;
  return heard.front();
}

// All runs share one program and one capture. The prompt is opened once, since playback asks for
// the next name by itself, and the runs are told apart afterwards by the times at which Enter was
// sent.
std::vector<TrainHeard> playTrains(const PulseServer& server, ServerQueue queue, int runs, std::string& why,
                                   ClientPath path) {
  const SessionFolder folder("train");
  {
    std::ofstream song(folder.path() / "train.sng", std::ios::binary);
    for (int i = 0; i < kTrainTicks; ++i) song << "55,8,1\r\n";
  }
  const auto capture = startCapture(server, why);
  if (!capture) return {};
  auto session = e2e::startAtMenu(programOptions(pty::builtProgram("tunedeck"), server, folder.path(), queue, path));
  if (!session) {
    why = "tunedeck did not reach its Main menu";
    return {};
  }
  keepReading(*session, milliseconds(300));
  if (!e2e::openFileNamePrompt(*session, "p")) {
    why = "no File-name prompt";
    return {};
  }
  std::vector<Nanos> asked;
  for (int run = 0; run < runs; ++run) {
    session->send("train");
    session->send(pty::keys::kEnter);
    // Taken right after Enter, as trainsHeard looks for this run's sound from here on.
    asked.push_back(steadyNow());
    // At the song's end playback asks for the next name.
    keepReading(*session, milliseconds(static_cast<int>(kTrainTicks * kTickSeconds * 1000) + 600));
    // The prompt proves that the song ended. Without this check the next name could be typed into
    // a song still playing, and the runs would overlap.
    if (!session->waitForText(19, 22, " Enter file name to Play:", kStartupPatience)) {
      why = "the song did not play to its end:\n" + session->screenText();
      return {};
    }
    keepReading(*session, milliseconds(300));
  }
  return trainsHeard(capture->stop(), asked, why);
}

namespace {

// The sounding parts of each run, a run being what was heard from one
// moment to the next: from a little before each, as a sink's monitor gets its
// samples when it renders them, up to its own latency before they would be
// heard, and a key's first tone is heard within milliseconds.
std::vector<std::vector<SampleRange>> partsOfRuns(const CapturedSound& sound, const std::vector<Nanos>& moments) {
  const std::vector<SampleRange> parts = soundingParts(sound.samples, kNoteSilenceSamples);
  std::vector<std::vector<SampleRange>> runs;
  for (std::size_t run = 0; run < moments.size(); ++run) {
    // With moments at 1 s and 8 s the runs are 0.98 s to 7.98 s and 7.98 s to the end of the
    // capture. Whatever sounded earlier, such as the start-up tune, belongs to no run.
    const double from = sound.sampleAt(moments[run] - kMonitorAhead);
    const double to = run + 1 < moments.size() ? sound.sampleAt(moments[run + 1] - kMonitorAhead)
                                               : static_cast<double>(sound.samples.size());
    // Added before the parts are searched, so that each moment has its entry, empty when nothing
    // was heard, and indexes match those of `moments`.
    std::vector<SampleRange>& own = runs.emplace_back();
    for (const SampleRange& part : parts) {
      // A part goes to the run in which it begins, even if it sounds on past the boundary; so it
      // is neither split nor counted twice.
      if (static_cast<double>(part.first) >= from && static_cast<double>(part.first) < to) own.push_back(part);
    }
  }
  return runs;
}

}  // namespace

// Gives one entry for each asked time or none at all: a single silent run discards the others too,
// so callers need not check for missing runs.
std::vector<TrainHeard> trainsHeard(const CapturedSound& sound, const std::vector<Nanos>& asked, std::string& why) {
  std::vector<TrainHeard> trains;
  for (const std::vector<SampleRange>& own : partsOfRuns(sound, asked)) {
    if (own.empty()) {
      why = "a train was not heard";
      return {};
    }
    TrainHeard heard;
    heard.parts = own.size();
    const SampleRange whole{own.front().first, own.back().end};
    // Searched over the whole train, across the silences that split it into parts. The limit is
    // 163 samples, 3.4 ms, while parts split only at 10 ms: a dropout of 5 ms is a gap inside one
    // part, one of 12 ms is a gap and also makes two parts.
    heard.gaps = silentGaps(sound.samples, whole, static_cast<std::size_t>(1.5 * kTrainPeriodSamples));
    heard.spanSeconds = whole.seconds(kCaptureRate);
    heard.first = whole.first;
    trains.push_back(heard);
  }
  return trains;
}

// The same train as playTrains, from the floor program, as a measure of what the path itself
// allows. Each run is started by one key, and the results go through trainsHeard too, so the two
// can be compared.
std::vector<TrainHeard> playFloorTrains(const PulseServer& server, int bufferSamples, int runs, std::string& why,
                                        ClientPath path) {
  const SessionFolder folder("floor_train");
  const auto capture = startCapture(server, why);
  if (!capture) return {};
  LaunchOptions options = programOptions(floorPlayer(), server, folder.path(), ServerQueue::OneBuffer, path);
  options.arguments = {std::to_string(bufferSamples), "55", std::to_string(kTrainTicks)};
  PtySession session(options);
  if (!session.waitForOutput("ready", 0, kPatience)) {
    why = "the floor program did not start: " + session.output();
    return {};
  }
  keepReading(session, milliseconds(300));
  std::vector<Nanos> asked;
  for (int run = 0; run < runs; ++run) {
    session.send("k");
    asked.push_back(steadyNow());
    // There is no prompt to wait for, so only time separates the runs: the train's length and 600
    // ms more. A shorter wait would let one train run into the next.
    keepReading(session, milliseconds(static_cast<int>(kTrainTicks * kTickSeconds * 1000) + 600));
  }
  return trainsHeard(capture->stop(), asked, why);
}

// Each gap is given by its distance from the train's first sample. At 48000 samples a second, one
// that starts 4800 samples in and lasts 240 reads " 100.000000 ms (5.000000 ms long);". Without
// gaps the text is empty.
std::string describeGaps(const TrainHeard& heard) {
  std::string text;
  for (const SampleRange& gap : heard.gaps) {
    text += " " + std::to_string(static_cast<double>(gap.first - heard.first) * 1e3 / kCaptureRate) + " ms (" +
            std::to_string(gap.seconds(kCaptureRate) * 1e3) + " ms long);";
  }
  return text;
}

// The tune plays without a key during start-up, so every sounding part of the capture is taken as
// a note, with no filter by time. Nothing else may play on this server meanwhile.
std::optional<std::vector<NoteHeard>> hearStartupTune(const PulseServer& server, ServerQueue queue, std::string& why) {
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
  // Lets the tune's last samples reach the capture before it is stopped.
  keepReading(*session, milliseconds(300));
  const CapturedSound sound = capture.stop();
  std::vector<NoteHeard> notes;
  for (const SampleRange& part : soundingParts(sound.samples, kNoteSilenceSamples)) {
    notes.push_back({pitchOf(sound.samples, part, kCaptureRate), part.seconds(kCaptureRate)});
  }
  return notes;
}

// Sends the key at a fixed spacing and measures each press up to its sound. On a failure to start
// the result is empty; if only some keys were heard, their delays are returned and `why` is set as
// well.
std::vector<double> keyToSoundMs(const PulseServer& server, KeyPlayer player, int keys, std::string& why,
                                 ClientPath path) {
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
    session = tunedeckInAudition(server, folder.path(), {}, why, path);
    if (!session) return {};
    key = "l";  // A, a quarter note: 9 ticks and a quarter of that silent
    // The 9 ticks last 495 ms. At 1600 ms apart more than 1.1 s of silence follows, past the
    // second after which the device is closed, so a key has to open it again; at 800 ms the
    // silence never lasts that second.
    apart = milliseconds(player == KeyPlayer::Tunedeck ? 800 : 1600);
  } else {
    session = std::make_unique<PtySession>(
        programOptions(floorPlayer(), server, folder.path(), ServerQueue::OneBuffer, path));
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

std::optional<HeardFromKey> holdInSustainMode(const PulseServer& server, ClientPath path, SustainEffect effect,
                                              bool thenD, std::string& why) {
  std::vector<HeardFromKey> holds = holdsInSustainMode(server, path, effect, thenD, 1, why);
  if (holds.empty()) return std::nullopt;
  // Moved out, as the samples of a hold are a large buffer and the list is dropped here.
  return std::move(holds.front());
}

// All holds run in one session with the effect switched on once, before the first. Each result
// begins at its key and ends at the next one, or at the capture's end for the last.
std::vector<HeardFromKey> holdsInSustainMode(const PulseServer& server, ClientPath path, SustainEffect effect,
                                             bool thenD, int holds, std::string& why) {
  const SessionFolder folder("sustain");
  const auto capture = startCapture(server, why);
  if (!capture) return {};
  auto session = startTunedeck(server, folder.path(), {}, path, why);
  if (!session) return {};
  session->send("a");
  if (!session->waitForText(14, 35, "Sustain OFF", kPatience)) {
    why = "no audition:\n" + session->screenText();
    return {};
  }
  session->send("s");
  if (!session->waitForText(14, 35, "Sustain ON", kPatience)) {
    why = "no sustain mode:\n" + session->screenText();
    return {};
  }
  // Sent only after "Sustain ON" was seen, so the effect's key is taken in sustain mode.
  if (effect == SustainEffect::Vibrato) session->send("x");
  if (effect == SustainEffect::Tremolo) session->send("w");
  std::vector<Nanos> keys;
  for (int hold = 0; hold < holds; ++hold) {
    // Past the second of silence after which the device is closed.
    keepReading(*session, milliseconds(1500));
    session->send("f");
    keys.push_back(steadyNow());
    keepReading(*session, kHoldMs);
    if (thenD) {
      session->send("g");
      keepReading(*session, kHoldMs);
    }
    // The space pauses (silence), the next one goes on with silent steps.
    session->send(" ");
    keepReading(*session, milliseconds(300));
    session->send(" ");
  }
  keepReading(*session, milliseconds(300));
  const CapturedSound sound = capture->stop();
  std::vector<HeardFromKey> heard;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    heard.push_back(heardFrom(sound, keys[i]));
    // Each hold ends before the next key.
    if (i + 1 < keys.size()) {
      // heardFrom returns everything up to the capture's end, so the later holds are cut off here.
      // Keys are about 3.6 s apart, or 5.4 s with a second tone; the piece therefore also holds
      // the pause after the tone.
      const auto length =
          static_cast<std::size_t>(std::max(0.0, sound.sampleAt(keys[i + 1]) - sound.sampleAt(keys[i])));
      if (heard.back().samples.size() > length) heard.back().samples.resize(length);
    }
  }
  return heard;
}

// Presses a key at `share` of the way through note number `note`, counted from 1, of a song
// playing in the editor, and reports what was heard. The key is aimed from the first note as
// captured, not from the time of [P], so the delay before the sound does not spoil the aim.
std::optional<EditorStopHeard> stopEditorPlay(const PulseServer& server, ClientPath path, int note, double share,
                                              std::string& why) {
  const SessionFolder folder("editor_stop");
  {
    // 1/32 notes: 36/32 tick, each one step up the scale from C of octave 3.
    std::ofstream song(folder.path() / "steps.sng", std::ios::binary);
    // The 12 pitches run twice. Neighbouring notes differ in pitch, so the pitch of the last one
    // heard shows where play stopped.
    for (int i = 0; i < 24; ++i) song << kNoteBaseFrequencies[static_cast<std::size_t>(i % 12)] << ",8,1.125\r\n";
  }
  const auto capture = startCapture(server, why);
  if (!capture) return std::nullopt;
  auto session = startTunedeck(server, folder.path(), {}, path, why);
  if (!session) return std::nullopt;
  keepReading(*session, milliseconds(1500));
  if (!e2e::openFileNamePrompt(*session, "e")) {
    why = "no File-name prompt";
    return std::nullopt;
  }
  session->send("steps");
  session->send(pty::keys::kEnter);
  if (!session->waitForText(2, 27, "Editing: steps.sng", kPatience)) {
    why = "no editor:\n" + session->screenText();
    return std::nullopt;
  }
  keepReading(*session, milliseconds(300));
  const Nanos playAt = steadyNow();
  session->send("p");
  // The first note as heard, from the capture going on.
  std::size_t first = 0;
  const Nanos giveUp = steadyNow() + milliseconds(3000);
  for (;;) {
    keepReading(*session, milliseconds(5));
    const CapturedSound sofar = capture->snapshot();
    first = firstLoudFrom(sofar.samples, static_cast<std::size_t>(std::max(0.0, sofar.sampleAt(playAt))));
    if (first < sofar.samples.size()) {
      // For note 3 and share 0.5 the note starts 2 * 77.4 = 154.8 ms after the first, and the key
      // is due half of 62.4 ms later, at 186.1 ms.
      const Nanos noteStart = sofar.timeOf(static_cast<double>(first)) + (note - 1) * kStepTime;
      const Nanos keyAt = noteStart + Nanos(static_cast<std::int64_t>(share * static_cast<double>(kNoteTime.count())));
      // A moment already past ends the scenario: a key sent late would land in another place than
      // the one asked for.
      if (steadyNow() >= keyAt) {
        why = "the capture came too late to aim the key";
        return std::nullopt;
      }
      // Sleeping, not pumping the terminal, keeps the aim to a fraction of a millisecond.
      std::this_thread::sleep_for(keyAt - steadyNow());
      break;
    }
    if (steadyNow() > giveUp) {
      why = "[P] was not heard";
      return std::nullopt;
    }
  }
  session->send("x");
  const Nanos keyAt = steadyNow();
  keepReading(*session, milliseconds(800));
  const CapturedSound sound = capture->stop();
  // Found again in the finished capture, which is the one measured below. The parts before it, the
  // start-up tune's, are dropped so that parts[0] is the song's first note.
  first = firstLoudFrom(sound.samples, static_cast<std::size_t>(std::max(0.0, sound.sampleAt(playAt))));
  std::vector<SampleRange> parts = soundingParts(sound.samples, kNoteSilenceSamples);
  std::erase_if(parts, [&](const SampleRange& part) { return part.first < first; });
  EditorStopHeard heard;
  heard.notesHeard = parts.size();
  // parts.back() below needs at least one part.
  if (parts.empty()) return heard;
  heard.lastPitch = pitchOf(sound.samples, parts.back(), kCaptureRate);
  const double keySample = sound.sampleAt(keyAt);

  // Finds the note that was sounding at the key, counted from 1. A key that fell into a silence
  // matches none, and the two fields keep their initial values.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (keySample >= static_cast<double>(parts[i].first) && keySample < static_cast<double>(parts[i].end)) {
      heard.keyNote = i + 1;
      heard.keyIntoNoteMs = (keySample - static_cast<double>(parts[i].first)) * 1e3 / kCaptureRate;
    }
  }
  return heard;
}

// Presses `key` the given milliseconds before the end of tone number `tone`, counted from 1, once
// in each run. A negative value aims after the tone's end.
std::vector<PlaybackKeyHeard> keysInPlayback(const PulseServer& server, ClientPath path, std::string_view key, int tone,
                                             double msBeforeEnd, int runs, std::string& why) {
  constexpr int kRecords = 12;
  // 10 / 182 is one tick at 18.2 ticks a second. A step is one tick longer than its tone, and that
  // silence separates the tones in the capture.
  const Nanos toneTime = milliseconds(1000) * kPlaybackKeyTicks * 10 / 182;
  const Nanos stepTime = milliseconds(1000) * (kPlaybackKeyTicks + 1) * 10 / 182;
  // A lone Esc is taken once the terminal's escape wait has passed: the key
  // is aimed, and judged, as the program takes it.
  const Nanos takenAfter = key == pty::keys::kEscape ? Nanos(kEscapeWait) : Nanos(0);
  const SessionFolder folder("playback_keys");
  {
    std::ofstream song(folder.path() / "keys.sng", std::ios::binary);
    for (int i = 0; i < kRecords; ++i) song << "55,8," << kPlaybackKeyTicks << "\r\n";
  }
  const auto capture = startCapture(server, why);
  if (!capture) return {};
  auto session = startTunedeck(server, folder.path(), {}, path, why);
  if (!session) return {};
  std::vector<Nanos> started;
  std::vector<Nanos> keys;
  for (int run = 0; run < runs; ++run) {
    keepReading(*session, milliseconds(1200));
    // After Esc the program is at the Main menu and the prompt must be opened again; after other
    // keys the song plays out and the prompt is already there.
    if (run == 0 || key == pty::keys::kEscape) {
      if (!e2e::openFileNamePrompt(*session, "p")) {
        why = "no File-name prompt";
        return {};
      }
    }
    session->send("keys");
    session->send(pty::keys::kEnter);
    started.push_back(steadyNow());
    const Nanos giveUp = steadyNow() + milliseconds(3000);
    for (;;) {
      keepReading(*session, milliseconds(5));
      const CapturedSound sofar = capture->snapshot();
      const std::size_t first =
          firstLoudFrom(sofar.samples, static_cast<std::size_t>(std::max(0.0, sofar.sampleAt(started.back()))));
      if (first < sofar.samples.size()) {
        const Nanos toneEnd = sofar.timeOf(static_cast<double>(first)) + (tone - 1) * stepTime + toneTime;
        // For Esc aimed 30 ms before the end the byte is sent 80 ms before it, as the program
        // takes it 50 ms later.
        const Nanos keyAt = toneEnd - Nanos(static_cast<std::int64_t>(msBeforeEnd * 1e6)) - takenAfter;
        if (steadyNow() >= keyAt) {
          why = "the capture came too late to aim the key";
          return {};
        }
        std::this_thread::sleep_for(keyAt - steadyNow());
        break;
      }
      if (steadyNow() > giveUp) {
        why = "the song was not heard";
        return {};
      }
    }
    session->send(key);
    // The time at which the key counts, not when it was sent, so that Esc and other keys are
    // judged alike.
    keys.push_back(steadyNow() + takenAfter);
    // Esc gives the Main menu at once; the faster song plays to its end.
    keepReading(*session, milliseconds(key == pty::keys::kEscape ? 800 : 4000));
  }
  const CapturedSound sound = capture->stop();
  // One entry for each start, even a silent one, so `keys[run]` below belongs to the same run.
  std::vector<std::vector<SampleRange>> tonesOfRuns = partsOfRuns(sound, started);
  std::vector<PlaybackKeyHeard> heard;
  for (std::size_t run = 0; run < tonesOfRuns.size(); ++run) {
    PlaybackKeyHeard one;
    one.tones = std::move(tonesOfRuns[run]);
    const double keySample = sound.sampleAt(keys[run]);
    for (std::size_t i = 0; i < one.tones.size(); ++i) {
      if (keySample >= static_cast<double>(one.tones[i].first) && keySample < static_cast<double>(one.tones[i].end)) {
        one.keyTone = i + 1;
        // The end is the one heard: if the key cut the tone short, this is how long it sounded on
        // after the key.
        one.keyBeforeEndMs = (static_cast<double>(one.tones[i].end) - keySample) * 1e3 / kCaptureRate;
      }
    }
    heard.push_back(std::move(one));
  }
  return heard;
}

// Returns the sounding parts of a train played by tunerun, split at silences of 5 ms, for the
// caller to judge; the list can be empty although the run succeeded.
std::optional<std::vector<SampleRange>> hearTunerunTrain(const PulseServer& server, ClientPath path, std::string& why) {
  const SessionFolder folder("tunerun_train");
  {
    std::ofstream song(folder.path() / "train.sng", std::ios::binary);
    for (int i = 0; i < kTrainTicks; ++i) song << "55,8,1\r\n";
  }
  const auto capture = startCapture(server, why);
  if (!capture) return std::nullopt;
  // Headless, as from a script: neither standard input nor output is a terminal.
  const Nanos startedAt = steadyNow();
  // The folder and the program are passed as $0 and $1, so their paths need no quoting inside the
  // command. exec puts tunerun in the shell's place, and the status waited for is its own.
  ChildProcess player(
      {"sh", "-c", "cd \"$0\" && exec \"$1\" train.sng", folder.path().string(), pty::builtProgram("tunerun").string()},
      server.clientEnvironment(0, path), -1, (folder.path() / "tunerun.log").string());
  if (player.wait(kStartupPatience) != pty::exitedWith(0)) {
    why = "tunerun did not play to its end";
    return std::nullopt;
  }
  keepReadingNothing(milliseconds(300));
  const CapturedSound sound = capture->stop();
  std::vector<SampleRange> parts = soundingParts(sound.samples, kTunerunSilenceSamples);
  const double from = std::max(0.0, sound.sampleAt(startedAt));
  // Leaves out anything the capture holds from before tunerun was started.
  std::erase_if(parts, [&](const SampleRange& part) { return static_cast<double>(part.first) < from; });
  return parts;
}

// Processor time used per second of real time while the menu idles: 0.05 s used over 5 s gives
// 0.01. Several busy threads can bring it above 1.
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
  // The measured time, not `idling`, is the divisor, since the wait may last a little longer than
  // asked.
  const double elapsed = static_cast<double>((steadyNow() - start).count()) / 1e9;
  return used / elapsed;
}

}  // namespace tunedeck::audio_testing
