#pragma once
// The TUNEDECK_KEYS setting: whether the keyboard instrument plays the keys by
// their places on the keyboard ("positions", the default), so that they form
// the same piano on every layout, or by the characters they type ("characters").

#include <optional>
#include <string_view>

#include "screen/console.h"

namespace tunedeck {

// The reading the setting's value names; an empty value (the setting unset)
// is the default; nothing for a value the setting does not know.
std::optional<KeyReading> instrumentKeysNamed(std::string_view value);

}  // namespace tunedeck
