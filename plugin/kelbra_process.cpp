// SPDX-License-Identifier: GPL-3.0-or-later
// The audio path and the ring restarts around it.
#include <cstring>

#include "channel/channel_layout.h"
#include "plugin/kelbra.h"

namespace {

struct Mix {
  float send, receive, dry;
  const float* in1;
  const float* in2;
  float* out1;
  float* out2;
  float* sendRing;
  const float* receiveRing;
};

// Frames [from, to) of a block: the input goes into the send ring, and each
// output is the dry input plus, for fresh frames, the receive ring (NaN and
// infinities from Pd count as 0: one compare and select per sample, without a
// branch). Runs of frames up to the nearer ring end: one comparison per run
// handles the wrap, so the frame loops have no branch and vectorise.
template <bool fresh>
void mixFrames(const Mix& m, std::uint32_t from, std::uint32_t to, std::uint32_t& sendPos,
               std::uint32_t& receivePos) noexcept {
  while (from < to) {
    const std::uint32_t run = channel::framesToRingEnd(receivePos, channel::framesToRingEnd(sendPos, to - from));
    float* sendFrame = m.sendRing + sendPos;
    const float* receiveFrame = m.receiveRing + receivePos;
    const float* a1 = m.in1 + from;
    const float* a2 = m.in2 + from;
    float* o1 = m.out1 + from;
    float* o2 = m.out2 + from;
    const float send = m.send, receive = m.receive, dry = m.dry;
#pragma GCC ivdep
    for (std::uint32_t i = 0; i < run; ++i) {
      const float a = a1[i];
      const float b = a2[i];
      sendFrame[2 * i] = send * a;
      sendFrame[2 * i + 1] = send * b;
      if constexpr (fresh) {
        o1[i] = dry * a + receive * channel::finiteOrZero(receiveFrame[2 * i]);
        o2[i] = receive * channel::finiteOrZero(receiveFrame[2 * i + 1]) + dry * b;
      } else {
        o1[i] = dry * a;
        o2[i] = dry * b;
      }
    }
    sendPos = channel::stepPosition(sendPos, run);
    receivePos = channel::stepPosition(receivePos, run);
    from += run;
  }
}

}  // namespace

void Kelbra::processReplacing(float** inputs, float** outputs, std::int32_t frames) {
  if (frames <= 0 || !inputs || !outputs || !inputs[0] || !inputs[1] || !outputs[0] || !outputs[1]) return;
  const float send = sendGain.load(std::memory_order_relaxed);
  const float receive = receiveGain.load(std::memory_order_relaxed);
  const float dry = dryGain.load(std::memory_order_relaxed);
  const float* in1 = inputs[0];
  const float* in2 = inputs[1];
  float* out1 = outputs[0];
  float* out2 = outputs[1];

  void* base = channelBase.enter();
  if (!base) {
    // Same-index aliasing (in place) is safe for every loop here: each frame
    // reads both inputs before writing either output, and a vector does the
    // same lane by lane. Hosts never pass partly overlapping buffers.
#pragma GCC ivdep
    for (std::int32_t i = 0; i < frames; ++i) {
      const float a = in1[i];
      const float b = in2[i];
      out1[i] = dry * a;
      out2[i] = dry * b;
    }
    return;
  }

  channel::ChannelLayout* layout = channel::layoutAt(base);
  const auto n = static_cast<std::uint32_t>(frames);
  channel::RingHeader& receiveHeader = layout->receiveHeader;
  const channel::ReadPlan plan =
      channel::planRead(receiveReader, channel::loadWriteCount(receiveHeader.writeCount),
                        channel::loadLatency(receiveHeader.latency), channel::loadWord(receiveHeader.readCount), n);
  const Mix mix{send, receive, dry, in1, in2, out1, out2, layout->sendRing, layout->receiveRing};
  std::uint32_t sendPos = channel::writerPosition(channel::loadWord(layout->sendHeader.writeCount), latencyInFrames());
  std::uint32_t receivePos = channel::ringPosition(plan.readCount);
  // Frames outside the fresh span take nothing from the receive ring.
  mixFrames<false>(mix, 0, plan.fresh.begin, sendPos, receivePos);
  mixFrames<true>(mix, plan.fresh.begin, plan.fresh.end, sendPos, receivePos);
  mixFrames<false>(mix, plan.fresh.end, n, sendPos, receivePos);
  channel::publishAdvance(layout->sendHeader.writeCount, n);
  if (plan.realigned) {
    channel::storeWord(receiveHeader.readCount, plan.readCount + n);
  } else {
    channel::advanceWord(receiveHeader.readCount, n);
  }
  channelBase.leave();
  linkStats_.record(plan);
}

void Kelbra::resyncChannel() noexcept {
  void* base = channelBase.enter();
  if (!base) return;
  channel::ChannelLayout* layout = channel::layoutAt(base);
  channel::resetCounters(layout->sendHeader);
  channel::resetCounters(layout->receiveHeader);
  const std::int32_t latency = latencyInFrames();
  channel::storeLatency(layout->sendHeader.latency, latency);
  channel::storeLatency(layout->receiveHeader.latency, latency);
  channelBase.leave();
}

void Kelbra::mainsOn() { resyncChannel(); }

void Kelbra::mainsOff() {
  void* base = channelBase.enter();
  if (!base) return;
  std::memset(base, 0, channel::kSampleAreaBytes);
  channelBase.leave();
}
