#pragma once
// The keys as the programs see them: ordinary keys as their code page 437
// code, extended keys as code 0 followed by the scan code. One vocabulary for
// every key loop, the decoders that produce keys and the tests that send them.

#include <string>
#include <string_view>

#include "base/letters.h"

namespace tunedeck {

namespace keys {
inline constexpr std::string_view kEscape = "\x1B";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kBackspace = "\b";
inline constexpr std::string_view kTab = "\t";
}  // namespace keys

// Scan codes of the extended keys the programs test (a key of code 0 and this).
namespace scan {
inline constexpr char kF1 = 59;
inline constexpr char kHome = 71;
inline constexpr char kUp = 72;
inline constexpr char kLeft = 75;
inline constexpr char kRight = 77;
inline constexpr char kEnd = 79;
inline constexpr char kDown = 80;
inline constexpr char kInsert = 82;
inline constexpr char kDelete = 83;
}  // namespace scan

// The text of an extended key: code 0 followed by its scan code.
std::string extendedKey(char scanCode);

inline bool isExtendedKey(std::string_view key) { return key.size() == 2 && key[0] == '\0'; }

// Upper-cases an ordinary key: only the letters a-z change; "" and extended keys stay.
std::string upperCaseKey(std::string key);

// Upper-cases every byte of a key, the scan code of an extended key included,
// as a loop that upper-cases whatever it reads does.
std::string upperCaseWholeKey(std::string key);

}  // namespace tunedeck
