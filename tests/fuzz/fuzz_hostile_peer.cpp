// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: a hostile peer on the channel. The plug-in is connected to a
// channel that is a heap block of exactly the channel's size (see
// heap_shared_memory.cpp); the peer maps the same block and, between the
// plug-in's processing calls, writes any header word and any sample bits
// (NaN, inf, denormals), and runs the externals' own block routines on it
// (kelfeed~'s feedBlock, keltap~'s tapBlock with its own reader).
//
// Input: operations, each an operation byte (taken modulo 11) and its operands
// (ByteReader: bytes and little-endian integers; a float is a selector byte
// and its bits):
//   0 header     word (byte modulo 6: send writeCount, readCount, latency,
//                receive writeCount, readCount, latency), value (uint32)
//   1 sample     ring (byte bit 0), float index (uint16 modulo 32768), bits
//                (uint32)
//   2 fill       start (uint16, a float index into both rings), count
//                (uint16 modulo 4097), pattern (byte: below 20 a special
//                pattern, else a uint32 of bits follows)
//   3 gain       parameter (byte modulo 3), value (float)
//   4 latency    value (float) for parameter 3
//   5 process    frames (byte: below 12 a table entry such as 0, 1, 17,
//                16385 or 40000, else uint16 modulo 20011 minus 10), flags
//                (bit 0: in place), special samples per 256 (byte), seed
//                (uint32); inputs lie in -1..1
//   6 feed       kelfeed~'s block into the receive ring: frames (uint16
//                modulo 20011 minus 10), seed (uint32), any sample bits
//   7 tap        keltap~'s block from the send ring: frames as for feed,
//                flags (bit 0: keltap~'s DSP restarted, its reader starts
//                afresh)
//   8 mains      byte: bit 0 on or off; bit 1 also a resync request
//   9 reconnect  the plug-in sets its identifier again
//  10 settle     both sides behave for a while: block (byte: a table entry,
//                at most the latency), order (bit 0: kelfeed~ after the
//                plug-in, bit 1: keltap~ before it), seed (uint32)
//
// The readers are checked against a model of their rules written here on its
// own (ModelReader), which the plug-in's receive reader, channel::planRead
// and keltap~'s tapBlock must all follow: a frame is played only when the
// writer wrote it in the lap being read; an underrun silences the rest and
// waits; a writer that moves again, or runs more than a latency ahead, makes
// the reader realign; frames played before a stall are silenced once.
//
// Properties, after every step (a settle's rounds check their own frames and
// headers only): no access outside the block (AddressSanitizer); processing
// writes the send ring only at its own latency past writeCount, wrapping, with
// send x input, never writes the receive ring, advances the send writeCount by
// the frames and moves the receive readCount as the model's plan says; each
// output is dry x input, plus receive x ring sample (0 when not finite) for a
// fresh frame; with gains of at most 1 every output is finite; the plug-in's
// link counts follow the model's plan; the externals' routines move exactly
// their frames at their positions, kelfeed~ answers the distance after its
// block, and keltap~'s outlets hold the fresh frames (0 when not finite) and
// 0 elsewhere; restarts and clears touch what they should. After a settle with
// both latency words as the plug-in set them, each reader plays whole blocks
// again, at a distance within its band.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "channel/channel_layout.h"
#include "channel/ring_distance.h"
#include "externals/common/ring_blocks.h"
#include "platform/shared_memory.h"
#include "plugin/parameters.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/plugin_instance.h"

