#include "sound/device/ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace tunedeck {
namespace {

template <typename T, std::size_t N>
std::vector<T> entries(const Ring<T, N>& ring) {
  std::vector<T> out;
  for (std::size_t i = 0; i < ring.size(); ++i) out.push_back(ring[i]);
  return out;
}

// Round and round the end of the array: the oldest first whatever the
// wrap, a full ring losing its oldest, both ends taken from.
TEST(Ring, KeepsTheNewestInOrderAcrossTheWrap) {
  Ring<int, 3> ring;
  EXPECT_TRUE(ring.empty());
  for (int i = 1; i <= 5; ++i) ring.push_back(i);
  EXPECT_TRUE(ring.full());
  EXPECT_EQ(entries(ring), (std::vector<int>{3, 4, 5}));
  ring.pop_front();
  ring.push_back(6);
  ring.back() = 7;
  EXPECT_EQ(entries(ring), (std::vector<int>{4, 5, 7}));
  ring.pop_back();
  ring.pop_front();
  EXPECT_EQ(entries(ring), (std::vector<int>{5}));
  EXPECT_EQ(ring.front(), 5);
  ring.pop_front();
  EXPECT_TRUE(ring.empty());
  ring.push_back(8);
  EXPECT_EQ(entries(ring), (std::vector<int>{8}));
}

}  // namespace
}  // namespace tunedeck
