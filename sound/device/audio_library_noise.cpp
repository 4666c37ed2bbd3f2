#include "sound/device/audio_library_noise.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <cstdlib>

namespace tunedeck {
namespace {

// ALSA's handler is a C variadic function; the message is dropped.
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void dropSdlMessage(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

void silenceAudioLibraries() {
  // SDL loads the same libasound.so.2 when it tries its ALSA driver, so the
  // handler set here is the one it meets.
  snd_lib_error_set_handler(&dropAlsaMessage);
  SDL_LogSetOutputFunction(&dropSdlMessage, nullptr);
  // libpulse has no call for it, only its environment: its messages (such
  // as a failed shared-memory pool under a file-size limit) go to the
  // system log instead of standard error. Set before SDL loads it; a
  // target the user chose stays.
  ::setenv("PULSE_LOG_SYSLOG", "1", 0);
}

}  // namespace tunedeck
