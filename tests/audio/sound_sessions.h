#pragma once
// The programs heard through a private PulseAudio server, as the real-sound
// tests and the benchmark both use them: the start-up tune, a train of 100
// joined one-tick tones played back, keys in the audition activity and in
// the floor program, and tunedeck idling at the Main menu.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/audio/real_sound.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::audio_testing {

// 100 records "55,8,1": 100 joined one-tick tones at 440 Hz.
inline constexpr int kTrainTicks = 100;
inline constexpr double kTickSeconds = 1 / 18.2;

struct TrainHeard {
  std::size_t parts = 0;            // sounding parts, split at 10 ms of silence
  std::vector<SampleRange> gaps;    // near-zero runs longer than 1.5 periods of 440 Hz
  double spanSeconds = 0;           // from the first loud sample to the last
  std::size_t first = 0;            // the first loud sample
  double spanErrorMs() const { return (spanSeconds - kTrainTicks * kTickSeconds) * 1e3; }
};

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

// A fresh working folder for one session, removed afterwards.
class SessionFolder {
 public:
  explicit SessionFolder(const std::string& label);
  ~SessionFolder();
  SessionFolder(const SessionFolder&) = delete;
  SessionFolder& operator=(const SessionFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// tunedeck plays the train from its playback activity; nothing when the
// session did not get that far (`why` says where it stopped).
std::optional<TrainHeard> playTrain(const PulseServer& server, ServerQueue queue, std::string& why);

// The start-up tune's notes as heard; nothing when tunedeck did not reach its menu.
std::optional<std::vector<NoteHeard>> hearStartupTune(const PulseServer& server, ServerQueue queue,
                                                      std::string& why);

// The floor program, or tunedeck's audition with keys 0.8 s apart (its
// device stays open) or 1.6 s apart (its device is closed between keys).
enum class KeyPlayer { Floor, Tunedeck, TunedeckAfterSilence };

// Key byte written to the terminal -> first loud sample on the monitor, in
// milliseconds, for `keys` keys; empty when the session failed.
std::vector<double> keyToSoundMs(const PulseServer& server, KeyPlayer player, int keys, std::string& why);

// tunedeck started in the folder with the environment added to the
// server's, in its audition activity; nullptr (and `why`) when it did not get there.
std::unique_ptr<pty::PtySession> tunedeckInAudition(const PulseServer& server, const std::filesystem::path& folder,
                                                    const Environment& added, std::string& why);

// From each moment to the first loud sample after it (from 5 ms before, for
// the clocks' grain), in milliseconds; moments with nothing heard after
// them are left out.
std::vector<double> delaysToSoundMs(const CapturedSound& sound, const std::vector<Nanos>& moments);

// Keeps reading the program's output (so it never blocks on a full terminal) for a while.
void keepReading(pty::PtySession& session, std::chrono::milliseconds time);

// tunedeck's processor time while it waits at the Main menu, as a share of
// one core; nothing when it did not get there.
std::optional<double> menuProcessorShare(const PulseServer& server, std::chrono::milliseconds idling,
                                         std::string& why);

}  // namespace tunedeck::audio_testing