namespace {

using channel::ChannelLayout;
using channel::kRingFrames;
using fuzzing::ByteReader;
using fuzzing::sameValue;

constexpr char kIdentifier[] = "peer";
constexpr std::int32_t kFrameCounts[] = {0, 1, 2, 17, 64, 511, 4099, 8192, 16383, 16384, 16385, 40000};
constexpr std::int32_t kSettleBlocks[] = {64, 100, 128, 256, 441, 512, 1024, 4096};
constexpr std::uint32_t kSampleFloats = 2 * channel::kRingFloats;

std::int32_t frameCount(ByteReader& in) { return static_cast<std::int32_t>(in.take<std::uint16_t>() % 20011) - 10; }

float* ringOf(ChannelLayout& layout, int ring) { return ring ? layout.receiveRing : layout.sendRing; }

// A difference of two counts as the signed distance it stands for.
std::int64_t signedGap(std::uint32_t gap) { return static_cast<std::int32_t>(gap); }

float finiteOrZero(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

// What a reader plays of one block, by the rules alone.
struct ModelPlan {
  std::uint32_t start = 0;    // the count of the block's first frame
  std::int64_t distance = 0;  // from start to the writer's end
  std::uint32_t muted = 0;    // leading frames silenced: played before the writer stopped
  bool waiting = false;       // the writer is still stopped: the whole block is silence
  bool underrun = false;
  bool overrun = false;
  bool realigned = false;
  std::uint32_t nextReadCount = 0;

  // Frame i is played when the writer has written it (it lies before the
  // writer's end) and not yet written over it (at most a ring before that end).
  bool fresh(std::uint32_t i) const {
    if (waiting || i < muted) return false;
    const std::int64_t behind = distance - i;
    return behind >= 1 && behind <= kRingFrames;
  }
  bool whole(std::uint32_t n) const { return n > 0 && fresh(0) && fresh(n - 1); }
};

// A reader's memory between blocks, and its rules. The writer's end is its
// writeCount plus the latency word; the latency kept is the word clamped into
// 0 .. half a ring.
struct ModelReader {
  bool waiting = false;
  std::uint32_t stalledWrite = 0;
  std::uint32_t stalledEnd = 0;
  std::uint32_t muteFrames = 0;
  std::optional<std::uint32_t> left;  // the readCount this reader left after its last block
  std::uint32_t underruns = 0, overruns = 0, realignments = 0;

  ModelPlan read(std::uint32_t writeCount, std::int32_t latencyWord, std::uint32_t readCount, std::uint32_t n) {
    ModelPlan plan;
    const std::uint32_t end = writeCount + static_cast<std::uint32_t>(latencyWord);
    const auto latency = static_cast<std::uint32_t>(std::clamp<std::int64_t>(latencyWord, 0, kRingFrames / 2));
    // Somebody restarted the ring since this reader's last block: at most the
    // new lap's first latency stays silenced.
    if (left && *left != readCount) muteFrames = std::min(muteFrames, latency);
    plan.start = readCount;
    if (waiting && writeCount == stalledWrite) {
      // A stopped writer: silence, however long, and nothing else changes.
      plan.waiting = true;
    } else if (waiting) {
      // It moved: back to a latency behind it. A writer that came back with
      // at most a latency of frames wrote them from its old end, so the
      // reader counts from there; what the reader played beyond its new start
      // before the stall is silenced.
      waiting = false;
      plan.realigned = true;
      const std::int64_t moved = signedGap(writeCount - stalledWrite);
      plan.start = (moved > 0 && moved <= latency ? stalledEnd : end) - latency;
      muteFrames = static_cast<std::uint32_t>(std::clamp<std::int64_t>(signedGap(stalledEnd - plan.start), 0, latency));
    } else {
      const std::int64_t distance = signedGap(end - readCount);
      const std::int64_t band = std::min<std::int64_t>(2 * std::int64_t{latency}, std::int64_t{kRingFrames} - n);
      if (distance > band) {
        plan.overrun = plan.realigned = true;
        muteFrames = 0;
        plan.start = end - latency;
      } else if (distance < n) {
        plan.underrun = waiting = true;
        stalledWrite = writeCount;
        stalledEnd = end;
      }
    }
    plan.distance = signedGap(end - plan.start);
    if (!plan.waiting) {
      plan.muted = std::min(muteFrames, n);
      muteFrames -= plan.muted;
    }
    plan.nextReadCount = (plan.realigned ? plan.start : readCount) + n;
    left = plan.nextReadCount;
    underruns += plan.underrun;
    overruns += plan.overrun;
    realignments += plan.realigned;
    return plan;
  }
};

// A product plan against the model's, frame by frame for the fresh span.
void expectPlan(const channel::ReadPlan& got, const ModelPlan& want, std::uint32_t n, const char* who) {
  FUZZ_CHECK(got.readCount == want.start && got.distance == want.distance && got.underrun == want.underrun &&
                 got.overrun == want.overrun && got.realigned == want.realigned,
             "%s: plan starts at %u, distance %d, under %d over %d realigned %d; expected %u, %lld, %d %d %d", who,
             got.readCount, got.distance, got.underrun, got.overrun, got.realigned, want.start,
             static_cast<long long>(want.distance), want.underrun, want.overrun, want.realigned);
  FUZZ_CHECK(got.fresh.begin <= got.fresh.end && got.fresh.end <= n, "%s: fresh span %u..%u of %u frames", who,
             got.fresh.begin, got.fresh.end, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const bool inSpan = i >= got.fresh.begin && i < got.fresh.end;
    FUZZ_CHECK(inSpan == want.fresh(i),
               "%s: frame %u/%u %s, the span being %u..%u (start %u, distance %lld, muted %u, waiting %d)", who, i, n,
               inSpan ? "played but not fresh" : "fresh but silenced", got.fresh.begin, got.fresh.end, want.start,
               static_cast<long long>(want.distance), want.muted, want.waiting);
  }
}

struct Peer {
  Peer() {
    instance.plugin->setConnectionId(kIdentifier);
    FUZZ_CHECK(instance.plugin->isConnected(), "the plug-in did not connect");
    FUZZ_CHECK(platform::SharedMemory::openExisting(kIdentifier, channel::kChannelBytes, memory),
               "the peer cannot open the plug-in's channel");
    layout = channel::layoutAt(memory.map());
  }

  // A copy of the block in one of two model buffers that live as long as the
  // process (fresh quarter-megabyte blocks per step would cost more than the
  // checks).
  ChannelLayout& snapshot(int slot = 0) const {
    static const std::unique_ptr<ChannelLayout> models[2] = {std::make_unique<ChannelLayout>(),
                                                             std::make_unique<ChannelLayout>()};
    *models[slot] = *layout;
    return *models[slot];
  }

  // Bit for bit, but for the send ring floats marked in `anyNaN`, which may
  // hold any NaN when the model's is one.
  void expectBlock(const ChannelLayout& expected, const char* step, const std::vector<bool>& anyNaN = {}) const {
    if (std::memcmp(layout, &expected, sizeof(ChannelLayout)) != 0) {
      for (std::uint32_t i = 0; i < channel::kRingFloats; ++i) {
        const float got = layout->sendRing[i];
        const float want = expected.sendRing[i];
        const bool nanAllowed = std::isnan(want) && std::isnan(got) && i < anyNaN.size() && anyNaN[i];
        FUZZ_CHECK(nanAllowed || fuzzing::bitsOf(got) == fuzzing::bitsOf(want),
                   "%s: send ring float %u is %a, expected %a", step, i, static_cast<double>(got),
                   static_cast<double>(want));
        FUZZ_CHECK(fuzzing::bitsOf(layout->receiveRing[i]) == fuzzing::bitsOf(expected.receiveRing[i]),
                   "%s: receive ring float %u is %a, expected %a", step, i, static_cast<double>(layout->receiveRing[i]),
                   static_cast<double>(expected.receiveRing[i]));
      }
    }
    expectHeaders(expected, step);
  }

  // What a step is checked against, taken before it: with `full` a copy of the
  // whole block (in model buffer `slot`), otherwise `headers` with only the two
  // headers copied in.
  ChannelLayout& copyBefore(bool full, ChannelLayout& headers, int slot = 0) const {
    if (full) return snapshot(slot);
    headers.sendHeader = layout->sendHeader;
    headers.receiveHeader = layout->receiveHeader;
    return headers;
  }

  // The block after a step: all of it with `full` (see expectBlock), otherwise
  // the headers.
  void expectAfter(bool full, const ChannelLayout& expected, const char* step,
                   const std::vector<bool>& anyNaN = {}) const {
    if (full) {
      expectBlock(expected, step, anyNaN);
    } else {
      expectHeaders(expected, step);
    }
  }

  void expectHeaders(const ChannelLayout& expected, const char* step) const {
    FUZZ_CHECK(std::memcmp(&layout->sendHeader, &expected.sendHeader, 2 * sizeof(channel::RingHeader)) == 0,
               "%s: headers %u %u %d / %u %u %d, expected %u %u %d / %u %u %d", step, layout->sendHeader.writeCount,
               layout->sendHeader.readCount, layout->sendHeader.latency, layout->receiveHeader.writeCount,
               layout->receiveHeader.readCount, layout->receiveHeader.latency, expected.sendHeader.writeCount,
               expected.sendHeader.readCount, expected.sendHeader.latency, expected.receiveHeader.writeCount,
               expected.receiveHeader.readCount, expected.receiveHeader.latency);
  }

  // Counters 0 and both latency words at the plug-in's latency.
  void restarted(ChannelLayout& expected) const {
    const std::int32_t latency = instance.plugin->latencyInFrames();
    expected.sendHeader = {0, 0, latency};
    expected.receiveHeader = {0, 0, latency};
  }

  float parameter(std::int32_t index) { return instance.effect->getParameter(instance.effect, index); }

  void expectLinkCounts(const ModelPlan& plan) const {
    const LinkStats& stats = instance.plugin->linkStats();
    FUZZ_CHECK(stats.underruns.load() == plugReader.underruns && stats.overruns.load() == plugReader.overruns &&
                   stats.realignments.load() == plugReader.realignments && stats.distance.load() == plan.distance,
               "link counts %u %u %u, distance %d; expected %u %u %u, %lld", stats.underruns.load(),
               stats.overruns.load(), stats.realignments.load(), stats.distance.load(), plugReader.underruns,
               plugReader.overruns, plugReader.realignments, static_cast<long long>(plan.distance));
  }

  fuzzing::Instance instance;
  platform::SharedMemory memory;
  ChannelLayout* layout = nullptr;
  // The plug-in's reader of the receive ring as the rules have it, and the
  // same reader kept by channel::planRead for a second opinion.
  ModelReader plugReader;
  channel::RingReader plugShadow;
  // keltap~'s reader, and the model of it.
  channel::RingReader tapReader;
  ModelReader tapModel;
};

void checkConnected(Peer& peer, const char* step) {
  ChannelLayout* expected = &peer.snapshot();
  std::memset(expected, 0, sizeof(ChannelLayout));
  peer.restarted(*expected);
  peer.expectBlock(*expected, step);
}

// One processing call. `full`: the whole block is compared with its model
// afterwards; otherwise the headers and the frames written.
ModelPlan process(Peer& peer, std::int32_t frames, bool inPlace, fuzzing::SampleSource& source, bool full) {
  FUZZ_TRACE("process %d frames%s", frames, inPlace ? " in place" : "");
  const std::size_t length = static_cast<std::size_t>(std::max(frames, 1));
  auto [in1, in2, out1, out2] = fuzzing::processBuffers(length, source, inPlace);
  float* ins[2] = {inPlace ? out1.data() : in1.data(), inPlace ? out2.data() : in2.data()};
  float* outs[2] = {out1.data(), out2.data()};
  const float send = peer.parameter(0);
  const float receive = peer.parameter(1);
  const float dry = peer.parameter(2);
  const std::int32_t latency = peer.instance.plugin->latencyInFrames();
  ChannelLayout* expected = full ? &peer.snapshot(0) : nullptr;
  ChannelLayout headers{};  // the light check keeps only the headers before
  const ChannelLayout* before = &peer.copyBefore(full, headers, 1);
  const channel::RingHeader receiveBefore = before->receiveHeader;

  ModelPlan plan;
  if (frames > 0) {
    const auto n = static_cast<std::uint32_t>(frames);
    plan = peer.plugReader.read(receiveBefore.writeCount, receiveBefore.latency, receiveBefore.readCount, n);
    expectPlan(
        channel::planRead(peer.plugShadow, receiveBefore.writeCount, receiveBefore.latency, receiveBefore.readCount, n),
        plan, n, "planRead on the receive ring");
  }

  peer.instance.effect->processReplacing(peer.instance.effect, ins, outs, frames);

  if (frames <= 0) {
    const bool untouched = inPlace ? std::memcmp(out1.data(), in1.data(), length * sizeof(float)) == 0 &&
                                         std::memcmp(out2.data(), in2.data(), length * sizeof(float)) == 0
                                   : out1[0] == 123.0f && out2[0] == 123.0f;
    FUZZ_CHECK(untouched, "%d frames wrote output", frames);
    if (full) peer.expectBlock(*expected, "process");
    return plan;
  }
  const auto n = static_cast<std::uint32_t>(frames);
  std::vector<bool> anyNaN(full ? channel::kRingFloats : 0);  // send ring floats the model has as NaN
  std::uint32_t sendPos = channel::writerPosition(before->sendHeader.writeCount, latency);
  for (std::uint32_t i = 0; i < n; ++i) {
    const float inputs[2] = {in1[i], in2[i]};
    const float outputs[2] = {out1[i], out2[i]};
    const bool fresh = plan.fresh(i);
    const std::uint32_t receivePos = channel::ringPosition(plan.start + i);
    for (std::uint32_t c = 0; c < 2; ++c) {
      const float sent = send * inputs[c];
      if (full) {
        expected->sendRing[sendPos + c] = sent;
        anyNaN[sendPos + c] = std::isnan(sent);
      } else if (i + kRingFrames >= n) {  // not written over later in the block
        const float got = peer.layout->sendRing[sendPos + c];
        FUZZ_CHECK(fuzzing::bitsOf(got) == fuzzing::bitsOf(sent) || (std::isnan(got) && std::isnan(sent)),
                   "frame %u/%u: send ring float %u is %a, expected %a", i, n, sendPos + c, static_cast<double>(got),
                   static_cast<double>(sent));
      }
      // The receive ring is never written by processing: its floats now are
      // those it read.
      const float ring = peer.layout->receiveRing[receivePos + c];
      const float want = fresh ? dry * inputs[c] + receive * finiteOrZero(ring) : dry * inputs[c];
      FUZZ_CHECK(sameValue(outputs[c], want),
                 "frame %u/%u output %u: %a, expected %a (%s; dry %a, receive %a, ring %a, input %a)", i, n, c + 1,
                 static_cast<double>(outputs[c]), static_cast<double>(want), fresh ? "fresh" : "silenced",
                 static_cast<double>(dry), static_cast<double>(receive), static_cast<double>(ring),
                 static_cast<double>(inputs[c]));
      if (std::fabs(dry) <= 1.0f && std::fabs(receive) <= 1.0f) {
        FUZZ_CHECK(std::isfinite(outputs[c]), "frame %u/%u output %u is %a with dry %a, receive %a, ring %a", i, n,
                   c + 1, static_cast<double>(outputs[c]), static_cast<double>(dry), static_cast<double>(receive),
                   static_cast<double>(ring));
      }
    }
    sendPos = (sendPos + 2) % channel::kRingFloats;
  }

  ChannelLayout* want = full ? expected : &headers;
  want->sendHeader.writeCount += n;
  want->receiveHeader.readCount = plan.nextReadCount;
  peer.expectAfter(full, *want, "process", anyNaN);
  peer.expectLinkCounts(plan);
  return plan;
}

void processStep(ByteReader& in, Peer& peer) {
  const std::uint8_t selector = in.byte();
  const std::int32_t frames = selector < std::size(kFrameCounts) ? kFrameCounts[selector] : frameCount(in);
  const bool inPlace = in.byte() & 1;
  const int specialPer256 = in.byte();
  fuzzing::SampleSource source(in.take<std::uint32_t>(), specialPer256, /*unitOnly=*/true);
  process(peer, frames, inPlace, source, /*full=*/true);
}

void feed(Peer& peer, std::int32_t frames, fuzzing::SampleSource& source, bool full) {
  FUZZ_TRACE("feed %d frames", frames);
  const std::size_t length = static_cast<std::size_t>(std::max(frames, 1));
  std::vector<float> left(length), right(length);
  source.fill(left, right);
  ChannelLayout headers{};
  ChannelLayout* expected = &peer.copyBefore(full, headers);
  ChannelLayout& ch = *peer.layout;
  const std::int32_t distance =
      externals::feedBlock(ch.receiveRing, ch.receiveHeader, left.data(), right.data(), frames);
  channel::RingHeader& header = expected->receiveHeader;
  if (frames > 0) {
    const auto n = static_cast<std::uint32_t>(frames);
    std::uint32_t pos = channel::writerPosition(header.writeCount, header.latency);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (full) {
        expected->receiveRing[pos] = left[i];
        expected->receiveRing[pos + 1] = right[i];
      } else if (i + kRingFrames >= n) {
        FUZZ_CHECK(fuzzing::bitsOf(ch.receiveRing[pos]) == fuzzing::bitsOf(left[i]) &&
                       fuzzing::bitsOf(ch.receiveRing[pos + 1]) == fuzzing::bitsOf(right[i]),
                   "feed frame %u/%u did not reach ring frame %u", i, n, pos / 2);
      }
      pos = (pos + 2) % channel::kRingFloats;
    }
    header.writeCount += n;
  }
  // From the plug-in's readCount to the writer's end after the block.
  const std::int64_t want =
      signedGap(header.writeCount + static_cast<std::uint32_t>(header.latency) - header.readCount);
  FUZZ_CHECK(distance == want, "feed of %d frames answered the distance %d, expected %lld", frames, distance,
             static_cast<long long>(want));
  peer.expectAfter(full, *expected, "feed");
}

ModelPlan tap(Peer& peer, std::int32_t frames, bool restarted, bool full) {
  FUZZ_TRACE("tap %d frames%s", frames, restarted ? " after a restart" : "");
  if (restarted) {
    peer.tapReader = {};
    peer.tapModel = {};
  }
  const std::size_t length = static_cast<std::size_t>(std::max(frames, 1));
  std::vector<float> left(length, 7.0f), right(length, 7.0f);
  ChannelLayout headers{};
  ChannelLayout* expected = &peer.copyBefore(full, headers);
  ChannelLayout& ch = *peer.layout;
  channel::RingHeader& header = expected->sendHeader;
  ModelPlan plan;
  if (frames > 0) {
    plan = peer.tapModel.read(header.writeCount, header.latency, header.readCount, static_cast<std::uint32_t>(frames));
  }
  const channel::ReadPlan got =
      externals::tapBlock(ch.sendRing, ch.sendHeader, peer.tapReader, left.data(), right.data(), frames);
  if (frames > 0) {
    const auto n = static_cast<std::uint32_t>(frames);
    expectPlan(got, plan, n, "tapBlock");
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t pos = channel::ringPosition(plan.start + i);
      const bool fresh = plan.fresh(i);
      const float outlets[2] = {left[i], right[i]};
      for (std::uint32_t c = 0; c < 2; ++c) {
        const float want = fresh ? finiteOrZero(ch.sendRing[pos + c]) : 0.0f;
        FUZZ_CHECK(fuzzing::bitsOf(outlets[c]) == fuzzing::bitsOf(want),
                   "tap frame %u/%u outlet %u: %a, expected %a (%s, ring frame %u holds %a)", i, n, c + 1,
                   static_cast<double>(outlets[c]), static_cast<double>(want), fresh ? "fresh" : "silenced", pos / 2,
                   static_cast<double>(ch.sendRing[pos + c]));
        FUZZ_CHECK(std::isfinite(outlets[c]), "tap frame %u/%u outlet %u is %a", i, n, c + 1,
                   static_cast<double>(outlets[c]));
      }
    }
    header.readCount = plan.nextReadCount;
  } else {
    FUZZ_CHECK(left[0] == 7.0f && right[0] == 7.0f, "tap of %d frames wrote output", frames);
  }
  peer.expectAfter(full, *expected, "tap");
  return plan;
}

