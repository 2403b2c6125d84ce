// SPDX-License-Identifier: GPL-3.0-or-later
// Level statistics for kelbra-host's closing report.
#include "tools/level_meter.h"

#include <algorithm>
#include <cmath>

namespace kelbrahost {

// At 1e-6 and below the result is the -120 dB floor, which is also what 20·log10(1e-6) gives, so
// there is no jump at the edge; for example 0.5 gives about -6.02 dB.
double decibels(double linear) { return linear > 1e-6 ? 20.0 * std::log10(linear) : -120.0; }

// At least one frame per window, so the window count and the division in record() stay defined.
LevelMeter::LevelMeter(double sampleRate, int windowFrames)
    : sampleRate_(sampleRate), windowFrames_(std::max(windowFrames, 1)) {}

// The channels' squares are averaged per frame; peaks are taken over both channels. Only whole
// windows of output enter windowRms_; a partly filled tail at the end is never recorded.
void LevelMeter::record(const float* inL, const float* inR, const float* outL, const float* outR, int frames) {
  for (int i = 0; i < frames; ++i) {
    const double a = inL[i], b = inR[i], c = outL[i], d = outR[i];
    inSquares_ += (a * a + b * b) / 2.0;
    const double out = (c * c + d * d) / 2.0;
    outSquares_ += out;
    inPeak_ = std::max({inPeak_, std::fabs(a), std::fabs(b)});
    outPeak_ = std::max({outPeak_, std::fabs(c), std::fabs(d)});
    windowSquares_ += out;
    // For example, 4800-frame windows at 48 kHz give ten window values per second.
    if (++windowFill_ == windowFrames_) {
      windowRms_.push_back(std::sqrt(windowSquares_ / windowFrames_));
      windowSquares_ = 0.0;
      windowFill_ = 0;
    }
  }
  frames_ += frames;
}

LevelSummary LevelMeter::summary() const {
  LevelSummary s;
  // With no frames recorded, every figure stays zero.
  if (frames_ == 0) return s;
  s.inputRms = std::sqrt(inSquares_ / static_cast<double>(frames_));
  s.outputRms = std::sqrt(outSquares_ / static_cast<double>(frames_));
  s.inputPeak = inPeak_;
  s.outputPeak = outPeak_;
  // A window counts as live above an RMS of 1e-4, about -80 dB.
  auto alive = std::find_if(windowRms_.begin(), windowRms_.end(), [](double w) { return w > 1e-4; });
  // The first live window straddles the echo's arrival; it is only partly filled.
  if (alive != windowRms_.end()) ++alive;
  // Without a full live window or with silent input, only the overall RMS and peaks are reported.
  if (alive == windowRms_.end() || s.inputRms <= 0.0) return s;
  std::vector<double> gains;
  for (auto it = alive; it != windowRms_.end(); ++it) gains.push_back(*it / s.inputRms);
  const auto [lo, hi] = std::minmax_element(gains.begin(), gains.end());
  s.windowMin = *lo;
  s.windowMax = *hi;
  // Upward crossings of the middle with 10% hysteresis, so window-to-window
  // ripple on a steady level does not count as swinging.
  const double middle = (*lo + *hi) / 2.0;
  const double margin = (*hi - *lo) * 0.1;
  // A spread below 10% of the maximum counts as steady: gains between 0.95 and 1.0 differ by 0.05,
  // which is less than 0.1, so no swing rate is given.
  if (*hi - *lo < 0.1 * *hi) return s;
  int crossings = 0;
  // The starting side is judged against the bare middle, without the margin.
  bool below = gains.front() < middle;
  std::size_t first = 0, last = 0;
  for (std::size_t i = 0; i < gains.size(); ++i) {
    if (below && gains[i] > middle + margin) {
      below = false;
      // Remembers the windows of the first and last upward crossings, since the rate is measured
      // between them.
      if (crossings++ == 0) first = i;
      last = i;
    } else if (!below && gains[i] < middle - margin) {
      below = true;
    }
  }
  // Crossings in windows 10, 30 and 50, with 480-frame windows at 48 kHz, span 40·480/48000 = 0.4
  // s; the 2 intervals over it give 5 swings per second.
  if (crossings >= 3 && last > first) {
    const double seconds = static_cast<double>(last - first) * windowFrames_ / sampleRate_;
    s.swingsPerSecond = (crossings - 1) / seconds;
  }
  return s;
}

}  // namespace kelbrahost
