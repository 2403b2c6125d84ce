// Fuzz target: a hostile peer on the channel. The plug-in is connected to a
// channel that is a heap block of exactly the channel's size (see
// heap_shared_memory.cpp); the peer maps the same block and, between the
// plug-in's processing calls, writes any header word and any sample bits
// (NaN, inf, denormals), and runs the externals' own block routines on it.
//
// Input: operations, each an operation byte (taken modulo 10) and its operands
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
//   7 tap        keltap~'s block from the send ring: frames as for feed
//   8 mains      byte: bit 0 on or off; bit 1 also a resync request
//   9 reconnect  the plug-in sets its identifier again
//
// Properties, checked against a model of the whole block after every step:
// no access outside the block (AddressSanitizer); processing writes the send
// ring only at its own latency past writeCount, wrapping, reads the receive
// ring at readCount, advances exactly those two counters by the frames and
// changes nothing else; each output is dry x input + receive x ring sample;
// the externals' routines move exactly their frames at their positions and
// advance their own counter; restarts and clears touch what they should.
// With KELBRA_FUZZ_EXPECT_FINITE_OUTPUT on, a ring sample that is not finite
// counts as 0, and with finite gains of at most 1 every output is finite.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "channel/channel_layout.h"
#include "externals/common/ring_blocks.h"
#include "platform/shared_memory.h"
#include "plugin/parameters.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/plugin_instance.h"

// Off until processing turns ring samples that are not finite into 0.
#ifndef KELBRA_FUZZ_EXPECT_FINITE_OUTPUT
#define KELBRA_FUZZ_EXPECT_FINITE_OUTPUT 0
#endif

namespace {

using channel::ChannelLayout;
using fuzzing::ByteReader;
using fuzzing::sameValue;

constexpr char kIdentifier[] = "peer";
constexpr std::int32_t kFrameCounts[] = {0, 1, 2, 17, 64, 511, 4099, 8192, 16383, 16384, 16385, 40000};
constexpr std::uint32_t kSampleFloats = 2 * channel::kRingFloats;

std::int32_t frameCount(ByteReader& in) { return static_cast<std::int32_t>(in.take<std::uint16_t>() % 20011) - 10; }

float* ringOf(ChannelLayout& layout, int ring) { return ring ? layout.receiveRing : layout.sendRing; }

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

