// SPDX-License-Identifier: GPL-3.0-or-later
// Watches a channel from outside, for kelbra-monitor: polls the six header
// words of a read-only mapping, and from what it sees tells per ring the
// distance, whether each side advances, each side's rate against the
// monitor's clock, the drift between them (both over the last few seconds, so
// that a settled link shows its drift now rather than its start), and the
// underruns and overruns seen (the distance leaving [0, one ring]).
//
// NOT real-time safe; single-thread use.
#pragma once

#include <cstdint>
#include <string>

#include "channel/channel_layout.h"
#include "tools/recent_rate.h"

namespace kelbramonitor {

struct RingView {
  std::int32_t latency = 0;
  std::int32_t distance = 0;  // writeCount + latency - readCount
  bool writerAdvances = false, readerAdvances = false;
  double writerRate = 0, readerRate = 0;  // Hz, 0 until known
  double driftPpm = 0;                    // writer against reader, lately
  bool driftKnown = false;
  std::int64_t underruns = 0, overruns = 0;
};

class RingWatch {
 public:
  // One poll at `micros` on the monitor's clock.
  void poll(const channel::RingHeader& header, std::int64_t micros);
  const RingView& view() const { return view_; }

 private:
  RecentRate writer_, reader_;
  std::int64_t lastWriterMove_ = -1, lastReaderMove_ = -1, now_ = 0;
  std::uint32_t lastWrite_ = 0, lastRead_ = 0;
  bool started_ = false, under_ = false, over_ = false;
  RingView view_;
};

// One line for both rings.
std::string describe(const RingView& send, const RingView& receive);

}  // namespace kelbramonitor
