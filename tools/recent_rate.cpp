// SPDX-License-Identifier: GPL-3.0-or-later
// A counter's rate over a sliding window.
#include "tools/recent_rate.h"

namespace kelbramonitor {
namespace {

// Larger forward steps than this between two polls are resets, not progress:
// about ten seconds at the highest rate a host offers.
constexpr std::int32_t kMaxStep = 1 << 21;

}  // namespace

void RecentRate::observe(std::int64_t micros, std::uint32_t count) {
  const std::int64_t previousPoll = lastPoll_;
  lastPoll_ = micros;
  if (!started_) {
    started_ = true;
    last_ = count;
    // The first sample waits for the first move: until then the counter
    // stands anywhere within its side's block.
    return;
  }
  const auto step = static_cast<std::int32_t>(count - last_);
  if (step == 0) return;
  last_ = count;
  // The move happened between the last poll and this one: its middle is the
  // best guess, and is not biased late.
  micros = previousPoll + (micros - previousPoll) / 2;
  if (step < 0 || step > kMaxStep) {
    samples_.clear();
    unwrapped_ = 0;
  } else {
    unwrapped_ += step;
  }
  if (samples_.empty() || micros - samples_.back().micros >= spacing_) samples_.push_back({micros, unwrapped_});
  while (!samples_.empty() && micros - samples_.front().micros > window_) samples_.pop_front();
}

RecentRate::Estimate RecentRate::estimate() const {
  Estimate e;
  const auto n = static_cast<double>(samples_.size());
  if (samples_.size() < 3) return e;
  // Centred on the first sample to keep the sums small.
  const Sample& origin = samples_.front();
  double sx = 0, sy = 0;
  for (const Sample& s : samples_) {
    sx += static_cast<double>(s.micros - origin.micros);
    sy += static_cast<double>(s.count - origin.count);
  }
  const double mx = sx / n, my = sy / n;
  double sxx = 0, sxy = 0;
  for (const Sample& s : samples_) {
    const double dx = static_cast<double>(s.micros - origin.micros) - mx;
    sxx += dx * dx;
    sxy += dx * (static_cast<double>(s.count - origin.count) - my);
  }
  if (sxx <= 0) return e;
  e.valid = true;
  e.perSecond = 1e6 * sxy / sxx;
  e.spanSeconds = 1e-6 * static_cast<double>(samples_.back().micros - origin.micros);
  return e;
}

}  // namespace kelbramonitor
