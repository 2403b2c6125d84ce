// SPDX-License-Identifier: GPL-3.0-or-later
// The other side's rate from its counter, against our own frames.
#include "externals/common/rate_meter.h"

#include <cmath>

namespace externals {

void RateMeter::restart() noexcept {
  started_ = false;
  n_ = 0;
  meanX_ = meanY_ = sxx_ = sxy_ = syy_ = 0;
  unwrapped_ = 0;
  stepNow_ = stepBefore_ = 0;
}

void RateMeter::addSample(double x, double y) noexcept {
  ++n_;
  const double dx = x - meanX_;
  const double dy = y - meanY_;
  meanX_ += dx / static_cast<double>(n_);
  meanY_ += dy / static_cast<double>(n_);
  sxx_ += dx * (x - meanX_);
  sxy_ += dx * (y - meanY_);
  syy_ += dy * (y - meanY_);
}

void RateMeter::observe(std::int64_t ownFrames, std::uint32_t otherCount) noexcept {
  lastOwn_ = ownFrames;
  if (!started_) {
    started_ = true;
    lastCount_ = otherCount;
    firstOwn_ = lastMoveOwn_ = stepWindowStart_ = ownFrames;
    // The first sample waits for the first move: the counter stands anywhere
    // in the other side's block until then.
    lastSampleOwn_ = ownFrames - spacing_;
    return;
  }
  const auto step = static_cast<std::int32_t>(otherCount - lastCount_);
  if (step == 0) return;
  if (step < 0 || step > kMaxJump) {
    ++restarts_;
    restart();
    observe(ownFrames, otherCount);
    return;
  }
  lastCount_ = otherCount;
  lastMoveOwn_ = ownFrames;
  unwrapped_ += step;
  const auto s = static_cast<std::uint32_t>(step);
  if (stepNow_ == 0 || s < stepNow_) stepNow_ = s;
  if (ownFrames - stepWindowStart_ >= 8 * spacing_) {
    stepBefore_ = stepNow_;
    stepNow_ = 0;
    stepWindowStart_ = ownFrames;
  }
  if (ownFrames - lastSampleOwn_ >= spacing_) {
    lastSampleOwn_ = ownFrames;
    addSample(static_cast<double>(ownFrames - firstOwn_), static_cast<double>(unwrapped_));
  }
}

std::uint32_t RateMeter::otherBlock() const noexcept {
  if (stepNow_ == 0) return stepBefore_;
  if (stepBefore_ == 0) return stepNow_;
  return stepNow_ < stepBefore_ ? stepNow_ : stepBefore_;
}

RateMeter::Estimate RateMeter::estimate() const noexcept {
  Estimate e;
  e.samples = n_;
  if (n_ < 3 || sxx_ <= 0) return e;
  e.valid = true;
  e.ratio = sxy_ / sxx_;
  const double residual = std::fmax(0.0, syy_ - sxy_ * e.ratio) / static_cast<double>(n_ - 2);
  e.sigma = std::sqrt(residual / sxx_);
  // The running means put the span at about sqrt(12 sxx / n).
  e.spanFrames = std::sqrt(12.0 * sxx_ / static_cast<double>(n_));
  return e;
}

}  // namespace externals
