// SPDX-License-Identifier: GPL-3.0-or-later
// How far a ring's writer runs ahead of its reader, and which frames of a
// block the reader may play: the accounting that keeps a reader from playing
// a lap the writer did not write, and brings it back to the latency after a
// stall. The fixed reader (plug-in and keltap~) and any adaptive reader call
// the same functions.
//
// All header words come from another process and may hold anything: every
// function answers a defined, bounded result for any input (counts wrap, the
// latency word is clamped where it sets a target).
//
// Thread rules: every function is real-time safe (no allocation, lock or
// system call). A RingReader or LinkWatch belongs to one reader or writer and
// is touched only by the thread that runs its blocks (the host's audio thread,
// or Pd's DSP thread; Pd's message methods run on that thread too).
#pragma once

#include <algorithm>
#include <cstdint>

#include "channel/channel_layout.h"

namespace channel {

// Frames from the reader's count to the writer's end (the frame the writer
// writes next: its writeCount plus the latency word). Normally about the
// latency; below the block length the writer is behind, far above it the
// writer has run ahead.
constexpr std::int32_t ringDistance(std::uint32_t writeCount, std::int32_t latencyWord,
                                    std::uint32_t readCount) noexcept {
  return static_cast<std::int32_t>(writeCount + static_cast<std::uint32_t>(latencyWord) - readCount);
}

// The latency a reader keeps behind the writer's end: the word, clamped into
// 0 .. half a ring (the largest latency the plug-in offers).
constexpr std::int32_t usableLatency(std::int32_t latencyWord) noexcept {
  return std::clamp<std::int32_t>(latencyWord, 0, static_cast<std::int32_t>(kRingFrames / 2));
}

// Distances above this mean the writer ran more than a latency beyond where
// it should be (the reader stalled, or the writer's side was restarted): the
// reader realigns. Never more than a ring less one block, so that no frame
// read can be one the writer is overwriting.
constexpr std::int64_t overrunDistance(std::int32_t latency, std::uint32_t frames) noexcept {
  return std::min<std::int64_t>(2 * static_cast<std::int64_t>(latency),
                                static_cast<std::int64_t>(kRingFrames) - static_cast<std::int64_t>(frames));
}

// Frames [begin, end) of a block are fresh: written by the writer in the lap
// being read. The others are silence.
struct FreshSpan {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool whole(std::uint32_t frames) const noexcept { return begin == 0 && end == frames; }
};

// Frame i of a block that starts `distance` frames behind the writer's end is
// fresh when the writer has written it (i < distance) and not yet written over
// it (distance - i <= one ring).
constexpr FreshSpan freshSpan(std::int32_t distance, std::uint32_t frames) noexcept {
  const std::int64_t d = distance;
  const std::int64_t n = frames;
  const auto end = std::clamp<std::int64_t>(d, 0, n);
  const auto begin = std::clamp<std::int64_t>(d - static_cast<std::int64_t>(kRingFrames), 0, end);
  return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
}

// One reader's memory of its ring between blocks.
struct RingReader {
  // The writer was seen stopped: its writeCount then, and where its end was.
  bool waiting = false;
  std::uint32_t stalledWrite = 0;
  std::uint32_t stalledEnd = 0;
  // Frames still to silence after a realignment: the reader already played
  // them before the writer stopped.
  std::uint32_t muteFrames = 0;
  // The readCount this reader left after its last block; another value means
  // somebody restarted the ring meanwhile.
  bool started = false;
  std::uint32_t nextRead = 0;
};

// What a reader does with its next block.
struct ReadPlan {
  std::uint32_t readCount = 0;  // where the block starts (moved when realigned)
  FreshSpan fresh;              // frames to play; the rest of the block is silence
  std::int32_t distance = 0;    // from readCount to the writer's end
  bool underrun = false;        // the writer fell behind: the reader waits for it
  bool overrun = false;         // the writer ran more than a latency ahead
  bool realigned = false;       // readCount moved to a latency behind the writer
};

// Plans a block of `frames` (> 0) frames from the header words the reader
// loaded. While the writer stays within the latency the plan is the plain
// one: start at readCount, every frame fresh. Otherwise:
//  - underrun (the block reaches the writer's end): the frames the writer has
//    written are played, the rest is silence, and the reader waits: silence
//    until the writer's count moves, however long that takes (host paused,
//    Pd's DSP off, Pd gone), never the older contents of the ring;
//  - when the waiting writer moves (or was restarted), the reader realigns a
//    latency behind the writer (before the first frame of the writer's new
//    block) and silences what it already played;
//  - overrun (the writer more than a latency ahead): the reader realigns at
//    once, skipping the frames in between.
// The caller stores readCount + frames after the block when `realigned`, and
// otherwise advances the header word as it always does.
inline ReadPlan planRead(RingReader& reader, std::uint32_t writeCount, std::int32_t latencyWord,
                         std::uint32_t readCount, std::uint32_t frames) noexcept {
  ReadPlan plan;
  plan.readCount = readCount;
  const std::uint32_t writerEnd = writeCount + static_cast<std::uint32_t>(latencyWord);
  const std::int32_t latency = usableLatency(latencyWord);
  auto realign = [&] {
    plan.readCount = writerEnd - static_cast<std::uint32_t>(latency);
    plan.realigned = true;
  };

  // A restart of the ring (counters back to 0) starts a new lap: what was due
  // to be silenced in the old one shrinks to the new lap's first latency, the
  // frames a restarted reader reads before the writer's first block.
  if (reader.started && readCount != reader.nextRead)
    reader.muteFrames = std::min(reader.muteFrames, static_cast<std::uint32_t>(latency));
  reader.started = true;
  reader.nextRead = readCount + frames;  // as planned so far; a realignment moves it below

  if (reader.waiting) {
    if (writeCount == reader.stalledWrite) {
      plan.distance = ringDistance(writeCount, latencyWord, readCount);
      return plan;  // still stopped: all silence
    }
    reader.waiting = false;
    realign();
    // A writer that came back with one block (at most a latency) wrote it
    // just now, at its end of before: the reader starts a latency before
    // that block's first frame, so the block reaches it a latency after it
    // was written. Counted from the writer's new end instead, each leg
    // would come back short by the writer's block.
    const auto advanced = static_cast<std::int32_t>(writeCount - reader.stalledWrite);
    if (advanced > 0 && advanced <= latency) plan.readCount = reader.stalledEnd - static_cast<std::uint32_t>(latency);
    // The frames up to where the writer stopped were played before: a
    // restarted writer's counts lie elsewhere, so only a latency at most.
    const auto played = static_cast<std::int32_t>(reader.stalledEnd - plan.readCount);
    reader.muteFrames = static_cast<std::uint32_t>(std::clamp<std::int32_t>(played, 0, latency));
  } else {
    const std::int32_t distance = ringDistance(writeCount, latencyWord, readCount);
    if (distance > overrunDistance(latency, frames)) {
      plan.overrun = true;
      reader.muteFrames = 0;
      realign();
    } else if (distance < static_cast<std::int64_t>(frames)) {
      plan.underrun = true;
      reader.waiting = true;
      reader.stalledWrite = writeCount;
      reader.stalledEnd = writerEnd;
    }
  }

  reader.nextRead = plan.readCount + frames;
  plan.distance = static_cast<std::int32_t>(writerEnd - plan.readCount);
  plan.fresh = freshSpan(plan.distance, frames);
  if (reader.muteFrames != 0) {
    const std::uint32_t muted = std::min(reader.muteFrames, frames);
    reader.muteFrames -= muted;
    plan.fresh.begin = std::max(plan.fresh.begin, muted);
    plan.fresh.end = std::max(plan.fresh.end, plan.fresh.begin);
  }
  return plan;
}

// Counts of what one party saw on its ring since it last restarted it.
struct LinkEvents {
  std::uint32_t underruns = 0;
  std::uint32_t overruns = 0;
  std::uint32_t realignments = 0;

