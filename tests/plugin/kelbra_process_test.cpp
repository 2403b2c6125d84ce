// SPDX-License-Identifier: GPL-3.0-or-later
// The audio path: dry pass-through, ring writing and reading, counters and
// the restarts around processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "plugin/kelbra.h"
#include "plugin/parameters.h"
#include "tests/plugin/test_support.h"

namespace {

using testing_support::ChannelProbe;
using testing_support::uniqueId;

// Inputs are small ramps, 0.001·(i+1) left and -0.002·(i+1) right, so every frame is distinct and
// none is zero. Outputs start at the sentinel -9, so a test can tell whether the plug-in wrote a
// sample at all.
struct Block {
  explicit Block(int frames) : in1(frames), in2(frames), out1(frames, -9.0f), out2(frames, -9.0f) {
    for (int i = 0; i < frames; ++i) {
      in1[i] = 0.001f * static_cast<float>(i + 1);
      in2[i] = -0.002f * static_cast<float>(i + 1);
    }
  }
  void run(Kelbra& plugin, int frames) {
    float* ins[2] = {in1.data(), in2.data()};
    float* outs[2] = {out1.data(), out2.data()};
    plugin.processReplacing(ins, outs, frames);
  }
  std::vector<float> in1, in2, out1, out2;
};

class Connected : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's unique identifier is cut to its first 32 characters. The plug-in and the probe
    // are then given the same string, so both open one channel.
    id = uniqueId(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 32);
    plugin = std::make_unique<Kelbra>(nullptr);
    plugin->setConnectionId(id.c_str());
    ASSERT_TRUE(plugin->isConnected());
    probe = std::make_unique<ChannelProbe>(id);
    ASSERT_TRUE(probe->ok());
  }
  // This is the channel as the probe maps it, so tests can read and poke headers and rings the way
  // the Pd side would.
  channel::ChannelLayout& ch() { return **probe; }
  std::string id;
  std::unique_ptr<Kelbra> plugin;
  std::unique_ptr<ChannelProbe> probe;
};

TEST(Disconnected, OutputsAreTheInputsAtTheDryLevel) {
  Kelbra plugin(nullptr);
  Block block(64);
  plugin.setParameter(kParamDry, 0.5f);
  block.run(plugin, 64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_FLOAT_EQ(block.out1[i], 0.5f * block.in1[i]);
    EXPECT_FLOAT_EQ(block.out2[i], 0.5f * block.in2[i]);
  }
  plugin.setParameter(kParamDry, 0.0f);
  block.run(plugin, 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block.out1[i], 0.0f);
}

// Each of these calls is rejected before any output is touched: one null channel input, null input
// array, null output array, zero frames and negative frames. out1 keeps the -9 sentinel.
TEST(Disconnected, NullBuffersAndNonPositiveCountsWriteNothing) {
  Kelbra plugin(nullptr);
  Block block(8);
  float* ins[2] = {block.in1.data(), nullptr};
  float* outs[2] = {block.out1.data(), block.out2.data()};
  plugin.processReplacing(ins, outs, 8);
  plugin.processReplacing(nullptr, outs, 8);
  plugin.processReplacing(ins, nullptr, 8);
  ins[1] = block.in2.data();
  plugin.processReplacing(ins, outs, 0);
  plugin.processReplacing(ins, outs, -5);
  for (float v : block.out1) EXPECT_EQ(v, -9.0f);
}

