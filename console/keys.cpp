/*
 * Builds two-byte extended keys and upper-cases keys; upperCaseKey goes by length, so a two-byte
 * extended key passes through unchanged.
 */
#include "console/keys.h"

namespace tunedeck {

std::string extendedKey(char scanCode) { return std::string{'\0', scanCode}; }

std::string upperCaseKey(std::string key) {
  if (key.size() == 1) key[0] = upperCaseLetter(key[0]);
  return key;
}

std::string upperCaseWholeKey(std::string key) {
  for (char& code : key) code = upperCaseLetter(code);
  return key;
}

}  // namespace tunedeck