  void expectBlock(const ChannelLayout& expected, const char* step) const {
    if (std::memcmp(layout, &expected, sizeof(ChannelLayout)) == 0) return;
    for (std::uint32_t i = 0; i < channel::kRingFloats; ++i) {
      FUZZ_CHECK(fuzzing::bitsOf(layout->sendRing[i]) == fuzzing::bitsOf(expected.sendRing[i]),
                 "%s: send ring float %u is %a, expected %a", step, i, static_cast<double>(layout->sendRing[i]),
                 static_cast<double>(expected.sendRing[i]));
      FUZZ_CHECK(fuzzing::bitsOf(layout->receiveRing[i]) == fuzzing::bitsOf(expected.receiveRing[i]),
                 "%s: receive ring float %u is %a, expected %a", step, i, static_cast<double>(layout->receiveRing[i]),
                 static_cast<double>(expected.receiveRing[i]));
    }
    expectHeaders(expected, step);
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

  fuzzing::Instance instance;
  platform::SharedMemory memory;
  ChannelLayout* layout = nullptr;
};

void checkConnected(Peer& peer, const char* step) {
  ChannelLayout* expected = &peer.snapshot();
  std::memset(expected, 0, sizeof(ChannelLayout));
  peer.restarted(*expected);
  peer.expectBlock(*expected, step);
}

void process(ByteReader& in, Peer& peer) {
  const std::uint8_t selector = in.byte();
  const std::int32_t frames = selector < std::size(kFrameCounts) ? kFrameCounts[selector] : frameCount(in);
  const bool inPlace = in.byte() & 1;
  const int specialPer256 = in.byte();
  fuzzing::SampleSource source(in.take<std::uint32_t>(), specialPer256, /*unitOnly=*/true);
  FUZZ_TRACE("process %d frames%s", frames, inPlace ? " in place" : "");

  const std::size_t length = static_cast<std::size_t>(std::max(frames, 1));
  std::vector<float> in1(length), in2(length);
  for (std::size_t i = 0; i < length; ++i) {
    in1[i] = source.next();
    in2[i] = source.next();
  }
  std::vector<float> out1 = in1, out2 = in2;
  float* ins[2] = {inPlace ? out1.data() : in1.data(), inPlace ? out2.data() : in2.data()};
  float* outs[2] = {out1.data(), out2.data()};
  const float send = peer.parameter(0);
  const float receive = peer.parameter(1);
  const float dry = peer.parameter(2);
  const std::int32_t latency = peer.instance.plugin->latencyInFrames();
  ChannelLayout* expected = &peer.snapshot(0);
  const ChannelLayout* before = &peer.snapshot(1);

  peer.instance.effect->processReplacing(peer.instance.effect, ins, outs, frames);

  std::vector<std::uint32_t> nonFinite;  // send ring floats expected to be NaN or inf
  if (frames > 0) {
    const auto n = static_cast<std::uint32_t>(frames);
    std::uint32_t sendPos = channel::writerPosition(before->sendHeader.writeCount, latency);
    std::uint32_t receivePos = channel::ringPosition(before->receiveHeader.readCount);
    for (std::uint32_t i = 0; i < n; ++i) {
      expected->sendRing[sendPos] = send * in1[i];
      expected->sendRing[sendPos + 1] = send * in2[i];
      for (std::uint32_t f = sendPos; f < sendPos + 2; ++f) {
        if (!std::isfinite(expected->sendRing[f])) nonFinite.push_back(f);
      }
      const float inputs[2] = {in1[i], in2[i]};
      const float outputs[2] = {out1[i], out2[i]};
      for (int c = 0; c < 2; ++c) {
        float ring = before->receiveRing[receivePos + static_cast<std::uint32_t>(c)];
        if (KELBRA_FUZZ_EXPECT_FINITE_OUTPUT && !std::isfinite(ring)) ring = 0.0f;
        const float want = dry * inputs[c] + receive * ring;
        if (std::isfinite(ring) && std::isfinite(want)) {
          FUZZ_CHECK(sameValue(outputs[c], want),
                     "frame %u/%d output %d: %a, expected %a (dry %a, receive %a, ring %a)", i, frames, c + 1,
                     static_cast<double>(outputs[c]), static_cast<double>(want), static_cast<double>(dry),
                     static_cast<double>(receive),
                     static_cast<double>(before->receiveRing[receivePos + static_cast<std::uint32_t>(c)]));
        }
        if (KELBRA_FUZZ_EXPECT_FINITE_OUTPUT && std::fabs(dry) <= 1.0f && std::fabs(receive) <= 1.0f) {
          FUZZ_CHECK(std::isfinite(outputs[c]), "frame %u/%d output %d is %a with dry %a, receive %a, ring %a", i,
                     frames, c + 1, static_cast<double>(outputs[c]), static_cast<double>(dry),
                     static_cast<double>(receive),
                     static_cast<double>(before->receiveRing[receivePos + static_cast<std::uint32_t>(c)]));
        }
      }
      sendPos = (sendPos + 2) % channel::kRingFloats;
      receivePos = (receivePos + 2) % channel::kRingFloats;
    }
    expected->sendHeader.writeCount += n;
    expected->receiveHeader.readCount += n;
  } else {
    const bool untouched = std::memcmp(out1.data(), in1.data(), length * sizeof(float)) == 0 &&
                           std::memcmp(out2.data(), in2.data(), length * sizeof(float)) == 0;
    FUZZ_CHECK(untouched, "%d frames wrote output", frames);
  }
  // The send ring as written; a value that is not finite may also have been
  // turned into 0 by the plug-in.
  for (const std::uint32_t f : nonFinite) {
    const float want = expected->sendRing[f];
    const float got = peer.layout->sendRing[f];
    if (!std::isfinite(want) && (sameValue(got, want) || got == 0.0f)) expected->sendRing[f] = got;
  }
  peer.expectBlock(*expected, "process");
}

void feed(ByteReader& in, Peer& peer) {
  const std::int32_t frames = frameCount(in);
  fuzzing::SampleSource source(in.take<std::uint32_t>(), 128, /*unitOnly=*/false);
  FUZZ_TRACE("feed %d frames", frames);
  const std::size_t length = static_cast<std::size_t>(std::max(frames, 1));
  std::vector<float> left(length), right(length);
  for (std::size_t i = 0; i < length; ++i) {
    left[i] = source.next();
    right[i] = source.next();
  }
  ChannelLayout* expected = &peer.snapshot();
  ChannelLayout& ch = *peer.layout;
  externals::feedBlock(ch.receiveRing, ch.receiveHeader, left.data(), right.data(), frames);
  if (frames > 0) {
    std::uint32_t pos = channel::writerPosition(expected->receiveHeader.writeCount, expected->receiveHeader.latency);
    for (std::size_t i = 0; i < length; ++i) {
      expected->receiveRing[pos] = left[i];
      expected->receiveRing[pos + 1] = right[i];
      pos = (pos + 2) % channel::kRingFloats;
    }
    expected->receiveHeader.writeCount += static_cast<std::uint32_t>(frames);
  }
  peer.expectBlock(*expected, "feed");
}

void tap(ByteReader& in, Peer& peer) {
  const std::int32_t frames = frameCount(in);
  FUZZ_TRACE("tap %d frames", frames);
  const std::size_t length = static_cast<std::size_t>(std::max(frames, 1));
  std::vector<float> left(length, 7.0f), right(length, 7.0f);
  ChannelLayout* expected = &peer.snapshot();
  ChannelLayout& ch = *peer.layout;
  externals::tapBlock(ch.sendRing, ch.sendHeader, left.data(), right.data(), frames);
  if (frames > 0) {
    std::uint32_t pos = channel::ringPosition(expected->sendHeader.readCount);
    for (std::size_t i = 0; i < length; ++i) {
      FUZZ_CHECK(fuzzing::bitsOf(left[i]) == fuzzing::bitsOf(expected->sendRing[pos]) &&
                     fuzzing::bitsOf(right[i]) == fuzzing::bitsOf(expected->sendRing[pos + 1]),
                 "tap frame %zu/%d is not ring frame %u", i, frames, pos / 2);
      pos = (pos + 2) % channel::kRingFloats;
    }
    expected->sendHeader.readCount += static_cast<std::uint32_t>(frames);
  } else {
    FUZZ_CHECK(left[0] == 7.0f && right[0] == 7.0f, "tap of %d frames wrote output", frames);
  }
  peer.expectBlock(*expected, "tap");
}

void step(ByteReader& in, Peer& peer) {
  ChannelLayout& ch = *peer.layout;
  switch (in.byte() % 10) {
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
      float* area = ch.sendRing;  // both rings, one after the other
      for (std::uint32_t i = 0; i < count; ++i) area[(start + i) % kSampleFloats] = fuzzing::floatOf(bits);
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
    case 5: process(in, peer); break;
    case 6: feed(in, peer); break;
    case 7: tap(in, peer); break;
    case 8: {
      const std::uint8_t flags = in.byte();
      FUZZ_TRACE("mains %s%s", flags & 1 ? "on" : "off", flags & 2 ? ", resync" : "");
      ChannelLayout* expected = &peer.snapshot();
      peer.instance.dispatch(vst::effMainsChanged, 0, flags & 1);
      if (flags & 1) {
        peer.restarted(*expected);
      } else {
        std::memset(expected->sendRing, 0, channel::kSampleAreaBytes);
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
  std::memset(expected->sendRing, 0, channel::kSampleAreaBytes);
  expected->sendHeader.writeCount = expected->sendHeader.readCount = 0;
  expected->receiveHeader.writeCount = expected->receiveHeader.readCount = 0;
  peer.expectBlock(*expected, "instance closed");
  return 0;
}
