// SPDX-License-Identifier: GPL-3.0-or-later
// The two-clock simulation of a ring with an adaptive link on the Pd side.
#include "tests/externals/link_simulation.h"

#include <algorithm>
#include <cstring>

namespace linksim {

LinkSimulation::LinkSimulation(const Setup& setup) : setup_(setup) {
  layout_ = std::make_unique<channel::ChannelLayout>();
  std::memset(layout_.get(), 0, sizeof(channel::ChannelLayout));
  channel::storeLatency(layout_->sendHeader.latency, setup.latency);
  channel::storeLatency(layout_->receiveHeader.latency, setup.latency);
  left_.resize(setup.pdBlock);
  right_.resize(setup.pdBlock);
  hostLeft_.resize(setup.hostBlock);
  hostRight_.resize(setup.hostBlock);
  externals::AdaptiveLink& link = setup.tap ? static_cast<externals::AdaptiveLink&>(tap_) : feed_;
  link.prepare(setup.pdRate, setup.pdBlock);
}

const externals::AdaptiveLink& LinkSimulation::link() const {
  return setup_.tap ? static_cast<const externals::AdaptiveLink&>(tap_) : feed_;
}

// Block k of a side is due at k times its block size divided by its rate. The host's rate is
// scaled by its ppm, so at 44100 Hz and +100 ppm, host block 1 of 256 frames is due at 256 /
// 44104.41 ≈ 5.8044 ms rather than 5.8050 ms. A time inside a stall of the same side moves to the
// stall's end, so every block due during the stall comes due at once and they run back to back.
double LinkSimulation::due(bool host, std::int64_t block) const {
  double t = host ? static_cast<double>(block * setup_.hostBlock) / (setup_.hostRate * (1 + 1e-6 * setup_.hostPpm))
                  : static_cast<double>(block * setup_.pdBlock) / setup_.pdRate;
  for (const Stall& s : setup_.stalls) {
    if (s.host == host && t >= s.at && t < s.at + s.seconds) t = s.at + s.seconds;
  }
  return t;
}

void LinkSimulation::hostBlock() {
  const int n = setup_.hostBlock;
  // Absolute frame index of this block's first frame, so hostSignal stays continuous across
  // blocks.
  const std::int64_t first = hostBlocks_ * n;
  if (setup_.tap) {
    channel::RingHeader& h = layout_->sendHeader;
    for (int i = 0; i < n; ++i) {
      const auto [l, r] = hostSignal ? hostSignal(first + i) : std::pair<float, float>{0.0f, 0.0f};
      hostLeft_[i] = l;
      hostRight_[i] = r;
    }
    // Frames are written first and writeCount is advanced after, so the Pd side never counts
    // frames that are not yet in the ring.
    channel::writeFrames(layout_->sendRing, channel::writerPosition(channel::loadWord(h.writeCount), setup_.latency),
                         hostLeft_.data(), hostRight_.data(), n);
    channel::advanceWord(h.writeCount, static_cast<std::uint32_t>(n));
  } else {
    // The plug-in's reader: it plays fresh frames only, and realigns by
    // itself after an underrun or an overrun.
    channel::RingHeader& h = layout_->receiveHeader;
    const channel::ReadPlan plan =
        channel::planRead(hostReader_, channel::loadWord(h.writeCount), channel::loadLatency(h.latency),
                          channel::loadWord(h.readCount), static_cast<std::uint32_t>(n));
    // A block is recorded as bad at now_ when any of its frames falls outside the fresh range or
    // the plan realigned.
    if (!plan.fresh.whole(static_cast<std::uint32_t>(n)) || plan.realigned) badReads_.push_back(now_);
    channel::readFrames(layout_->receiveRing, channel::ringPosition(plan.readCount), hostLeft_.data(),
                        hostRight_.data(), n);
    // Frames outside [fresh.begin, fresh.end) are old ring content and are replaced by silence, as
    // the plug-in plays them.
    for (int i = 0; i < n; ++i) {
      if (i < static_cast<int>(plan.fresh.begin) || i >= static_cast<int>(plan.fresh.end))
        hostLeft_[i] = hostRight_[i] = 0;
    }
    // After a realignment, readCount is set from the plan's position plus n rather than advanced,
    // so the next read continues from where this one was placed.
    if (plan.realigned) {
      channel::storeWord(h.readCount, plan.readCount + static_cast<std::uint32_t>(n));
    } else {
      channel::advanceWord(h.readCount, static_cast<std::uint32_t>(n));
    }
    // kept_ gets interleaved left/right pairs only from keepFrom_ on; in feed mode these are what
    // the host played.
    if (now_ >= keepFrom_) {
      for (int i = 0; i < n; ++i) {
        kept_.push_back(hostLeft_[i]);
        kept_.push_back(hostRight_[i]);
      }
    }
  }
  ++hostBlocks_;
}

void LinkSimulation::pdBlock() {
  const int n = setup_.pdBlock;
  channel::RingHeader& h = setup_.tap ? layout_->sendHeader : layout_->receiveHeader;
  if (setup_.tap) {
    tap_.process(layout_->sendRing, h, left_.data(), right_.data(), n);
    if (now_ >= keepFrom_) {
      for (int i = 0; i < n; ++i) {
        kept_.push_back(left_[i]);
        kept_.push_back(right_[i]);
      }
    }
  } else {
    const std::int64_t first = pdBlocks_ * n;
    for (int i = 0; i < n; ++i) {
      const auto [l, r] = pdSignal ? pdSignal(first + i) : std::pair<float, float>{0.0f, 0.0f};
      left_[i] = l;
      right_[i] = r;
    }
    feed_.process(layout_->receiveRing, h, left_.data(), right_.data(), n);
  }
  // The distance is computed in 32-bit unsigned arithmetic before the cast, so counter wraparound
  // cancels out; writeCount 2048, latency 1024 and readCount 3000 give 72.
  samples_.push_back(
      {now_, static_cast<std::int32_t>(channel::loadWord(h.writeCount) + static_cast<std::uint32_t>(setup_.latency) -
                                       channel::loadWord(h.readCount))});
  ++pdBlocks_;
}

// Each step runs whichever side is due first, with ties going to the host, and stops at the first
// due time at or past `seconds`. The block counters persist, so a second call continues the same
// timeline.
void LinkSimulation::run(double seconds, double keepFrom) {
  keepFrom_ = keepFrom;
  for (;;) {
    const double host = due(true, hostBlocks_);
    const double pd = due(false, pdBlocks_);
    now_ = std::min(host, pd);
    if (now_ >= seconds) break;
    if (host <= pd) {
      hostBlock();
    } else {
      pdBlock();
    }
  }
}

int LinkSimulation::badHostReads(double from) const {
  return static_cast<int>(std::count_if(badReads_.begin(), badReads_.end(), [from](double t) { return t >= from; }));
}

// Windows start at 0. A window's mean is emitted only when a later sample falls past its end, so
// the last window is never reported. When samples skip whole windows, start jumps over them: with
// seconds 1, start 0 and a sample at 3.4, window 0 is emitted and start becomes 3.
std::vector<std::pair<double, double>> windowMeans(const std::vector<Sample>& samples, double seconds) {
  std::vector<std::pair<double, double>> out;
  double start = 0, sum = 0;
  int count = 0;
  for (const Sample& s : samples) {
    if (s.time >= start + seconds) {
      if (count > 0) out.emplace_back(start, sum / count);
      start += seconds * static_cast<int>((s.time - start) / seconds);
      sum = 0;
      count = 0;
    }
    sum += s.distance;
    ++count;
  }
  return out;
}

}  // namespace linksim
