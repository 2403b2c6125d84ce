// SPDX-License-Identifier: GPL-3.0-or-later
// Click-train round trip measurement.
#include "tools/round_trip.h"

#include <algorithm>
#include <cmath>

namespace kelbrahost {

// With a latency of 256 and blocks of 64, expected is 512 + 128 + 128 = 768 frames; at 48 kHz the
// period is max(1536, 12000) = 12000.
ClickTrain clickTrainFor(int latencyFrames, int blockFrames, double sampleRate) {
  ClickTrain train;
  // Two latencies, a host block and a Pd block on each side, and room for the
  // scheduling jitter of two processes on their own clocks.
  const auto expected = static_cast<std::int64_t>(2 * latencyFrames + 2 * blockFrames + 128);
  const auto quarterSecond = static_cast<std::int64_t>(sampleRate / 4.0);
  train.period = std::max<std::int64_t>(2 * expected, quarterSecond);
  train.offset = std::max<std::int64_t>(blockFrames, 64);
  return train;
}

RoundTripMeter::RoundTripMeter(const ClickTrain& train) : train_(train) {}

// Keeps every returned sample of the run, so memory grows with its length.
void RoundTripMeter::record(const float* output, int frames) {
  if (frames > 0) returned_.insert(returned_.end(), output, output + frames);
}

std::optional<RoundTrip> RoundTripMeter::result(double threshold) const {
  // No clicks were sent when the period or the amplitude is zero.
  if (train_.period <= 0 || train_.amplitude == 0.0f) return std::nullopt;
  const auto total = static_cast<std::int64_t>(returned_.size());
  std::vector<std::int64_t> lags;
  std::vector<double> gains;
  RoundTrip trip;
  // Only clicks whose whole period lies within the recording count; each echo is looked for from
  // its click up to the next one.
  for (std::int64_t click = train_.offset; click + train_.period <= total; click += train_.period) {
    ++trip.clicks;
    std::int64_t best = -1;
    float height = 0.0f;
    // The first loudest sample wins on ties, since the comparison is strict.
    for (std::int64_t i = click; i < click + train_.period; ++i) {
      const float v = std::fabs(returned_[static_cast<std::size_t>(i)]);
      if (v > height) {
        height = v;
        best = i;
      }
    }
    const double gain = height / std::fabs(train_.amplitude);
    // Clicks whose echo is below the threshold are counted in clicks but not in echoes.
    if (best < 0 || gain < threshold) continue;
    lags.push_back(best - click);
    gains.push_back(gain);
  }
  if (lags.empty()) return std::nullopt;
  trip.echoes = static_cast<int>(lags.size());
  std::vector<std::int64_t> sorted = lags;
  std::sort(sorted.begin(), sorted.end());
  // The median; with an even count it is the upper one of the middle two.
  trip.lag = sorted[sorted.size() / 2];
  trip.minLag = sorted.front();
  trip.maxLag = sorted.back();
  std::sort(gains.begin(), gains.end());
  trip.gain = gains[gains.size() / 2];
  return trip;
}

}  // namespace kelbrahost
