// SPDX-License-Identifier: GPL-3.0-or-later
// Generated test signals.
#include "tools/signal_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelbrahost {

// Only copies the settings; position_ starts at frame 0 and random_ at its fixed seed, so two
// generators with equal settings yield the same frames.
GeneratedSignal::GeneratedSignal(const GeneratorSettings& settings) : settings_(settings) {}

float GeneratedSignal::sample() {
  // Reads the position without advancing it; read() moves position_ forward once per frame, so
  // both planes get the same value.
  const std::int64_t n = position_;
  switch (settings_.waveform) {
    case Waveform::sine: {
      // The phase is taken modulo one period in double precision so that long
      // runs keep a clean tone.
      const double cycles = static_cast<double>(n) * settings_.frequency / settings_.sampleRate;
      // Example: at 44100 Hz and 441 Hz, frame 150 gives 1.5 cycles and a phase of 0.5, half a
      // period.
      const double phase = cycles - std::floor(cycles);
      return static_cast<float>(settings_.amplitude * std::sin(2.0 * std::numbers::pi * phase));
    }
    case Waveform::noise: {
      // The engine random_ starts from a fixed seed, so every run yields the same noise sequence.
      std::uniform_real_distribution<double> uniform(-1.0, 1.0);
      return static_cast<float>(settings_.amplitude * uniform(random_));
    }
    case Waveform::clicks: {
      if (settings_.clickPeriod <= 0 || n < settings_.clickOffset) return 0.0f;
      // Example: offset 10 and period 100 put clicks at frames 10, 110 and 210; a period of 0 or
      // less gives silence.
      return (n - settings_.clickOffset) % settings_.clickPeriod == 0 ? static_cast<float>(settings_.amplitude) : 0.0f;
    }
    case Waveform::silence: return 0.0f;
  }
  return 0.0f;
}

int GeneratedSignal::read(float* left, float* right, int frames) {
  int count = std::max(frames, 0);
  // A finite source stops at settings_.frames; count is clamped on each call, so position_ never
  // passes it and later calls answer 0.
  if (settings_.frames >= 0) count = static_cast<int>(std::min<std::int64_t>(count, settings_.frames - position_));
  for (int i = 0; i < count; ++i) {
    const float value = sample();
    left[i] = value;
    right[i] = value;
    ++position_;
  }
  return count;
}

int CutSignal::read(float* left, float* right, int frames) {
  // left_ counts the frames still allowed and shrinks only by what the inner source delivered.
  const int want = static_cast<int>(std::min<std::int64_t>(std::max(frames, 0), left_));
  const int got = want > 0 ? inner_.read(left, right, want) : 0;
  left_ -= got;
  return got;
}

std::int64_t CutSignal::totalFrames() const {
  const std::int64_t total = inner_.totalFrames();
  // An endless inner source makes the cut length the total.
  return total < 0 ? left_ : std::min(total, left_);
}

}  // namespace kelbrahost
