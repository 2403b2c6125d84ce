// SPDX-License-Identifier: GPL-3.0-or-later
// What both classes add around their ring for -adapt and for the rate hint:
// the creation flag, the adaptive link, the rate measurement of the fixed
// path, and the Pd clock that posts the hint once from the message thread.
//
// Threads: all on Pd's scheduler thread. linkNew, linkFree and linkDsp are
// NOT real-time safe; linkObserve and the adaptive process routines are.
#pragma once

#include <cstdint>

#include "channel/channel_layout.h"
#include "externals/common/adaptive_link.h"
#include "externals/common/pd_export.h"
#include "externals/common/rate_meter.h"

namespace externals {

struct PdLink {
  bool adapt = false;
  bool reader = true;
  const char* object = "";                       // "keltap" or "kelfeed"
  const char* id = nullptr;                      // the object's x_id
  channel::RingHeader* const* header = nullptr;  // the object's x_header
  AdaptiveTap tap;
  AdaptiveFeed feed;
  RateMeter meter;  // without -adapt
  std::int64_t ownFrames = 0;
  double pdRate = 0;
  bool hinted = false;
  t_clock* clock = nullptr;
};

// A_GIMME creation arguments: an optional -adapt, then the identifier (none:
// the empty symbol). False for arguments the class's plain form refuses too
// (a number where the identifier goes).
bool parseCreation(int argc, const t_atom* argv, bool& adapt, t_symbol*& id) noexcept;

// Null when memory runs out (the object then works without -adapt and hint).
PdLink* linkNew(const char* object, const char* id, channel::RingHeader* const* header, bool reader,
                bool adapt) noexcept;
void linkFree(PdLink*& link) noexcept;

// From "dsp": restarts the measurement and, with -adapt, prepares the
// resampler for Pd's rate and block. True when the -adapt routine is to run.
bool linkDsp(PdLink* link, double pdRate, int blockFrames) noexcept;

// From "connect": a new channel starts the measurement, and with -adapt the
// loop, afresh. Real-time safe.
void linkRestart(PdLink* link) noexcept;

// The -adapt path when it runs (the flag given and the resampler prepared),
// else null; for status lines.
inline const AdaptiveLink* activeAdaptive(const PdLink* link) noexcept {
  if (!link || !link->adapt) return nullptr;
  const AdaptiveLink& adaptive = link->reader ? static_cast<const AdaptiveLink&>(link->tap) : link->feed;
  return adaptive.prepared() ? &adaptive : nullptr;
}

// From the fixed perform routine: the other side's counter after a block of n.
inline void linkObserve(PdLink* link, std::uint32_t otherCount, int n) noexcept {
  if (!link) return;
  link->meter.observe(link->ownFrames, otherCount);
  link->ownFrames += n;
}

}  // namespace externals
