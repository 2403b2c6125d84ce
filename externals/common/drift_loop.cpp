// SPDX-License-Identifier: GPL-3.0-or-later
// The PI loop on the ring distance.
#include "externals/common/drift_loop.h"

#include <algorithm>
#include <cmath>

namespace externals {

void DriftLoop::start(double ringRate, double pdRate, int blockFrames, double speed) noexcept {
  ringRate_ = ringRate > 0 ? ringRate : 44100;
  blockSeconds_ = (blockFrames > 0 ? blockFrames : 64) / (pdRate > 0 ? pdRate : 44100);
  alpha_ = 1.0 - std::exp(-blockSeconds_ / kFilterSeconds);
  integral_ = std::clamp(speed, -kMaxSpeed, kMaxSpeed);
  speed_ = integral_;
  blocks_ = 0;
  realigned();
}

void DriftLoop::realigned() noexcept {
  for (double& s : stage_) s = 0;
}

double DriftLoop::update(double lag) noexcept {
  if (!std::isfinite(lag)) lag = 0;
  double x = lag;
  for (double& s : stage_) {
    s += alpha_ * (x - s);
    x = s;
  }
  const double error = std::clamp(x, -kClampFrames, kClampFrames);
  // Narrow geometrically between the two bandwidths.
  const double t = seconds();
  const double k = std::clamp((t - kNarrowFrom) / (kNarrowUntil - kNarrowFrom), 0.0, 1.0);
  const double omega = kSettlingOmega * std::pow(kLockedOmega / kSettlingOmega, k);
  // For lag' = -ringRate * speed: speed = kp e + ki integral(e) puts both
  // poles at -omega (critical damping).
  const double kp = 2 * kDamping * omega / ringRate_;
  const double ki = omega * omega / ringRate_;
  integral_ = std::clamp(integral_ + ki * error * blockSeconds_, -kMaxSpeed, kMaxSpeed);
  speed_ = std::clamp(kp * error + integral_, -kMaxSpeed, kMaxSpeed);
  ++blocks_;
  return speed_;
}

}  // namespace externals
