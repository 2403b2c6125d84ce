// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the rate of the other side of a ring against our own frames: a
// least-squares line through (our frames, the other side's counter), sampled
// when the other counter moves, so that the other side's block size does not
// show as a sawtooth in the samples.
//
// Real-time safe: observe() is a few additions per call; nothing allocates.
// Single-thread use (Pd's scheduler thread runs both perform and clocks).
#pragma once

#include <cstdint>

namespace externals {

class RateMeter {
 public:
  // `spacing`: the least own frames between two kept samples.
  explicit RateMeter(std::int64_t spacing = 4096) noexcept : spacing_(spacing) {}

  void restart() noexcept;
  // Once per block: our running frame total and the other side's counter as
  // read now. A counter that steps back, or jumps by more than `maxJump`, is a
  // reset of the ring: the measurement starts again from here.
  void observe(std::int64_t ownFrames, std::uint32_t otherCount) noexcept;

  struct Estimate {
    bool valid = false;
    double ratio = 0;       // other frames per own frame
    double sigma = 0;       // its standard error, from the residuals
    double spanFrames = 0;  // own frames between the first and last sample
    std::int64_t samples = 0;
  };
  Estimate estimate() const noexcept;

  // Own frames since the other counter last moved (0 while it moves).
  std::int64_t framesSinceMove() const noexcept { return lastOwn_ - lastMoveOwn_; }
  // The smallest step of the other counter seen lately: its block size.
  std::uint32_t otherBlock() const noexcept;
  std::int64_t restarts() const noexcept { return restarts_; }

  static constexpr std::int32_t kMaxJump = 1 << 20;

 private:
  void addSample(double x, double y) noexcept;

  std::int64_t spacing_;
  bool started_ = false;
  std::uint32_t lastCount_ = 0;
  std::int64_t unwrapped_ = 0;
  std::int64_t firstOwn_ = 0;
  std::int64_t lastOwn_ = 0;
  std::int64_t lastMoveOwn_ = 0;
  std::int64_t lastSampleOwn_ = 0;
  std::int64_t restarts_ = 0;
  // Running means and co-moments (Welford), numerically safe over hours.
  std::int64_t n_ = 0;
  double meanX_ = 0, meanY_ = 0, sxx_ = 0, sxy_ = 0, syy_ = 0;
  // Smallest step in the current and the previous window of `spacing_ * 8`.
  std::uint32_t stepNow_ = 0, stepBefore_ = 0;
  std::int64_t stepWindowStart_ = 0;
};

}  // namespace externals