// Both sides run whole, equal blocks of at most the latency, as a host and Pd
// do once a stall is over. With the latency words as the plug-in set them,
// each reader must play whole blocks again within a latency (plus frames still
// to silence from before) and a few blocks, at a distance inside its band (at
// least a block, at most twice the latency).
void settle(ByteReader& in, Peer& peer) {
  const std::int32_t latency = peer.instance.plugin->latencyInFrames();
  const std::int32_t block = std::min(kSettleBlocks[in.byte() % std::size(kSettleBlocks)], latency);
  const std::uint8_t order = in.byte();
  const bool feedAfter = order & 1;
  const bool tapBefore = order & 2;
  const std::uint32_t seed = in.take<std::uint32_t>();
  fuzzing::SampleSource samples(seed, 16, /*unitOnly=*/false);
  fuzzing::SampleSource inputs(~seed, 16, /*unitOnly=*/true);
  const bool sane = peer.layout->sendHeader.latency == latency && peer.layout->receiveHeader.latency == latency;
  // A reader silences the frames it played before a stall once it realigns;
  // frames still to silence when the plug-in restarts the rings stay due in
  // the new lap, up to its first latency, so they add to the time to heal.
  const std::uint32_t leftover = std::max(peer.plugReader.muteFrames, peer.tapModel.muteFrames);
  const int rounds = static_cast<int>((static_cast<std::uint32_t>(latency) + leftover) / block) + 6;
  FUZZ_TRACE("settle: %d rounds of %d frames, latency %d%s", rounds, block, latency, sane ? "" : " (words changed)");

  ModelPlan received, tapped;
  for (int round = 0; round < rounds; ++round) {
    if (!feedAfter) feed(peer, block, samples, /*full=*/false);
    if (tapBefore) tapped = tap(peer, block, false, /*full=*/false);
    received = process(peer, block, round & 1, inputs, /*full=*/false);
    if (!tapBefore) tapped = tap(peer, block, false, /*full=*/false);
    if (feedAfter) feed(peer, block, samples, /*full=*/false);
  }
  if (!sane) return;
  const auto n = static_cast<std::uint32_t>(block);
  const std::int64_t band = std::min<std::int64_t>(2 * std::int64_t{latency}, std::int64_t{kRingFrames} - block);
  const auto healed = [&](const ModelPlan& last, const char* reader) {
    FUZZ_CHECK(last.whole(n) && last.distance >= block && last.distance <= band,
               "%s did not heal: after %d rounds of %d frames (latency %d) its last block starts at %u, %lld frames "
               "behind the writer's end, %u frames muted%s",
               reader, rounds, block, latency, last.start, static_cast<long long>(last.distance), last.muted,
               last.waiting ? ", waiting" : "");
  };
  healed(received, "the plug-in's receive reader");
  healed(tapped, "keltap~'s send reader");
}

