/*
 * Drives a Console on the headless backend and the real clock: a timed wait must last its full
 * time, a wait for a key must return.
 */
#include "terminal/headless_backend.h"

#include <gtest/gtest.h>

#include <chrono>

#include "console/console.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

TEST(HeadlessBackend, AWaitSleepsOnTheRealClockUntilItsEnd) {
  HeadlessBackend backend;
  Console console(backend);
  const Nanos start = console.now();
  const Nanos deadline = start + milliseconds(30);
  console.waitUntil(deadline, WakeOn::Deadline);
  // Only a lower bound, as the system may wake a sleeper late.
  EXPECT_GE(console.now(), deadline);
  EXPECT_EQ(console.pollKey(), "") << "no keys without a terminal";
}

TEST(HeadlessBackend, AWaitForAKeyEndsAtOnce) {
  HeadlessBackend backend;
  Console console(backend);
  console.sleepOrKey(0);  // would never end if nothing came
  EXPECT_FALSE(backend.canSetPalette());
}

}  // namespace
}  // namespace tunedeck