TEST_F(Connected, FirstFrameLandsLatencyFramesAheadAndCountersAdvance) {
  plugin->setParameter(kParamSend, 2.0f);
  Block block(512);
  block.run(*plugin, 512);
  // Frames are interleaved left/right, and the first written frame lands at frame 2048, the
  // default latency. Float 4096 is therefore left frame 0 times the send gain of 2, and float 4097
  // is its right.
  EXPECT_FLOAT_EQ(ch().sendRing[4096], 2.0f * block.in1[0]);
  EXPECT_FLOAT_EQ(ch().sendRing[4097], 2.0f * block.in2[0]);
  EXPECT_FLOAT_EQ(ch().sendRing[4096 + 2 * 511], 2.0f * block.in1[511]);
  // Float 4096 + 1024 is frame 512 past the start, one beyond the block. It must stay untouched.
  EXPECT_EQ(ch().sendRing[4096 + 2 * 512], 0.0f);
  EXPECT_EQ(ch().sendHeader.writeCount, 512u);
  EXPECT_EQ(ch().receiveHeader.readCount, 512u);
  EXPECT_EQ(ch().sendHeader.readCount, 0u) << "keltap~'s counter is not ours";
  EXPECT_EQ(ch().receiveHeader.writeCount, 0u);
  // The send position carries on from the counts. The next block's first frame goes to frame 2048
  // + 512, which is float 5120.
  block.run(*plugin, 100);
  EXPECT_EQ(ch().sendHeader.writeCount, 612u);
  EXPECT_EQ(ch().receiveHeader.readCount, 612u);
  EXPECT_FLOAT_EQ(ch().sendRing[2 * (2048 + 512)], 2.0f * block.in1[0]);
}

