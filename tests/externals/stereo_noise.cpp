// SPDX-License-Identifier: GPL-3.0-or-later
// Reproducible stereo noise.
#include "tests/externals/stereo_noise.h"

namespace pdtest {

void fillStereoNoise(std::uint32_t seed, std::vector<float>& left, std::vector<float>& right) {
  // The lambda advances the by-value parameter, so the caller's seed is untouched. Unsigned
  // wraparound gives modulus 2^32, and the top 24 bits convert exactly to [0, 1) before the shift
  // by 0.5.
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
  };
  // Draws alternate, so frame i takes draws 2i and 2i+1.
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = noise();
    right[i] = noise();
  }
}

}  // namespace pdtest
