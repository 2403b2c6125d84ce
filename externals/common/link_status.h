// The one-line answer both externals give to a "status" message, and the
// per-object record of what the object saw on its ring.
//
// NOT real-time safe: posts to Pd's console; call from message methods only.
#pragma once

#include "channel/ring_distance.h"
#include "externals/common/pd_export.h"

namespace externals {

// What an object remembers of its link between blocks. Pd hands out objects
// as zeroed memory, which is the state of a fresh link; restart() returns to
// it whenever the object restarts its ring.
struct LinkRecord {
  channel::RingReader reader;    // keltap~: its reading of the send ring
  channel::WriterView view;      // kelfeed~: how the plug-in reads behind it
  channel::LinkEvents events;    // since the last restart
  channel::CounterWatch other;   // the plug-in's counter on this ring

  void restart() noexcept { *this = LinkRecord{}; }
};

// `who` is the class's console prefix ("keltap", "kelfeed"); `header` is the
// object's ring header, or null when it holds no channel. `otherCount` is the
// header word the plug-in advances on that ring.
inline void postStatus(const char* who, const char* id, channel::RingHeader* header,
                       const LinkRecord& link, std::uint32_t otherCount) noexcept {
  const char* separator = id[0] != '\0' ? " " : "";
  if (!header) {
    post("%s%s%s: not connected", who, separator, id);
    return;
  }
  channel::RingHeader& words = *header;
  const std::int32_t latency = channel::loadLatency(words.latency);
  const std::int32_t distance =
      channel::ringDistance(channel::loadWord(words.writeCount), latency, channel::loadWord(words.readCount));
  post("%s%s%s: connected, latency %d, distance %d, plug-in %s, underruns %u, overruns %u, realignments %u", who,
       separator, id, static_cast<int>(latency), static_cast<int>(distance),
       link.other.advancing(otherCount) ? "advancing" : "stopped", static_cast<unsigned>(link.events.underruns),
       static_cast<unsigned>(link.events.overruns), static_cast<unsigned>(link.events.realignments));
}

}  // namespace externals
