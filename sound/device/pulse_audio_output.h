#pragma once
// Real sound through a PulseAudio-protocol server (PulseAudio itself, or
// PipeWire's pulse server) with libpulse: one stream for every use, which
// the server keeps about 150 ms deep in its own real-time thread, so a busy
// machine does not break it. What is queued but not yet heard is taken back
// whenever the tones to come change: a tone handed over late, a stop, a new
// live note. The stream is rendered again from just after the position the
// server reports as heard, and the heard position, not the device's
// buffers, maps the stream onto the clock of the tones, so a tone sounds
// when the clock says and a key acts on the boundary that is heard.

#include <cstdint>
#include <memory>
#include <string>

#include "sound/audio_output.h"
#include "sound/device/sound_log.h"
#include "sound/render/speaker_voice.h"

namespace tunedeck {

// How far ahead of what is heard the stream is rewritten: time for the
// request to reach the server before it plays that far.
inline constexpr Nanos kRewriteMargin = std::chrono::milliseconds(3);
// How far ahead of what is heard a note after silence is written to start:
// more than the rewrite's margin, so a busy machine that delays the write by
// a few milliseconds does not cut the note's beginning.
inline constexpr Nanos kRunStartMargin = std::chrono::milliseconds(8);
// How much the server keeps queued for the stream.
inline constexpr Nanos kStreamDepth = std::chrono::milliseconds(150);
// Tones are handed over before the stream's depth reaches them, so a song's
// tones are written in order and only a key rewrites what is queued.
inline constexpr Nanos kStreamToneLead = std::chrono::milliseconds(200);

struct PulseAudioRequest {
  int sampleRate = 48000;
  SpeakerVoice voice = SpeakerVoice::Clean;
};

struct PulseAudioOpening {
  std::unique_ptr<AudioOutput> output;  // none when no server took the connection
  // Why not: "" when no server is there at all (another way may sound),
  // else why the server that is there does not play.
  std::string failure;
  // What the output tells of its sound as it plays and as it closes.
  std::shared_ptr<const SoundNotices> notices;
};

// Connects to the server libpulse finds (PULSE_SERVER, the user's runtime
// folder, ...), never starting one, and waits up to a second for it.
PulseAudioOpening openPulseAudioOutput(const PulseAudioRequest& request = {});

}  // namespace tunedeck
