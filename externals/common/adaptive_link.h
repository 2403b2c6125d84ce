// SPDX-License-Identifier: GPL-3.0-or-later
// The -adapt path of the externals: audio moves between the ring and Pd's
// block through a variable-ratio resampler (zita-resampler's VResampler),
// steered by a DriftLoop so that the ring's distance holds still while the
// other side's clock drifts or runs at another nominal rate.
//
// Life of a link: for its first kMeasureSeconds it measures the other side's
// rate (RateMeter), a reader passing audio at ratio 1 meanwhile and a writer
// writing nothing (so that its reader's counter moves evenly, without
// realignments); then it picks the nominal rate
// nearest to the measured one, jumps to its target distance, and from there
// on the loop trims the ratio. A distance that stays far off (a counter reset,
// a stall longer than the ring allows) makes it jump to the target again.
//
// Threads: prepare() allocates and is NOT real-time safe (object creation or
// "dsp" only). restart() and the block routines are real-time safe: no
// allocation, lock or system call. One thread (Pd's) uses an object.
#pragma once

#include <cstdint>
#include <memory>

#include "channel/channel_layout.h"
#include "externals/common/drift_loop.h"
#include "externals/common/rate_meter.h"

class VResampler;

namespace externals {

// What an adaptive link has seen, for status lines and tests.
// Since the last restart; stretches of consecutive blocks count once.
struct LinkCounts {
  std::int64_t silentFrames = 0;  // frames a reader fed as silence: its writer was behind
  std::int64_t underruns = 0;     // the reader ran past the writer's end
  std::int64_t overruns = 0;      // the writer ran more than a ring (less the latency) ahead
  std::int64_t realigns = 0;      // jumps back to the target distance when it stayed far off
};

class AdaptiveLink {
 public:
  // Nominal rates the other side may run at; one resampler is made for each.
  static constexpr double kNominalRates[] = {22050, 32000, 44100, 48000, 88200, 96000};
  static constexpr int kMaxResamplers = 7;  // those and Pd's own rate
  static constexpr double kMeasureSeconds = 1.5;
  static constexpr double kFarOffSeconds = 0.25;
  // Half the filter length of the resampler, in frames of the lower rate,
  // and its cutoff relative to the lower Nyquist frequency: flat within
  // 0.01 dB up to 0.45 x the lower rate, images and aliases below -90 dB.
  static constexpr unsigned kFilterHalfLength = 40;
  static constexpr double kFilterCutoff = 0.97;

  ~AdaptiveLink();
  AdaptiveLink(const AdaptiveLink&) = delete;
  AdaptiveLink& operator=(const AdaptiveLink&) = delete;

  // NOT real-time safe. Makes the resamplers and buffers for Pd's rate and
  // block size; false when memory runs out or the rate is unusable (the
  // object then stays silent on its ring). Keeps what it has learnt about the
  // other side when the rate and block size are unchanged.
  bool prepare(double pdRate, int blockFrames) noexcept;
  bool prepared() const noexcept { return active_ != nullptr; }

  // Real-time safe. The ring's counters were reset: jump to the target on the
  // next block (or measure first, if no rate is known yet). The counts start
  // again from zero.
  void restart() noexcept;

  // Observers, for status and tests.
  bool locked() const noexcept { return locked_; }
  double nominalRate() const noexcept { return nominal_; }  // of the other side, once locked
  double speed() const noexcept { return loop_.speed(); }
  double filteredLag() const noexcept { return loop_.filteredLag(); }
  const RateMeter& meter() const noexcept { return meter_; }
  const LinkCounts& counts() const noexcept { return counts_; }
  double pdRate() const noexcept { return pdRate_; }
  // The resampler's delay in frames of the ring's side.
  double resamplerDelay() const noexcept;

 protected:
  enum class Side { reader, writer };
  explicit AdaptiveLink(Side side) noexcept;

  // Per block, before moving audio: measures, locks, realigns when far off,
  // and sets the ratio. `own` and `other` are the counters of our side and of
  // the other side; answers our counter, moved when it realigned.
  std::uint32_t steer(std::uint32_t own, std::uint32_t other, int n) noexcept;

  VResampler* active_ = nullptr;
  std::unique_ptr<float[]> scratch_;  // one block, interleaved
  int blockFrames_ = 0;
  LinkCounts counts_;
  // Counts a stretch of blocks in one state once, on entering it.
  static void countEntry(bool now, bool& before, std::int64_t& count) noexcept {
    if (now && !before) ++count;
    before = now;
  }
  bool under_ = false, over_ = false;

 private:
  void lock() noexcept;
  double targetLag() const noexcept;

  Side side_;
  double pdRate_ = 0;
  std::unique_ptr<VResampler> resamplers_[kMaxResamplers];
  double rates_[kMaxResamplers] = {};  // the other side's nominal rate for each
  int count_ = 0;
  int same_ = -1;  // the resampler for the other side at Pd's rate
  RateMeter meter_{4096};
  DriftLoop loop_;
  std::int64_t ownFrames_ = 0;
  std::int64_t farOff_ = 0;
  bool locked_ = false;
  bool realignDue_ = false;
  double nominal_ = 0;
};

// keltap~ -adapt: the send ring into Pd's block.
class AdaptiveTap : public AdaptiveLink {
 public:
  AdaptiveTap() noexcept;
  // Real-time safe. Fills n frames of `left` and `right` from the ring,
  // reading at the header's readCount and advancing it by the frames the
  // resampler took. Frames the writer has not written are read as silence;
  // non-finite samples come out as 0.
  void process(const float* ring, channel::RingHeader& header, float* left, float* right, int n) noexcept;
};

// kelfeed~ -adapt: Pd's block into the receive ring.
class AdaptiveFeed : public AdaptiveLink {
 public:
  AdaptiveFeed() noexcept;
  // Real-time safe. Resamples n frames of `left` and `right` into the ring at
  // the header's writeCount plus its latency word, advancing writeCount by
  // the frames made (none while the rate is still being measured).
  // Non-finite samples go in as 0.
  void process(float* ring, channel::RingHeader& header, const float* left, const float* right, int n) noexcept;
};

}  // namespace externals
