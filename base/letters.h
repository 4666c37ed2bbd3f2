#pragma once
// Letter case as the PC's programs fold it: only the letters a-z have an
// upper case; every other code, code page 437 letters included, stays.

namespace tunedeck {

constexpr char upperCaseLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace tunedeck
