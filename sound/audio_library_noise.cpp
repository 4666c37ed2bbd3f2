#include "sound/audio_library_noise.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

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
}

}  // namespace tunedeck
