// SPDX-License-Identifier: GPL-3.0-or-later
// The control loop that holds a ring's distance: a PI controller on the
// distance error, behind a four-pole low-pass that removes the sawtooth the
// other side's block size leaves in the error. Its output is a speed: how much
// faster (positive) or slower than nominal our side should move through the
// ring.
//
// The loop starts with a wide bandwidth to settle quickly, then narrows, so
// that once locked it follows slow drift and barely answers the error burst
// of a stall. The filtered error is clamped before it reaches the controller
// for the same reason. Its smooth output keeps the resampler's ratio free of
// modulation that would show as sidebands.
//
// Real-time safe: arithmetic only. Single-thread use.
#pragma once

#include <cstdint>

namespace externals {

class DriftLoop {
 public:
  // Gains for our side's frame rate on the ring (`ringRate`), updates once per
  // Pd block of `blockFrames` at `pdRate`; `speed` is where the integrator
  // starts (a measured drift, or 0).
  void start(double ringRate, double pdRate, int blockFrames, double speed) noexcept;
  // After a jump of the distance: the filters forget the old error; the
  // integrator keeps the drift it has learnt.
  void realigned() noexcept;
  // One block: `lag` is how many frames our side trails its target position
  // on the ring. Answers the new speed.
  double update(double lag) noexcept;

  double speed() const noexcept { return speed_; }
  double filteredLag() const noexcept { return stage_[kStages - 1]; }
  double seconds() const noexcept { return static_cast<double>(blocks_) * blockSeconds_; }

  // Loop bandwidths (natural frequency, rad/s) while settling and once
  // locked, and when the narrowing happens.
  static constexpr double kSettlingOmega = 0.5;
  static constexpr double kLockedOmega = 0.12;
  static constexpr double kNarrowFrom = 6.0, kNarrowUntil = 10.0;  // seconds
  static constexpr double kDamping = 1.0;
  static constexpr double kFilterSeconds = 0.08;  // per pole
  static constexpr double kClampFrames = 128;
  static constexpr double kMaxSpeed = 0.02;

 private:
  static constexpr int kStages = 4;
  double ringRate_ = 44100;
  double blockSeconds_ = 64.0 / 44100;
  double alpha_ = 0;
  double stage_[kStages] = {};
  double integral_ = 0;
  double speed_ = 0;
  std::int64_t blocks_ = 0;
};

}  // namespace externals
