// SPDX-License-Identifier: GPL-3.0-or-later
// The console hint of an object without -adapt whose other side runs at
// another rate than Pd, or drifts fast enough to use up the ring's margin
// within ten minutes. Plain text from a rate measurement; Pd posts it.
//
// NOT real-time safe (builds a string): call from a Pd clock only.
#pragma once

#include <cstdint>
#include <string>

#include "externals/common/rate_meter.h"

namespace externals {

struct HintInput {
  const char* object = "";  // "keltap" or "kelfeed"
  const char* id = "";
  bool reader = true;  // keltap~ reads its ring, kelfeed~ writes its ring
  double pdRate = 44100;
  std::int32_t latency = 0;
  std::uint32_t otherBlock = 0;  // the other side's step, frames
  RateMeter::Estimate estimate;
};

// The hint, or empty while there is nothing (yet) to say.
std::string rateHint(const HintInput& in);

}  // namespace externals
