// SPDX-License-Identifier: GPL-3.0-or-later
// A small spectrum analyser for the resampler tests: a Kaiser window with
// sidelobes far below the levels measured (about -150 dB), a radix-2 FFT, and
// the level of one tone and of the strongest spur beside it.
#pragma once

#include <cstddef>
#include <vector>

namespace spectrum {

struct ToneReading {
  double amplitude = 0;  // of the tone, from the energy of its main lobe
  double spurDb = -400;  // strongest bin outside the tone's lobes, relative to the tone's peak bin
  double spurAt = 0;     // where, in cycles per frame
};

// `signal` holds a power-of-two number of frames of one channel; `tone` is in
// cycles per frame.
ToneReading readTone(const std::vector<double>& signal, double tone);

}  // namespace spectrum
