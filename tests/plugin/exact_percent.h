// SPDX-License-Identifier: GPL-3.0-or-later
// The percent texts of the level displays, worked out on the exact rational
// value of a float with integer arithmetic: an independent check of the
// plug-in's and the editor's floating-point computations.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace testing_support {

// value x 100 as the fraction numerator / 2^shift, exact; nothing for values
// beyond about 2^30 (never a percent text), and 0 / 1 for products far below
// one hundredth, whose texts are those of 0.
struct Hundredfold {
  std::int64_t numerator;  // |numerator| < 2^61
  int shift;               // 0..60
};

inline std::optional<Hundredfold> hundredfold(float value) {
  if (!std::isfinite(value)) return std::nullopt;
  int exponent = 0;
  const float fraction = std::frexp(value, &exponent);  // value = fraction x 2^exponent, |fraction| in [0.5, 1)
  const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 24));  // exact: 24 bits
  int e = exponent - 24;                                                      // value = mantissa x 2^e
  const std::int64_t n = mantissa * 100;                                      // |n| < 2^31
  if (e >= 0) {
    if (e > 29) return std::nullopt;
    return Hundredfold{n * (std::int64_t{1} << e), 0};
  }
  if (-e > 60) return Hundredfold{0, 0};  // |value x 100| < 2^-29
  return Hundredfold{n, -e};
}

// value x 100, truncated toward zero.
inline std::optional<std::int64_t> exactTruncatedPercent(float value) {
  const auto h = hundredfold(value);
  if (!h) return std::nullopt;
  return h->numerator / (std::int64_t{1} << h->shift);  // C++ division truncates toward zero
}

// value x 100 + 1/2, truncated toward zero.
inline std::optional<std::int64_t> exactRoundedPercent(float value) {
  const auto h = hundredfold(value);
  if (!h) return std::nullopt;
  // (2 x numerator + 2^shift) / 2^(shift + 1); both terms below 2^62.
  return (2 * h->numerator + (std::int64_t{1} << h->shift)) / (std::int64_t{1} << (h->shift + 1));
}

}  // namespace testing_support
