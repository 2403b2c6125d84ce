// SPDX-License-Identifier: GPL-3.0-or-later
// The -adapt path: resampler, measurement and loop around the ring.
#include "externals/common/adaptive_link.h"

#include <zita-resampler/vresampler.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace externals {
namespace {

inline float finiteOrZero(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }

// Frames by which `a` is ahead of `b`, for counters that wrap modulo 2^32.
inline std::int32_t ahead(std::uint32_t a, std::uint32_t b) noexcept { return static_cast<std::int32_t>(a - b); }

// A latency word from another process, kept inside the ring.
inline std::int32_t saneLatency(std::int32_t latency) noexcept {
  return std::clamp<std::int32_t>(latency, 0, static_cast<std::int32_t>(channel::kRingFrames));
}

}  // namespace

AdaptiveLink::AdaptiveLink(Side side) noexcept : side_(side) {}
AdaptiveLink::~AdaptiveLink() = default;
AdaptiveTap::AdaptiveTap() noexcept : AdaptiveLink(Side::reader) {}
AdaptiveFeed::AdaptiveFeed() noexcept : AdaptiveLink(Side::writer) {}

bool AdaptiveLink::prepare(double pdRate, int blockFrames) noexcept {
  if (!(pdRate >= 1000 && pdRate <= 1e6) || blockFrames <= 0) {
    active_ = nullptr;
    return false;
  }
  if (active_ && pdRate == pdRate_ && blockFrames == blockFrames_) return true;
  try {
    active_ = nullptr;
    count_ = 0;
    same_ = -1;
    auto add = [&](double other) {
      for (int i = 0; i < count_; ++i) {
        if (rates_[i] == other) return;
      }
      // The ratio is output over input frames.
      const double ratio = side_ == Side::reader ? pdRate / other : other / pdRate;
      if (!resamplers_[count_]) resamplers_[count_] = std::make_unique<VResampler>();
      if (resamplers_[count_]->setup(ratio, 2, kFilterHalfLength, kFilterCutoff) != 0) return;
      resamplers_[count_]->set_rrfilt(blockFrames);
      rates_[count_++] = other;
    };
    add(pdRate);
    for (double rate : kNominalRates) add(rate);
    if (count_ == 0 || rates_[0] != pdRate) return false;
    same_ = 0;
    scratch_ = std::make_unique<float[]>(2 * static_cast<std::size_t>(blockFrames));
    blockFrames_ = blockFrames;
    pdRate_ = pdRate;
    locked_ = false;
    nominal_ = 0;
    active_ = resamplers_[same_].get();
    restart();
    return true;
  } catch (...) {
    active_ = nullptr;
    return false;
  }
}

void AdaptiveLink::restart() noexcept {
  counts_ = LinkCounts{};
  under_ = over_ = false;
  meter_.restart();
  ownFrames_ = 0;
  farOff_ = 0;
  if (active_) active_->reset();
  realignDue_ = locked_;
}

double AdaptiveLink::resamplerDelay() const noexcept { return active_ ? active_->inpdist() : 0; }

double AdaptiveLink::targetLag() const noexcept {
  // A reader keeps the writer's block-sized steps above its own position, a
  // writer keeps the reader's steps below it: either way the counters stand
  // half a step of the other side apart on average.
  return 0.5 * static_cast<double>(meter_.otherBlock());
}

void AdaptiveLink::lock() noexcept {
  const RateMeter::Estimate e = meter_.estimate();
  if (!e.valid) return;
  const double other = e.ratio * pdRate_;
  int best = same_;
  double bestDistance = 1e9;
  for (int i = 0; i < count_; ++i) {
    const double d = std::fabs(std::log(other / rates_[i]));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  // Beyond what the loop can trim, the rate is none of the known ones: keep
  // measuring (the object passes audio at ratio 1, as without -adapt).
  if (bestDistance > DriftLoop::kMaxSpeed) return;
  active_ = resamplers_[best].get();
  nominal_ = rates_[best];
  loop_.start(nominal_, pdRate_, blockFrames_, other / nominal_ - 1);
  locked_ = true;
  realignDue_ = true;
}

std::uint32_t AdaptiveLink::steer(std::uint32_t own, std::uint32_t other, int n) noexcept {
  meter_.observe(ownFrames_, other);
  ownFrames_ += n;
  if (!locked_) {
    if (static_cast<double>(ownFrames_) >= kMeasureSeconds * pdRate_) lock();
    if (!locked_) {
      active_->set_rratio(1.0);
      return own;
    }
  }
  const double target = targetLag();
  double lag = ahead(other, own) - target;
  const double farBound = std::max({2.0 * target + 2.0 * blockFrames_, 1024.0});
  farOff_ = std::fabs(lag) > farBound ? farOff_ + n : 0;
  if (realignDue_ || static_cast<double>(farOff_) > kFarOffSeconds * pdRate_) {
    // The other counter moves in steps; its smooth position is the last step
    // plus the frames due since it, less half a step. After a reset the
    // resampler takes (reader) or holds back (writer) a filter's length of
    // input before its first output frame; the jump makes room for that.
    const double ringPerPd = nominal_ / pdRate_;
    const double since = static_cast<double>(meter_.framesSinceMove()) * ringPerPd;
    const double fill = static_cast<double>(active_->inpsize() - 1) * (side_ == Side::reader ? -1.0 : ringPerPd);
    const double step = static_cast<double>(meter_.otherBlock());
    own = other + static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(since - step + fill)));
    active_->reset();
    loop_.realigned();
    // The jump after locking or a restart is the start; later ones mend.
    if (!realignDue_) ++counts_.realigns;
    realignDue_ = false;
    farOff_ = 0;
    lag = 0;
  }
  const double speed = loop_.update(lag);
  active_->set_rratio(side_ == Side::reader ? 1.0 / (1.0 + speed) : 1.0 + speed);
  return own;
}

