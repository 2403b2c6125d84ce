// SPDX-License-Identifier: GPL-3.0-or-later
// The rate of a counter over the last few seconds, for kelbra-monitor: a
// least-squares line through (time, counter) over a sliding window, sampled
// when the counter moves, so that the block steps of the side that advances
// it do not show as noise and a start-up transient leaves the figure once it
// has left the window.
//
// NOT real-time safe (allocates); single-thread use.
#pragma once

#include <cstdint>
#include <deque>

namespace kelbramonitor {

class RecentRate {
 public:
  // `windowMicros`: how far back the line reaches; `spacingMicros`: the least
  // time between two kept samples.
  explicit RecentRate(std::int64_t windowMicros = 5000000, std::int64_t spacingMicros = 10000)
      : window_(windowMicros), spacing_(spacingMicros) {}

  // One poll: the counter as read at `micros` (never earlier than the last). A counter that steps back or
  // jumps by more than a ring's worth of seconds is a reset: the window
  // starts again from here.
  void observe(std::int64_t micros, std::uint32_t count);

  struct Estimate {
    bool valid = false;
    double perSecond = 0;    // counts per second
    double spanSeconds = 0;  // between the oldest and newest sample in use
  };
  Estimate estimate() const;

 private:
  struct Sample {
    std::int64_t micros;
    std::int64_t count;  // unwrapped
  };
  std::int64_t window_, spacing_;
  bool started_ = false;
  std::uint32_t last_ = 0;
  std::int64_t lastPoll_ = 0;
  std::int64_t unwrapped_ = 0;
  std::deque<Sample> samples_;
};

}  // namespace kelbramonitor
