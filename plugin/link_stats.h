// SPDX-License-Identifier: GPL-3.0-or-later
// What the plug-in's reading of the receive ring has met since the instance
// was made: for a monitor or the editor to show.
//
// Threads: only processReplacing (the host's audio thread) writes, with
// relaxed loads and stores of lock-free atomics; any thread may read.
// Real-time safe.
#pragma once

#include <atomic>
#include <cstdint>

#include "channel/ring_distance.h"

struct LinkStats {
  std::atomic<std::uint32_t> underruns{0};     // kelfeed~ fell behind: silence until it moves again
  std::atomic<std::uint32_t> overruns{0};      // kelfeed~ ran more than a latency ahead
  std::atomic<std::uint32_t> realignments{0};  // the reader moved back to a latency behind kelfeed~
  std::atomic<std::int32_t> distance{0};       // frames kelfeed~ was ahead at the last block

  // Audio thread only.
  void record(const channel::ReadPlan& plan) noexcept {
    bump(underruns, plan.underrun);
    bump(overruns, plan.overrun);
    bump(realignments, plan.realigned);
    distance.store(plan.distance, std::memory_order_relaxed);
  }

 private:
  static void bump(std::atomic<std::uint32_t>& count, bool happened) noexcept {
    if (happened) count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