TEST_F(Connected, OutputMixesDryInputWithTheReceiveRing) {
  plugin->setParameter(kParamReceive, 0.5f);
  plugin->setParameter(kParamDry, 0.25f);
  // Receive frame i holds i on the left and -i on the right. Each output is then dry·input +
  // receive·ring.
  for (int i = 0; i < 64; ++i) {
    ch().receiveRing[2 * i] = static_cast<float>(i);
    ch().receiveRing[2 * i + 1] = static_cast<float>(-i);
  }
  Block block(64);
  block.run(*plugin, 64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_FLOAT_EQ(block.out1[i], 0.25f * block.in1[i] + 0.5f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(block.out2[i], 0.5f * static_cast<float>(-i) + 0.25f * block.in2[i]);
  }
}

// A zero send gain still overwrites the slot; the old 3.0 becomes 0. The write count advances as
// usual.
TEST_F(Connected, ZeroSendGainStillWritesZeroFramesAndAdvances) {
  plugin->setParameter(kParamSend, 0.0f);
  ch().sendRing[4096] = 3.0f;
  Block block(32);
  block.run(*plugin, 32);
  EXPECT_EQ(ch().sendRing[4096], 0.0f);
  EXPECT_EQ(ch().sendHeader.writeCount, 32u);
}

TEST_F(Connected, ZeroFramesChangeNothing) {
  Block block(16);
  block.run(*plugin, 0);
  EXPECT_EQ(ch().sendHeader.writeCount, 0u);
  EXPECT_EQ(ch().receiveHeader.readCount, 0u);
  EXPECT_EQ(block.out1[0], -9.0f);
}

// The ring wraps after float 32767, i.e. 16384 frames. Starting at frame 16382, the writer fills
// floats 32764 and 32766, then 0 and 2. The reader starts at frame 16383 (float 32766) and
// continues at floats 0, 2 and 4.
TEST_F(Connected, BlocksCrossTheEndOfEachRingIntoItsOwnStart) {
  // Writer starts at frame 16382: writeCount + 2048 = 16382.
  channel::storeWord(ch().sendHeader.writeCount, 16382 - 2048);
  channel::storeWord(ch().receiveHeader.readCount, 16383);
  channel::storeWord(ch().receiveHeader.writeCount, 16383);  // kelfeed~ a latency ahead
  ch().receiveRing[32766] = 1.0f;
  ch().receiveRing[0] = 2.0f;
  ch().receiveRing[2] = 3.0f;
  // With dry at 0 and the receive gain left at its default, outputs equal the ring samples
  // exactly.
  plugin->setParameter(kParamDry, 0.0f);
  Block block(4);
  block.run(*plugin, 4);
  EXPECT_FLOAT_EQ(ch().sendRing[32764], block.in1[0]);
  EXPECT_FLOAT_EQ(ch().sendRing[32766], block.in1[1]);
  EXPECT_FLOAT_EQ(ch().sendRing[0], block.in1[2]);
  EXPECT_FLOAT_EQ(ch().sendRing[2], block.in1[3]);
  // Block frame 3 reads receive float 4, which must still be 0.
  EXPECT_EQ(ch().receiveRing[4], 0.0f) << "the send ring never spills into the receive ring";
  EXPECT_EQ(block.out1[0], 1.0f);
  EXPECT_EQ(block.out1[1], 2.0f);
  EXPECT_EQ(block.out1[2], 3.0f);
}

// The second run gets the same ring positions because resyncChannel restarts the counts. Feeding
// one array as both input and output must then give bit-identical outputs and send samples.
TEST_F(Connected, InPlaceProcessingMatchesSeparateBuffers) {
  plugin->setParameter(kParamReceive, 0.5f);
  for (int i = 0; i < 128; ++i) ch().receiveRing[i] = 0.01f * static_cast<float>(i);
  Block separate(64);
  separate.run(*plugin, 64);
  // This copies the 64 send frames (128 floats) that the first run wrote at the latency offset.
  const std::vector<float> sendCopy(ch().sendRing + 4096, ch().sendRing + 4096 + 128);
  plugin->resyncChannel();
  Block inPlace(64);
  float* buffers[2] = {inPlace.in1.data(), inPlace.in2.data()};
  plugin->processReplacing(buffers, buffers, 64);
  EXPECT_EQ(inPlace.in1, separate.out1);
  EXPECT_EQ(inPlace.in2, separate.out2);
  EXPECT_EQ(std::vector<float>(ch().sendRing + 4096, ch().sendRing + 4096 + 128), sendCopy);
}

// mainsOff zeroes every float of both rings. Both headers must stay byte-for-byte as they were.
TEST_F(Connected, MainsOffClearsSamplesAndKeepsTheHeaders) {
  Block block(100);
  block.run(*plugin, 100);
  ch().receiveRing[5] = 1.0f;
  const channel::RingHeader send = ch().sendHeader;
  const channel::RingHeader receive = ch().receiveHeader;
  plugin->mainsOff();
  for (std::uint32_t i = 0; i < channel::kRingFloats; ++i) {
    ASSERT_EQ(ch().sendRing[i], 0.0f);
    ASSERT_EQ(ch().receiveRing[i], 0.0f);
  }
  EXPECT_EQ(std::memcmp(&send, &ch().sendHeader, sizeof send), 0);
  EXPECT_EQ(std::memcmp(&receive, &ch().receiveHeader, sizeof receive), 0);
}

TEST_F(Connected, MainsOnAndResyncRestartBothRingsWithTheCurrentLatency) {
  // The loop runs twice: -1 takes the mainsOn path, 0 a latency change. Each pass first fakes
  // progress by the other side in sendHeader.readCount and receiveHeader.writeCount, so the
  // restart has non-zero counts to clear.
  for (float request : {-1.0f, 0.0f}) {  // mainsOn, then a latency change
    Block block(100);
    block.run(*plugin, 100);
    channel::storeWord(ch().sendHeader.readCount, 5);
    channel::storeWord(ch().receiveHeader.writeCount, 6);
    ch().sendRing[4096] = 0.5f;
    if (request < 0) {
      plugin->mainsOn();
    } else {
      plugin->setParameter(kParamLatency, 0.4f);  // 1024
    }
    // A restart zeroes all four counts and stamps the plug-in's current latency into both headers.
    // It leaves the ring samples as they were.
    EXPECT_EQ(ch().sendHeader.writeCount, 0u);
    EXPECT_EQ(ch().sendHeader.readCount, 0u);
    EXPECT_EQ(ch().receiveHeader.writeCount, 0u);
    EXPECT_EQ(ch().receiveHeader.readCount, 0u);
    EXPECT_EQ(ch().sendHeader.latency, plugin->latencyInFrames());
    EXPECT_EQ(ch().receiveHeader.latency, plugin->latencyInFrames());
    EXPECT_EQ(ch().sendRing[4096], 0.5f) << "a restart leaves the samples";
  }
  EXPECT_EQ(plugin->latencyInFrames(), 1024);
}

// Setting latency 0.6, which gives 2048 (the value already in use), still restarts. So does NaN,
// which keeps 2048.
TEST_F(Connected, EveryLatencySettingResyncsEvenWithoutAChange) {
  Block block(10);
  block.run(*plugin, 10);
  plugin->setParameter(kParamLatency, 0.6f);  // 2048, as before
  EXPECT_EQ(ch().sendHeader.writeCount, 0u);
  block.run(*plugin, 10);
  plugin->setParameter(kParamLatency, std::numeric_limits<float>::quiet_NaN());  // keeps the choice
  EXPECT_EQ(ch().sendHeader.writeCount, 0u);
  EXPECT_EQ(ch().sendHeader.latency, 2048);
}

// A resync value of 0 leaves the count at 10; 1 restarts it.
TEST_F(Connected, ResyncRequestRestartsOnlyForNonZeroValues) {
  Block block(10);
  block.run(*plugin, 10);
  plugin->setParameter(kParamResync, 0.0f);
  EXPECT_EQ(ch().sendHeader.writeCount, 10u);
  plugin->setParameter(kParamResync, 1.0f);
  EXPECT_EQ(ch().sendHeader.writeCount, 0u);
}

// NaN and infinities that Pd writes never reach the host's mix: they count
// as 0, and the finite frames around them come through unchanged.
TEST_F(Connected, NonFiniteSamplesFromPdBecomeZero) {
  plugin->setParameter(kParamReceive, 0.5f);
  plugin->setParameter(kParamDry, 0.25f);
  const float inf = std::numeric_limits<float>::infinity();
  // Five non-finite kinds are repeated over floats 0–63, which covers frames 0–31 on both
  // channels. Frame 32's left is the finite 3.0, which gives 0.5·3.0 = 1.5 on top of the dry part.
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::signaling_NaN()};
  for (int i = 0; i < 64; ++i) ch().receiveRing[i] = odd[i % 5];
  ch().receiveRing[64] = 3.0f;
  Block block(40);
  block.run(*plugin, 40);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(block.out1[i], 0.25f * block.in1[i]) << i;
    EXPECT_EQ(block.out2[i], 0.25f * block.in2[i]) << i;
  }
  EXPECT_EQ(block.out1[32], 0.25f * block.in1[32] + 1.5f);
}

