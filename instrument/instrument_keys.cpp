#include "instrument/instrument_keys.h"

namespace tunedeck {

std::optional<KeyReading> instrumentKeysNamed(std::string_view value) {
  if (value.empty() || value == "positions") return KeyReading::ByPosition;
  if (value == "characters") return KeyReading::ByCharacter;
  return std::nullopt;
}

}  // namespace tunedeck
