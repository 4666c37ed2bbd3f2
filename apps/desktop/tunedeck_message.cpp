// tunedeck-message: shows one line in a message window of its own. The
// desktop launcher says with it why TUNEDECK cannot start where no
// notification can be shown, since nobody reads its standard error.
#include <SDL.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tunedeck-message TEXT\n");
    return 2;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "TUNEDECK", argv[1], nullptr) != 0) {
    std::fprintf(stderr, "tunedeck-message: %s\n", SDL_GetError());
    return 1;
  }
  return 0;
}