// kelfeed~ stopped (Pd killed, DSP off): the plug-in plays what was written up
// to kelfeed~'s end and then only its dry input, however long it runs, never
// the older lap that the ring still holds.
TEST_F(Connected, WriterThatStopsLeavesSilenceNotTheOldLap) {
  plugin->setParameter(kParamReceive, 1.0f);
  plugin->setParameter(kParamDry, 0.0f);
  // The whole receive ring is 0.75, but receiveHeader.writeCount is never advanced. Only the
  // frames counted as written after the reset are fresh.
  std::fill(ch().receiveRing, ch().receiveRing + channel::kRingFloats, 0.75f);
  Block block(512);
  int fresh = 0;
  // 100 calls of 512 frames is 51200 frames, a little over three laps of 16384. Every output must
  // be 0.75 or 0, never an older lap.
  for (int call = 0; call < 100; ++call) {  // three laps of the ring
    block.run(*plugin, 512);
    for (float v : block.out1) fresh += v == 0.75f;
    for (float v : block.out1) ASSERT_TRUE(v == 0.75f || v == 0.0f);
  }
  EXPECT_EQ(fresh, 2048) << "the latency kelfeed~ is ahead after a reset";
  // The stall is counted as one underrun, not one per block, and it causes no realignment.
  EXPECT_EQ(plugin->linkStats().underruns.load(), 1u);
  EXPECT_EQ(plugin->linkStats().realignments.load(), 0u);
  EXPECT_EQ(ch().receiveHeader.readCount, 100u * 512u) << "the reader's count runs on";
}

