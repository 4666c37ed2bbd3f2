/*
 * Prepares the argument and environment lists for running a line through sh, and maps start
 * failures to the errors a user sees. The constructor copies the environment into strings it owns
 * and points the lists at them, so the lists are valid only while the object lives.
 */
#include "base/command_start.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/program_paths.h"

extern char** environ;

namespace tunedeck {
namespace {

// Whether the entry ("NAME=value") sets the variable.
bool sets(const char* entry, std::string_view name) {
  // The '=' check keeps PATH from matching PATHWAY; a matching prefix guarantees that the index
  // lies within the entry.
  return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=';
}

}  // namespace

CommandStart::CommandStart(const std::string& line, std::initializer_list<std::string_view> dropped,
                           std::initializer_list<std::string_view> added)
    : command_(line) {
  argv_ = {name_.data(), option_.data(), command_.data(), nullptr};
  for (char** entry = environ; entry && *entry; ++entry) {
    bool drop = sets(*entry, "PATH");
    for (const std::string_view name : dropped) drop = drop || sets(*entry, name);
    if (!drop) environment_.emplace_back(*entry);
  }
  environment_.push_back("PATH=" + commandSearchPath(std::getenv("PATH")));
  for (const std::string_view entry : added) environment_.emplace_back(entry);
  // Pointers are taken only once the strings are complete, since a growing vector may move them.
  for (std::string& entry : environment_) envp_.push_back(entry.data());
  envp_.push_back(nullptr);
}

ErrorKind commandStartError(int error) {
  return error == ENOMEM || error == EAGAIN ? ErrorKind::OutOfMemory : ErrorKind::IllegalFunctionCall;
}

}  // namespace tunedeck
