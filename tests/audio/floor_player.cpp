// The floor of this machine's audio path: the least a program can do. It
// opens SDL's default device with a 256-sample buffer and reads its terminal
// raw; each key byte asks the audio callback to start a 440 Hz square wave
// of 100 ms in its very next buffer. "ready" is printed once the device
// runs; q ends it. `floor_player BUFFER HZ TICKS` plays through a buffer of
// BUFFER samples a wave of HZ for TICKS clock ticks instead: the same wave a
// song of joined one-tick notes makes, with no timeline behind it.

#include <SDL.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRate = 48000;
constexpr float kLevel = 0.2f;
constexpr double kTicksPerSecond = 18.2;

int bufferSamples = 256;
int toneSamples = kRate / 10;
int halfPeriod = kRate / 440 / 2;

std::atomic<bool> keyPressed{false};
int toneLeft = 0;
int phase = 0;

void SDLCALL feed(void*, Uint8* bytes, int length) {
  auto* out = reinterpret_cast<float*>(bytes);
  const int count = length / static_cast<int>(sizeof(float));
  if (keyPressed.exchange(false)) {
    toneLeft = toneSamples;
    phase = 0;
  }
  for (int i = 0; i < count; ++i) {
    if (toneLeft > 0) {
      out[i] = (phase / halfPeriod) % 2 == 0 ? kLevel : -kLevel;
      ++phase;
      --toneLeft;
    } else {
      out[i] = 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4) {
    bufferSamples = std::atoi(argv[1]);
    halfPeriod = kRate / std::atoi(argv[2]) / 2;
    toneSamples = static_cast<int>(std::atof(argv[3]) * kRate / kTicksPerSecond);
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "floor_player: %s\n", SDL_GetError());
    return 1;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = static_cast<Uint16>(bufferSamples);
  wanted.callback = feed;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    std::fprintf(stderr, "floor_player: %s\n", SDL_GetError());
    return 1;
  }
  termios saved{};
  const bool terminal = tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  SDL_PauseAudioDevice(device, 0);
  std::printf("ready\r\n");
  std::fflush(stdout);
  char key = 0;
  while (::read(0, &key, 1) == 1 && key != 'q') keyPressed = true;
  if (terminal) tcsetattr(0, TCSANOW, &saved);
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return 0;
}
