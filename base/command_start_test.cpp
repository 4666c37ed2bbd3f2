/*
 * Checks the lists a CommandStart hands to the shell: the arguments, the single replaced PATH, and
 * the order of dropped and added variables. The fixture sets three variables to known values
 * before each test and restores them afterwards, because the constructor reads the real process
 * environment.
 */
#include "base/command_start.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/program_paths.h"

namespace tunedeck {
namespace {

// Walks the list up to its closing null pointer, so a list without one would be read past its end.
std::vector<std::string> entriesOf(char* const* list) {
  std::vector<std::string> entries;
  for (; *list != nullptr; ++list) entries.emplace_back(*list);
  return entries;
}

// Sets the variables for one test and puts them back afterwards.
class CommandStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = ::getenv(name);
      // Keeps an unset variable apart from an empty one, so that TearDown can unset the first and
      // restore the second.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("TERM", "dumb", 1);
    ::setenv("LINES", "25", 1);
    ::setenv("PATHWAY", "kept", 1);
  }
  void TearDown() override {
    // Relies on saved_ having the same order as kNames.
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i])
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
  }

 private:
  // PATHWAY is here because it begins with PATH: it must survive when PATH is replaced.
  static constexpr std::array<const char*, 3> kNames{"TERM", "LINES", "PATHWAY"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(CommandStartTest, RunsTheLineThroughShWithItsOwnPath) {
  CommandStart start("mode 80");
  EXPECT_EQ(entriesOf(start.argv()), (std::vector<std::string>{"sh", "-c", "mode 80"}));
  const std::vector<std::string> environment = entriesOf(start.envp());
  ASSERT_FALSE(environment.empty());
  EXPECT_EQ(environment.back(), "PATH=" + commandSearchPath(::getenv("PATH")));
  int paths = 0;
  // The '=' in the prefix keeps PATHWAY from being counted.
  for (const std::string& entry : environment) paths += entry.rfind("PATH=", 0) == 0 ? 1 : 0;
  EXPECT_EQ(paths, 1);
  EXPECT_NE(std::find(environment.begin(), environment.end(), "TERM=dumb"), environment.end());
  EXPECT_NE(std::find(environment.begin(), environment.end(), "PATHWAY=kept"), environment.end());
}

TEST_F(CommandStartTest, DroppedVariablesGoAndAddedOnesComeLast) {
  CommandStart start("ls", {"TERM", "LINES"}, {"TERM=xterm-256color"});
  const std::vector<std::string> environment = entriesOf(start.envp());
  ASSERT_GE(environment.size(), 2u);
  EXPECT_EQ(environment.back(), "TERM=xterm-256color");
  EXPECT_EQ(environment[environment.size() - 2].rfind("PATH=", 0), 0u);
  // Leaves out the last entry, where the added TERM belongs; an earlier one would be the inherited
  // value that should have been dropped.
  for (std::size_t i = 0; i + 1 < environment.size(); ++i) {
    EXPECT_NE(environment[i].rfind("TERM=", 0), 0u) << environment[i];
    EXPECT_NE(environment[i].rfind("LINES=", 0), 0u) << environment[i];
  }
  EXPECT_NE(std::find(environment.begin(), environment.end(), "PATHWAY=kept"), environment.end());
}

}  // namespace
}  // namespace tunedeck
