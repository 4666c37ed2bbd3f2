// tunedeck waiting for the user costs next to nothing: the processor time it
// takes (all its threads, user and system) while it idles at the Main menu,
// in a File-name prompt and in the editor. The menu redraws its box once a
// second, the prompt and the editor blink their cursors.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

namespace keys = pty::keys;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kIdling{3'000};
// Far above what idling costs (well under 1%), far below a busy loop.
constexpr double kMostShareOfACore = 0.05;

enum class Waiting { Menu, FileNamePrompt, Editor };

struct IdleCase {
  const char* name;
  Waiting waiting;
};

void PrintTo(const IdleCase& idle, std::ostream* out) { *out << idle.name; }

class IdleProcessorTime : public ProgramTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleProcessorTime, StaysFarBelowAShareOfACore) {
  auto session = startAtMenu();
  ASSERT_TRUE(session);
  switch (GetParam().waiting) {
    case Waiting::Menu:
      break;
    case Waiting::FileNamePrompt:
      ASSERT_TRUE(openFileNamePrompt(*session, "p")) << session->screenText();
      break;
    case Waiting::Editor:
      ASSERT_TRUE(openFileNamePrompt(*session, "e")) << session->screenText();
      session->send(keys::kEnter);
      ASSERT_TRUE(session->waitForText(2, 27, "Editing: default.sng", kPatience)) << session->screenText();
      break;
  }

  const double startSeconds = processorSeconds(session->pid());
  const Clock::time_point start = Clock::now();
  // The screen is read all the while, as a terminal would.
  session->waitUntil([] { return false; }, kIdling);
  const double used = processorSeconds(session->pid()) - startSeconds;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_TRUE(session->running()) << session->screenText();

  const double share = used / elapsed;
  std::printf("%s: %.3f s of processor time in %.2f s idling (counted in %.3f s steps): %.2f%% of a core\n",
              GetParam().name, used, elapsed, 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK)), 100 * share);
  RecordProperty("cpu_percent", std::to_string(100 * share));
  EXPECT_LT(share, kMostShareOfACore);
}

INSTANTIATE_TEST_SUITE_P(Waits, IdleProcessorTime,
                         ::testing::Values(IdleCase{"Menu", Waiting::Menu},
                                           IdleCase{"FileNamePrompt", Waiting::FileNamePrompt},
                                           IdleCase{"Editor", Waiting::Editor}),
                         [](const ::testing::TestParamInfo<IdleCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tunedeck::e2e
