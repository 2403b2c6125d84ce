// SPDX-License-Identifier: GPL-3.0-or-later
// The one-line answer both externals give to a "status" message, and the
// per-object record of what the object saw on its ring.
//
// NOT real-time safe: posts to Pd's console; call from message methods only.
#pragma once

#include <cstdio>

#include "channel/ring_distance.h"
#include "externals/common/adaptive_link.h"
#include "externals/common/pd_export.h"

namespace externals {

// What an object remembers of its link between blocks. Pd hands out objects
// as zeroed memory, which is the state of a fresh link; restart() returns to
// it whenever the object restarts its ring.
struct LinkRecord {
  channel::RingReader reader;   // keltap~: its reading of the send ring
  channel::WriterView view;     // kelfeed~: how the plug-in reads behind it
  channel::LinkEvents events;   // since the last restart
  channel::CounterWatch other;  // the plug-in's counter on this ring

  void restart() noexcept { *this = LinkRecord{}; }
};

// `who` is the class's console prefix ("keltap", "kelfeed"); `header` is the
// object's ring header, or null when it holds no channel. `otherCount` is the
// header word the plug-in advances on that ring. `adaptive` is the object's
// -adapt path while it runs (else null): its counts stand in for the fixed
// path's, and the line ends with what it follows.
inline void postStatus(const char* who, const char* id, channel::RingHeader* header, const LinkRecord& link,
                       std::uint32_t otherCount, const AdaptiveLink* adaptive = nullptr) noexcept {
  const char* separator = id[0] != '\0' ? " " : "";
  if (!header) {
    post("%s%s%s: not connected", who, separator, id);
    return;
  }
  channel::RingHeader& words = *header;
  const std::int32_t latency = channel::loadLatency(words.latency);
  const std::int32_t distance =
      channel::ringDistance(channel::loadWord(words.writeCount), latency, channel::loadWord(words.readCount));
  unsigned underruns = link.events.underruns, overruns = link.events.overruns, realignments = link.events.realignments;
  char follows[96] = "";
  if (adaptive) {
    const LinkCounts& c = adaptive->counts();
    underruns = static_cast<unsigned>(c.underruns);
    overruns = static_cast<unsigned>(c.overruns);
    realignments = static_cast<unsigned>(c.realigns);
    if (adaptive->locked()) {
      std::snprintf(follows, sizeof follows, ", adapting to the plug-in at %.0f Hz %+.0f ppm", adaptive->nominalRate(),
                    1e6 * adaptive->speed());
    } else {
      std::snprintf(follows, sizeof follows, ", measuring the plug-in's rate");
    }
  }
  post("%s%s%s: connected, latency %d, distance %d, plug-in %s, underruns %u, overruns %u, realignments %u%s", who,
       separator, id, static_cast<int>(latency), static_cast<int>(distance),
       link.other.advancing(otherCount) ? "advancing" : "stopped", underruns, overruns, realignments, follows);
}

}  // namespace externals
