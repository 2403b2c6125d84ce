// SPDX-License-Identifier: GPL-3.0-or-later
// One Pd block moved through a ring: the whole work of the externals' perform
// routines, kept apart from Pd so that it can be measured alone.
//
// Real-time safe: no allocation, lock or system call; one position computation
// per block, then the channel's run-wise block copies.
#pragma once

#include <algorithm>
#include <cstdint>

#include "channel/channel_layout.h"
#include "channel/ring_distance.h"

namespace externals {

// kelfeed~: writes n frames into `ring` at the header's writeCount plus its
// latency word, then advances writeCount. Answers the ring's distance after
// the block (from the plug-in's readCount to the new end), for the object's
// view of its reader.
inline std::int32_t feedBlock(float* ring, channel::RingHeader& header, const float* left, const float* right,
                              int n) noexcept {
  const std::uint32_t writeCount = channel::loadWord(header.writeCount);
  const std::int32_t latency = channel::loadLatency(header.latency);
  if (n <= 0) return channel::ringDistance(writeCount, latency, channel::loadWord(header.readCount));
  const auto frames = static_cast<std::uint32_t>(n);
  channel::writeFrames(ring, channel::writerPosition(writeCount, latency), left, right, n);
  channel::publishAdvance(header.writeCount, frames);
  return channel::ringDistance(writeCount + frames, latency, channel::loadWord(header.readCount));
}

// keltap~: reads n frames from `ring` at the header's readCount, then advances
// readCount. Only fresh frames are played (the plan says which); the others,
// and NaN or infinite samples, come out as 0. `left` and `right` are distinct
// Pd signal vectors, apart from the ring.
inline channel::ReadPlan tapBlock(const float* ring, channel::RingHeader& header, channel::RingReader& reader,
                                  float* left, float* right, int n) noexcept {
  if (n <= 0) return {};
  const auto frames = static_cast<std::uint32_t>(n);
  const channel::ReadPlan plan =
      channel::planRead(reader, channel::loadWriteCount(header.writeCount), channel::loadLatency(header.latency),
                        channel::loadWord(header.readCount), frames);
  const std::uint32_t begin = plan.fresh.begin;
  const std::uint32_t end = plan.fresh.end;
  std::fill(left, left + begin, 0.0f);
  std::fill(right, right + begin, 0.0f);
  channel::readFrames(ring, channel::ringPosition(plan.readCount + begin), left + begin, right + begin,
                      static_cast<int>(end - begin));
  std::fill(left + end, left + frames, 0.0f);
  std::fill(right + end, right + frames, 0.0f);
  if (plan.realigned) {
    channel::storeWord(header.readCount, plan.readCount + frames);
  } else {
    channel::advanceWord(header.readCount, frames);
  }
  return plan;
}

}  // namespace externals
