// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time pacing on the monotonic clock.
#include "tools/realtime_pacer.h"

#include <thread>

namespace kelbrahost {

// The ppm scales the rate: 48000 Hz at +100 ppm becomes 48004.8 frames per second, so deadlines
// come a little earlier.
RealtimePacer::RealtimePacer(double sampleRate, bool enabled, double clockPpm)
    : sampleRate_(sampleRate * (1.0 + 1e-6 * clockPpm)), enabled_(enabled) {}

void RealtimePacer::waitUntilDue(std::int64_t frames) {
  if (!enabled_) return;
  // The clock starts at the first call, so frame 0 is due at once.
  if (!started_) {
    start_ = std::chrono::steady_clock::now();
    started_ = true;
  }
  // The deadline is counted from the start, not from the last wake-up; sleep_until returns at once
  // when it has already passed.
  const auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(dueAfter(frames));
  std::this_thread::sleep_until(due);
}

// For example, 24000 frames at 48000 Hz are due after 0.5 s.
std::chrono::duration<double> RealtimePacer::dueAfter(std::int64_t frames) const {
  return std::chrono::duration<double>(static_cast<double>(frames) / sampleRate_);
}

}  // namespace kelbrahost