void step(ByteReader& in, Peer& peer) {
  ChannelLayout& ch = *peer.layout;
  switch (in.byte() % 11) {
    case 0: {
      const int word = in.byte() % 6;
      const std::uint32_t value = in.take<std::uint32_t>();
      FUZZ_TRACE("header word %d = %u", word, value);
      channel::RingHeader& header = word < 3 ? ch.sendHeader : ch.receiveHeader;
      std::uint32_t* words[3] = {&header.writeCount, &header.readCount, nullptr};
      if (word % 3 == 2) {
        channel::storeLatency(header.latency, static_cast<std::int32_t>(value));
      } else {
        channel::storeWord(*words[word % 3], value);
      }
      break;
    }
    case 1: {
      const int ring = in.byte() & 1;
      const std::uint32_t index = in.take<std::uint16_t>() % channel::kRingFloats;
      const std::uint32_t bits = in.take<std::uint32_t>();
      FUZZ_TRACE("ring %d float %u = 0x%08x", ring, index, bits);
      ringOf(ch, ring)[index] = fuzzing::floatOf(bits);
      break;
    }
    case 2: {
      const std::uint32_t start = in.take<std::uint16_t>();
      const std::uint32_t count = in.take<std::uint16_t>() % 4097;
      const std::uint8_t selector = in.byte();
      const std::uint32_t bits =
          selector < std::size(fuzzing::kSpecialBits) ? fuzzing::kSpecialBits[selector] : in.take<std::uint32_t>();
      FUZZ_TRACE("sample area floats %u.. (%u) = 0x%08x", start, count, bits);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t f = (start + i) % kSampleFloats;  // both rings, one after the other
        ringOf(ch, f >= channel::kRingFloats)[f % channel::kRingFloats] = fuzzing::floatOf(bits);
      }
      break;
    }
    case 3: {
      const std::int32_t index = in.byte() % 3;
      const float value = in.anyFloat();
      FUZZ_TRACE("gain %d = %a", index, static_cast<double>(value));
      ChannelLayout* expected = &peer.snapshot();
      peer.instance.effect->setParameter(peer.instance.effect, index, value);
      peer.expectBlock(*expected, "gain");
      break;
    }
    case 4: {
      const float value = in.anyFloat();
      FUZZ_TRACE("latency parameter = %a", static_cast<double>(value));
      ChannelLayout* expected = &peer.snapshot();
      peer.instance.effect->setParameter(peer.instance.effect, kParamLatency, value);
      peer.restarted(*expected);
      peer.expectBlock(*expected, "latency");
      break;
    }
    case 5: processStep(in, peer); break;
    case 6: {
      const std::int32_t frames = frameCount(in);
      fuzzing::SampleSource source(in.take<std::uint32_t>(), 128, /*unitOnly=*/false);
      feed(peer, frames, source, /*full=*/true);
      break;
    }
    case 7: {
      const std::int32_t frames = frameCount(in);
      tap(peer, frames, in.byte() & 1, /*full=*/true);
      break;
    }
    case 8: {
      const std::uint8_t flags = in.byte();
      FUZZ_TRACE("mains %s%s", flags & 1 ? "on" : "off", flags & 2 ? ", resync" : "");
      ChannelLayout* expected = &peer.snapshot();
      peer.instance.dispatch(vst::effMainsChanged, 0, flags & 1);
      if (flags & 1) {
        peer.restarted(*expected);
      } else {
        std::fill(std::begin(expected->sendRing), std::end(expected->sendRing), 0.0f);
        std::fill(std::begin(expected->receiveRing), std::end(expected->receiveRing), 0.0f);
      }
      if (flags & 2) {
        peer.instance.effect->setParameter(peer.instance.effect, kParamResync, 1.0f);
        peer.restarted(*expected);
      }
      peer.expectBlock(*expected, "mains");
      break;
    }
    case 9:
      FUZZ_TRACE("reconnect");
      peer.instance.plugin->setConnectionId(kIdentifier);
      FUZZ_CHECK(peer.instance.plugin->isConnected(), "the plug-in did not reconnect");
      checkConnected(peer, "reconnect");
      break;
    case 10: settle(in, peer); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  Peer peer;
  checkConnected(peer, "connect");
  for (int n = 0; n < 48 && !in.empty(); ++n) step(in, peer);

  // The plug-in goes; the peer still holds the channel and sees it cleared.
  ChannelLayout* expected = &peer.snapshot();
  peer.instance.close();
  std::fill(std::begin(expected->sendRing), std::end(expected->sendRing), 0.0f);
  std::fill(std::begin(expected->receiveRing), std::end(expected->receiveRing), 0.0f);
  expected->sendHeader.writeCount = expected->sendHeader.readCount = 0;
  expected->receiveHeader.writeCount = expected->receiveHeader.readCount = 0;
  peer.expectBlock(*expected, "instance closed");
  return 0;
}
