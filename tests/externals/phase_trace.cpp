// SPDX-License-Identifier: GPL-3.0-or-later
// The quadrature time code.
#include "tests/externals/phase_trace.h"

#include <cmath>
#include <numbers>

namespace pdtest {

// Reducing k modulo kPeriod first keeps the phase within one turn, so a large k loses no precision
// in the double. A negative k gives a negative remainder, which sin and cos treat the same as its
// positive equivalent.
void PhaseTrace::encode(std::int64_t k, float& left, float& right) const {
  const double phase = 2 * std::numbers::pi * static_cast<double>(k % kPeriod) / static_cast<double>(kPeriod);
  left = static_cast<float>(amplitude_ * std::sin(phase));
  right = static_cast<float>(amplitude_ * std::cos(phase));
}

// The amplitude is the pair's radius over the expected amplitude, so it is 1 for an intact frame.
// atan2(left, right) recovers the encoded phase in (-pi, pi], so carried lies in (-kPeriod/2,
// kPeriod/2]. For example, input frame 5 read at t = 105 gives carried 5 and lag 100.
PhaseTrace::Reading PhaseTrace::decode(std::int64_t t, float left, float right, double gain) const {
  Reading r;
  r.amplitude = std::hypot(static_cast<double>(left), static_cast<double>(right)) / (amplitude_ * gain);
  const double period = static_cast<double>(kPeriod);
  const double carried =
      std::atan2(static_cast<double>(left), static_cast<double>(right)) / (2 * std::numbers::pi) * period;
  r.lag = std::fmod(static_cast<double>(t % kPeriod) - carried, period);
  // fmod keeps the sign of its dividend, so a negative remainder needs one period added to land in
  // [0, kPeriod). This happens when t has wrapped past kPeriod but the carried frame has not.
  if (r.lag < 0) r.lag += period;
  return r;
}

}  // namespace pdtest
