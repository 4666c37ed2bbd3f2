// Decodes arbitrary bytes, fed in pieces at arbitrary times: nothing may
// crash or hang, every key must be a valid key text with at most a valid
// place, and once the escape timeout has passed nothing stays held back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunedeck;
  if (size == 0) return 0;
  // The first byte sets how the rest is cut into reads.
  const std::size_t piece = data[0] % 7 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  Nanos now{0};
  for (std::size_t start = 0; start < bytes.size(); start += piece) {
    decoder.feed(bytes.substr(start, piece), now, out);
    now += std::chrono::milliseconds(data[0] % 3 == 0 ? 60 : 10);
    decoder.expire(now, out);
  }
  decoder.expire(now + kEscapeTimeout, out);
  if (decoder.heldUntil()) std::abort();
  for (const DecodedInput& input : out) {
    if (input.kind != DecodedInput::Kind::Key) {
      if (!input.key.empty() || !input.position.empty()) std::abort();
      continue;
    }
    // A place on a US keyboard is one printable ASCII character.
    const bool placed = input.position.size() == 1 && input.position[0] >= ' ' && input.position[0] < '\x7f';
    if (!input.position.empty() && !placed) std::abort();
    const bool ordinary = input.key.size() == 1 && input.key[0] != '\0';
    const bool extended = input.key.size() == 2 && input.key[0] == '\0' && input.key[1] != '\0';
    // Only a key that typed nothing code page 437 shows has no text, and it has a place.
    if (!ordinary && !extended && !(input.key.empty() && placed)) std::abort();
  }
  return 0;
}
