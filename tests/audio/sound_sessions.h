#pragma once
// The programs heard through a private PulseAudio server, as the real-sound
// tests and the benchmark both use them: the start-up tune, a train of 100
// joined one-tick tones played back, keys in the audition activity and in
// the floor program, and tunedeck idling at the Main menu.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/scratch_folder.h"
#include "tests/audio/real_sound.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::audio_testing {

// 100 records "55,8,1": 100 joined one-tick tones at 440 Hz.
inline constexpr int kTrainTicks = 100;
inline constexpr double kTickSeconds = 1 / 18.2;

struct TrainHeard {
  std::size_t parts = 0;          // sounding parts, split at 10 ms of silence
  std::vector<SampleRange> gaps;  // near-zero runs longer than 1.5 periods of 440 Hz
  double spanSeconds = 0;         // from the first loud sample to the last
  std::size_t first = 0;          // the first loud sample
  double spanErrorMs() const { return (spanSeconds - kTrainTicks * kTickSeconds) * 1e3; }
};

// Where each gap lies after the train's first sample and how long it is.
std::string describeGaps(const TrainHeard& heard);

// A note as heard: its pitch and how long it sounded.
struct NoteHeard {
  double frequency = 0;
  double seconds = 0;
};

// How much the server keeps queued for the program: one buffer of 256
// samples, as SDL asks for (the latency floor, where a loaded machine makes
// even the floor program skip), or 20 ms, where the floor program plays
// without a gap under load, so what is heard is the program's own timing.
enum class ServerQueue { OneBuffer, TwentyMs };

// A fresh working folder for one session (named by its label), removed afterwards.
using SessionFolder = tunedeck::testing::ScratchFolder;

// tunedeck plays the train from its playback activity; nothing when the
// session did not get that far (`why` says where it stopped).
std::optional<TrainHeard> playTrain(const PulseServer& server, ServerQueue queue, std::string& why,
                                    ClientPath path = ClientPath::PulseStream);
// The train played `runs` times in one session; empty when the session failed.
std::vector<TrainHeard> playTrains(const PulseServer& server, ServerQueue queue, int runs, std::string& why,
                                   ClientPath path = ClientPath::PulseStream);
// The same wave played `runs` times by the floor program through a buffer
// of `bufferSamples`: what the path does with no timeline behind the sound.
std::vector<TrainHeard> playFloorTrains(const PulseServer& server, int bufferSamples, int runs, std::string& why,
                                        ClientPath path = ClientPath::PulseStream);
// The trains in a capture, each heard from its moment in `asked` to the next.
std::vector<TrainHeard> trainsHeard(const CapturedSound& sound, const std::vector<Nanos>& asked, std::string& why);

// The start-up tune's notes as heard; nothing when tunedeck did not reach its menu.
std::optional<std::vector<NoteHeard>> hearStartupTune(const PulseServer& server, ServerQueue queue, std::string& why);

// What the monitor heard from a key on (its first sample the key's time).
struct HeardFromKey {
  std::vector<float> samples;
};

// What sustain mode adds to the held note: nothing, the vibrato's raised
// tick or the tremolo's silent tick before each held one.
enum class SustainEffect { None, Vibrato, Tremolo };

// In sustain mode, octave 3, a second after the last sound (the device
// closed), C is held for `holdMs` and then D for as long again when
// `thenD`; then the space pauses it. Nothing when the session failed.
std::optional<HeardFromKey> holdInSustainMode(const PulseServer& server, ClientPath path, SustainEffect effect,
                                              bool thenD, std::string& why);
// The same `holds` times in one session, each after a second and a half of
// silence; empty when the session failed.
std::vector<HeardFromKey> holdsInSustainMode(const PulseServer& server, ClientPath path, SustainEffect effect,
                                             bool thenD, int holds, std::string& why);

// The editor's [P] over a song of 1/32 notes, each a step up the scale of
// octave 3 from C, stopped by a key aimed `share` of the way into note
// `note` (from 1) as heard. How many notes were heard, the pitch of the
// last, and where the key fell as heard.
struct EditorStopHeard {
  std::size_t notesHeard = 0;
  double lastPitch = 0;
  std::size_t keyNote = 0;   // the note sounding when the key came, 0 for none
  double keyIntoNoteMs = 0;  // how far into it
};
std::optional<EditorStopHeard> stopEditorPlay(const PulseServer& server, ClientPath path, int note, double share,
                                              std::string& why);

// Playback of 12 records "55,8,4" (a 4-tick tone and a 1-tick gap each),
// with a key aimed `msBeforeEnd` before the end of tone `tone` (from 1) as
// heard, once per run in one session: Esc, or "." (faster from the next
// record on); an Esc is aimed as the program takes it, after the terminal's
// escape wait. What each run heard: its tones from the first, and the tone
// the key fell in as heard (0 for none) with how long before its end.
struct PlaybackKeyHeard {
  std::vector<SampleRange> tones;
  std::size_t keyTone = 0;
  double keyBeforeEndMs = 0;
};
inline constexpr int kPlaybackKeyTicks = 4;
std::vector<PlaybackKeyHeard> keysInPlayback(const PulseServer& server, ClientPath path, std::string_view key, int tone,
                                             double msBeforeEnd, int runs, std::string& why);

// tunerun plays 100 records "55,8,1" headless (one-tick tones, each with a
// quarter gap of 6/22 tick); the sounding parts from the first on.
std::optional<std::vector<SampleRange>> hearTunerunTrain(const PulseServer& server, ClientPath path, std::string& why);

// The floor program, or tunedeck's audition with keys 0.8 s apart (its
// device stays open) or 1.6 s apart (its device is closed between keys).
enum class KeyPlayer { Floor, Tunedeck, TunedeckAfterSilence };

// Key byte written to the terminal -> first loud sample on the monitor, in
// milliseconds, for `keys` keys; empty when the session failed.
std::vector<double> keyToSoundMs(const PulseServer& server, KeyPlayer player, int keys, std::string& why,
                                 ClientPath path = ClientPath::PulseStream);

// tunedeck started in the folder with the environment added to the
// server's, in its audition activity; nullptr (and `why`) when it did not get there.
std::unique_ptr<pty::PtySession> tunedeckInAudition(const PulseServer& server, const std::filesystem::path& folder,
                                                    const Environment& added, std::string& why,
                                                    ClientPath path = ClientPath::PulseStream);

// From each moment to the first loud sample after it (from 5 ms before, for
// the clocks' grain), in milliseconds; moments with nothing heard after
// them are left out.
std::vector<double> delaysToSoundMs(const CapturedSound& sound, const std::vector<Nanos>& moments);

// Keeps reading the program's output (so it never blocks on a full terminal) for a while.
void keepReading(pty::PtySession& session, std::chrono::milliseconds time);

// tunedeck's processor time while it waits at the Main menu, as a share of
// one core; nothing when it did not get there.
std::optional<double> menuProcessorShare(const PulseServer& server, std::chrono::milliseconds idling, std::string& why);

}  // namespace tunedeck::audio_testing
