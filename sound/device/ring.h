#pragma once
// A fixed ring of at most N entries, oldest first, for a queue that the
// audio thread reads without allocating.

#include <array>
#include <cstddef>

namespace tunedeck {

template <typename T, std::size_t N>
class Ring {
 public:
  static constexpr std::size_t kCapacity = N;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == N; }

  // The i-th entry from the oldest; i < size().
  T& operator[](std::size_t i) { return entries_[(first_ + i) % N]; }
  const T& operator[](std::size_t i) const { return entries_[(first_ + i) % N]; }
  T& front() { return (*this)[0]; }
  T& back() { return (*this)[count_ - 1]; }
  const T& back() const { return (*this)[count_ - 1]; }

  // Appends after the newest; a full ring first loses its oldest entry.
  void push_back(const T& entry) {
    if (full()) pop_front();
    entries_[(first_ + count_) % N] = entry;
    ++count_;
  }
  void pop_front() {
    first_ = (first_ + 1) % N;
    --count_;
  }
  void pop_back() { --count_; }

 private:
  std::array<T, N> entries_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace tunedeck
