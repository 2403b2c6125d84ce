// SPDX-License-Identifier: GPL-3.0-or-later
// Holds a block loop to the sample rate's real-time pace, as an audio
// device's callback would be, so that Pd on its own clock keeps up.
#pragma once

#include <chrono>
#include <cstdint>

namespace kelbrahost {

class RealtimePacer {
 public:
  // `clockPpm`: the clock this loop stands for runs that many parts per
  // million fast against the system's (negative: slow).
  RealtimePacer(double sampleRate, bool enabled, double clockPpm = 0);
  // Sleeps until `frames` frames are due since the first call. Deadlines are
  // absolute, so a late block does not delay the ones after it.
  void waitUntilDue(std::int64_t frames);
  // How long after the first call `frames` frames are due.
  std::chrono::duration<double> dueAfter(std::int64_t frames) const;

 private:
  double sampleRate_;
  bool enabled_;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kelbrahost