void AdaptiveTap::process(const float* ring, channel::RingHeader& header, float* left, float* right, int n) noexcept {
  if (n <= 0) return;
  if (!active_) {
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    return;
  }
  const std::uint32_t written = channel::loadWord(header.writeCount);
  const std::int32_t latency = saneLatency(channel::loadLatency(header.latency));
  std::uint32_t read = steer(channel::loadWord(header.readCount), written, n);
  const std::uint32_t end = written + static_cast<std::uint32_t>(latency);  // first frame not yet written
  countEntry(ahead(end, read) > static_cast<std::int32_t>(channel::kRingFrames), over_, counts_.overruns);
  bool starved = false;
  VResampler& r = *active_;
  for (int done = 0; done < n;) {
    const int chunk = std::min(n - done, blockFrames_);
    r.out_data = scratch_.get();
    r.out_count = static_cast<unsigned>(chunk);
    // Each pass takes a run up to the ring's end or the writer's position;
    // where the writer is behind, the resampler is fed silence instead.
    for (int pass = 0; pass < 64 && r.out_count > 0; ++pass) {
      const std::int32_t available = ahead(end, read);
      const std::uint32_t position = channel::ringPosition(read);
      unsigned run;
      if (available > 0) {
        run = channel::framesToRingEnd(position, static_cast<std::uint32_t>(available));
        r.inp_data = const_cast<float*>(ring + position);
      } else {
        run = static_cast<unsigned>(chunk) + kFilterHalfLength * 8;
        r.inp_data = nullptr;
      }
      r.inp_count = run;
      r.process();
      const unsigned used = run - r.inp_count;
      if (!r.inp_data) {
        counts_.silentFrames += used;
        starved = starved || used > 0;
      }
      read += used;
    }
    const float* s = scratch_.get();
    for (int i = 0; i < chunk; ++i) {
      left[done + i] = finiteOrZero(s[2 * i]);
      right[done + i] = finiteOrZero(s[2 * i + 1]);
    }
    done += chunk;
  }
  r.inp_data = nullptr;
  r.out_data = nullptr;
  countEntry(starved, under_, counts_.underruns);
  channel::storeWord(header.readCount, read);
}

void AdaptiveFeed::process(float* ring, channel::RingHeader& header, const float* left, const float* right,
                           int n) noexcept {
  if (n <= 0 || !active_) return;
  const std::int32_t latency = saneLatency(channel::loadLatency(header.latency));
  const std::uint32_t read = channel::loadWord(header.readCount);
  std::uint32_t written = steer(channel::loadWord(header.writeCount), read, n);
  // Until the rate is known the writer writes nothing: the reader then waits
  // with its counter moving at its own pace. Written at ratio 1 instead, a
  // reader at another rate would realign again and again, and its counter's
  // jumps would corrupt the very rate being measured.
  if (!locked()) return;
  VResampler& r = *active_;
  for (int done = 0; done < n;) {
    const int chunk = std::min(n - done, blockFrames_);
    float* s = scratch_.get();
    for (int i = 0; i < chunk; ++i) {
      s[2 * i] = finiteOrZero(left[done + i]);
      s[2 * i + 1] = finiteOrZero(right[done + i]);
    }
    r.inp_data = s;
    r.inp_count = static_cast<unsigned>(chunk);
    for (int pass = 0; pass < 64 && r.inp_count > 0; ++pass) {
      const std::uint32_t position = channel::writerPosition(written, latency);
      const unsigned run = channel::framesToRingEnd(position, channel::kRingFrames);
      r.out_data = ring + position;
      r.out_count = run;
      r.process();
      written += run - r.out_count;
    }
    done += chunk;
  }
  r.inp_data = nullptr;
  r.out_data = nullptr;
  countEntry(ahead(written, read) > static_cast<std::int32_t>(channel::kRingFrames) - latency, over_, counts_.overruns);
  // The reader's count as loaded before this block: past our end means it
  // read frames we had not written.
  countEntry(ahead(written + static_cast<std::uint32_t>(latency), read) < 0, under_, counts_.underruns);
  channel::storeWord(header.writeCount, written);
}

}  // namespace externals
