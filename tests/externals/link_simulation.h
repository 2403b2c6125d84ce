// SPDX-License-Identifier: GPL-3.0-or-later
// Two clocks on one heap channel, without Pd: the host side moves whole blocks
// through a ring as the plug-in does (a writer at writeCount + latency, a
// reader at readCount that plays only fresh frames and realigns after an
// underrun or overrun, by the plug-in's own rules), the Pd side runs an adaptive link on 64-frame blocks,
// each on its own simulated clock with its own rate, drift and stalls. Blocks
// are due at absolute times, so a side that stalls catches up in a burst, as
// a real audio callback loop does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "channel/channel_layout.h"
#include "channel/ring_distance.h"
#include "externals/common/adaptive_link.h"

namespace linksim {

struct Stall {
  bool host;       // which side stops
  double at;       // seconds
  double seconds;  // how long
};

struct Setup {
  bool tap = true;          // Pd reads the send ring (keltap~), else writes the receive ring (kelfeed~)
  double hostRate = 44100;  // nominal
  double hostPpm = 0;       // the host's clock against the shared time
  int hostBlock = 256;
  double pdRate = 44100;
  int pdBlock = 64;
  std::int32_t latency = 1024;
  std::vector<Stall> stalls;
};

// One Pd block's view of the ring, taken right after the block.
struct Sample {
  double time;            // seconds
  std::int32_t distance;  // writeCount + latency - readCount
};

class LinkSimulation {
 public:
  explicit LinkSimulation(const Setup& setup);
  // The host's signal: frame index -> {left, right}; default silence.
  std::function<std::pair<float, float>(std::int64_t)> hostSignal;
  // Pd's signal when Pd writes: frame index -> {left, right}.
  std::function<std::pair<float, float>(std::int64_t)> pdSignal;
  // Runs until `seconds`; keeps what Pd read (tap) or what the host read (feed)
  // from `keepFrom` seconds on.
  void run(double seconds, double keepFrom = 1e9);

  const std::vector<Sample>& samples() const { return samples_; }
  // Host blocks (feed side) that were not wholly fresh or that realigned,
  // after `from` seconds.
  int badHostReads(double from) const;
  const std::vector<double>& badReadTimes() const { return badReads_; }
  const externals::AdaptiveLink& link() const;
  // Interleaved frames kept by run().
  const std::vector<float>& kept() const { return kept_; }
  const Setup& setup() const { return setup_; }

 private:
  double due(bool host, std::int64_t block) const;
  void hostBlock();
  void pdBlock();

  Setup setup_;
  std::unique_ptr<channel::ChannelLayout> layout_;
  externals::AdaptiveTap tap_;
  externals::AdaptiveFeed feed_;
  channel::RingReader hostReader_;  // the plug-in's reading of the receive ring
  std::int64_t hostBlocks_ = 0, pdBlocks_ = 0;
  double now_ = 0, keepFrom_ = 1e9;
  std::vector<float> left_, right_, hostLeft_, hostRight_;
  std::vector<Sample> samples_;
  std::vector<double> badReads_;
  std::vector<float> kept_;
};

// Mean of the distance over consecutive windows of `seconds`, which removes
// the sawtooth of the block sizes: {window start, mean}.
std::vector<std::pair<double, double>> windowMeans(const std::vector<Sample>& samples, double seconds);

}  // namespace linksim