  void count(const ReadPlan& plan) noexcept {
    underruns += plan.underrun ? 1u : 0u;
    overruns += plan.overrun ? 1u : 0u;
    realignments += plan.realigned ? 1u : 0u;
  }
};

// A writer's view of its reader (kelfeed~ watching the plug-in): the reader
// fell behind the writer's end (underrun) or more than a latency back
// (overrun), and came back within the latency (realigned).
struct WriterView {
  enum class State : std::uint8_t { within, under, over };
  State state = State::within;

  // `distance` is the ring's distance after the writer's block.
  void observe(std::int32_t distance, std::int32_t latencyWord, LinkEvents& events) noexcept {
    const std::int32_t latency = usableLatency(latencyWord);
    State now = State::within;
    if (distance < 0) {
      now = State::under;
    } else if (distance > overrunDistance(latency, 0)) {
      now = State::over;
    }
    if (now == state) return;
    if (now == State::under) ++events.underruns;
    if (now == State::over) ++events.overruns;
    if (now == State::within) ++events.realignments;
    state = now;
  }
};

// Whether the other side's counter still moves: the value last seen and the
// frames of this side's blocks since it last changed.
struct CounterWatch {
  std::uint32_t last = 0;
  std::uint32_t idleFrames = 0;

  void see(std::uint32_t value, std::uint32_t frames) noexcept {
    if (value != last) {
      last = value;
      idleFrames = 0;
    } else {
      idleFrames = idleFrames > UINT32_MAX - frames ? UINT32_MAX : idleFrames + frames;
    }
  }
  // A ring's worth of this side's frames without a move counts as stopped:
  // longer than any host block between two advances.
  bool advancing(std::uint32_t now) const noexcept { return now != last || idleFrames < kRingFrames; }
};

}  // namespace channel
