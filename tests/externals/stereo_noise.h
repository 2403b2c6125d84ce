// SPDX-License-Identifier: GPL-3.0-or-later
// Reproducible stereo noise, the input of the tests that run kelbra.so against
// a real pd.
#pragma once

#include <cstdint>
#include <vector>

namespace pdtest {

// Fills `left` and `right` (of equal length) with noise in [-0.5, 0.5) from a
// linear congruential generator started at `seed`, drawing left and right in
// turn: one seed always gives the same pair.
void fillStereoNoise(std::uint32_t seed, std::vector<float>& left, std::vector<float>& right);

}  // namespace pdtest