// kelfeed~ more than a latency ahead (the host was paused): the reader jumps
// to a latency behind kelfeed~'s end and plays from there at once.
TEST_F(Connected, WriterFarAheadIsCaughtUpAtOnce) {
  plugin->setParameter(kParamReceive, 1.0f);
  plugin->setParameter(kParamDry, 0.0f);
  // Each left sample holds its own frame number, so an output shows which frame was read.
  for (std::uint32_t f = 0; f < channel::kRingFrames; ++f) ch().receiveRing[2 * f] = static_cast<float>(f);
  channel::storeWord(ch().receiveHeader.writeCount, 100000);
  Block block(256);
  block.run(*plugin, 256);
  // The reader lands on frame 100000 itself: 100000 − 6·16384 = 1696. So out1[0] is 1696 and
  // out1[255] is 1951, and the catch-up records one overrun, one realignment and a distance of
  // 2048.
  EXPECT_EQ(block.out1[0], static_cast<float>(100000 % channel::kRingFrames));
  EXPECT_EQ(block.out1[255], static_cast<float>(100000 % channel::kRingFrames + 255));
  EXPECT_EQ(ch().receiveHeader.readCount, 100000u + 256u);
  EXPECT_EQ(plugin->linkStats().overruns.load(), 1u);
  EXPECT_EQ(plugin->linkStats().realignments.load(), 1u);
  EXPECT_EQ(plugin->linkStats().distance.load(), 2048);
}

// While kelfeed~ keeps a latency ahead, every output is the dry input plus the
// ring, bit for bit, and both counters advance by the frames processed.
TEST_F(Connected, WithinTheLatencyOutputsAreExactlyTheMix) {
  plugin->setParameter(kParamSend, 0.8f);
  plugin->setParameter(kParamReceive, 0.3f);
  plugin->setParameter(kParamDry, 0.7f);
  for (std::uint32_t i = 0; i < channel::kRingFloats; ++i)
    ch().receiveRing[i] = std::sin(0.01f * static_cast<float>(i));
  Block block(300);
  std::uint32_t frames = 0;
  for (int call = 0; call < 200; ++call) {
    // Before each call, the read count gives the ring frame that the call's first output must come
    // from.
    const std::uint32_t r = ch().receiveHeader.readCount;
    block.run(*plugin, 300);
    for (int i = 0; i < 300; ++i) {
      // p is the float index of the left sample. p + 1 is the right one.
      const std::uint32_t p = channel::ringPosition(r + static_cast<std::uint32_t>(i));
      ASSERT_EQ(block.out1[i], 0.7f * block.in1[i] + 0.3f * ch().receiveRing[p]) << call << " " << i;
      ASSERT_EQ(block.out2[i], 0.3f * ch().receiveRing[p + 1] + 0.7f * block.in2[i]) << call << " " << i;
    }
    frames += 300;
    // The write count is moved to exactly the frames consumed, so kelfeed~ stays a latency ahead
    // for all 200 calls (60000 frames).
    channel::storeWord(ch().receiveHeader.writeCount, frames);  // kelfeed~ keeps pace
    ASSERT_EQ(ch().receiveHeader.readCount, frames);
    ASSERT_EQ(ch().sendHeader.writeCount, frames);
  }
  EXPECT_EQ(plugin->linkStats().underruns.load() + plugin->linkStats().overruns.load() +
                plugin->linkStats().realignments.load(),
            0u);
}

// The restart and clear calls are harmless when not connected, and none of them connects the
// plug-in.
TEST(Disconnected, RestartsAndClearsDoNothing) {
  Kelbra plugin(nullptr);
  plugin.mainsOn();
  plugin.mainsOff();
  plugin.resyncChannel();
  EXPECT_FALSE(plugin.isConnected());
}

}  // namespace
