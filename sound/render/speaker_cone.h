#pragma once
// The cone of the PC's small loudspeaker, as a filter after the band-limited
// wave: it gives next to nothing below about 120 Hz, DC included, and little
// above 4.5 kHz. Each side is a third-order Butterworth (a second-order and a
// first-order section, by the bilinear transform); a gain puts back what the
// cone takes from a 440 Hz square, so the voice is as loud as the clean one.

#include <array>
#include <span>

namespace tunedeck {

inline constexpr double kConeHighPassHertz = 120;
inline constexpr double kConeLowPassHertz = 4500;

class SpeakerCone {
 public:
  explicit SpeakerCone(int sampleRate);

  // Forgets what sounded before: the next sample comes after silence.
  void reset();
  // Filters the samples in place, carrying on from the call before.
  void process(std::span<float> samples);

  // The gain that matches the loudness of the clean voice.
  double gain() const { return gain_; }

 private:
  // One section in transposed direct form II; a first-order one has b2 = a2 = 0.
  struct Section {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double s1 = 0, s2 = 0;
    double step(double x);
  };

  double responseAt(double frequency) const;

  int rate_;
  std::array<Section, 4> sections_;
  double gain_ = 1;
};

}  // namespace tunedeck
