// SPDX-License-Identifier: GPL-3.0-or-later
// Time written into the audio itself, for links that resample: the input is
// a slow quadrature pair (left A sin, right A cos of 2 pi k / period), which a
// resampler carries through unchanged but for its delay. Any returned frame
// then tells which input frame it carries (its phase) and whether it is a
// whole signal (its amplitude): a dropout shows as a fall in amplitude, a
// skipped or stale frame as a jump in the round trip.
#pragma once

#include <cstdint>

namespace pdtest {

class PhaseTrace {
 public:
  // 2^17 frames (2.7 s at 48 kHz): far longer than any round trip plus a ring
  // lap, so a lap-old frame stands out rather than wrapping onto the expected
  // round trip.
  static constexpr std::int64_t kPeriod = 1 << 17;

  explicit PhaseTrace(double amplitude) : amplitude_(amplitude) {}

  // The input pair for frame k.
  void encode(std::int64_t k, float& left, float& right) const;

  struct Reading {
    double amplitude = 0;  // relative to the input's amplitude
    double lag = 0;        // frames from the carried input frame to `t`, in [0, kPeriod)
  };
  // What output frame t, holding (left, right), carries; `gain` is the gain
  // the path applies to the amplitude.
  Reading decode(std::int64_t t, float left, float right, double gain) const;

 private:
  double amplitude_;
};

}  // namespace pdtest
