// SPDX-License-Identifier: GPL-3.0-or-later
// The readers' accounting: which frames of a block are fresh, when a reader
// waits for its writer, and where it realigns, for header words of every kind
// (another process may have written anything into them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "channel/ring_distance.h"

namespace {

using channel::kRingFrames;
using channel::planRead;
using channel::ReadPlan;
using channel::RingReader;

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

struct PlanCase {
  std::string name;
  std::uint32_t writeCount;
  std::int32_t latency;
  std::uint32_t readCount;
  std::uint32_t frames;
  // Expected:
  std::uint32_t start;  // readCount the block starts at
  std::uint32_t begin, end;
  bool underrun, overrun, realigned;
};

class FirstBlock : public testing::TestWithParam<PlanCase> {};

TEST_P(FirstBlock, PlansFreshFramesAndRealignment) {
  const PlanCase& c = GetParam();
  RingReader reader;
  const ReadPlan plan = planRead(reader, c.writeCount, c.latency, c.readCount, c.frames);
  EXPECT_EQ(plan.readCount, c.start);
  EXPECT_EQ(plan.fresh.begin, c.begin);
  EXPECT_EQ(plan.fresh.end, c.end);
  EXPECT_EQ(plan.underrun, c.underrun);
  EXPECT_EQ(plan.overrun, c.overrun);
  EXPECT_EQ(plan.realigned, c.realigned);
  EXPECT_EQ(reader.waiting, c.underrun);
  EXPECT_EQ(plan.distance,
            static_cast<std::int32_t>(c.writeCount + static_cast<std::uint32_t>(c.latency) - plan.readCount));
}

const PlanCase kFirstBlocks[] = {
    // name, w, latency, r, n -> start, fresh [begin, end), underrun, overrun, realigned
    {"JustReset", 0, 2048, 0, 256, 0, 0, 256, false, false, false},
    {"DistanceEqualsTheBlock", 0, 256, 0, 256, 0, 0, 256, false, false, false},
    {"WriterSlightlyBehind", 0, 1024, 900, 256, 900, 0, 124, true, false, false},
    {"WriterExactlyAtTheBlockStart", 500, 1024, 1524, 64, 1524, 0, 0, true, false, false},
    {"WriterFarBehind", 0, 1024, 5000, 256, 5000, 0, 0, true, false, false},
    {"WriterTwoLatenciesAhead", 1024, 1024, 0, 256, 0, 0, 256, false, false, false},
    {"WriterBeyondTwoLatencies", 1025, 1024, 0, 256, 1025, 0, 256, false, true, true},
    {"ReaderStalledForSeconds", 132300, 4096, 0, 512, 132300, 0, 512, false, true, true},
    {"LargestLatencyNearlyALap", 16128 - 8192, 8192, 0, 256, 0, 0, 256, false, false, false},
    {"LargestLatencyPastTheLap", 16129 - 8192, 8192, 0, 256, 16129 - 8192, 0, 256, false, true, true},
    {"CountsAcrossTheWrap", 0x10, 2048, 0xFFFFFFF0u, 256, 0xFFFFFFF0u, 0, 256, false, false, false},
    {"CountsNearTheTop", 0xFFFFFF00u, 2048, 0xFFFFFF00u, 64, 0xFFFFFF00u, 0, 64, false, false, false},
    {"ReaderHalfTheCountRangeAway", 0, 0, 0x80000000u, 64, 0x80000000u, 0, 0, true, false, false},
    // Below zero the reader keeps no latency: it sits at the writer's end.
    {"NegativeLatencyWord", 100, -5, 0, 256, 95, 0, 0, false, true, true},
    {"ZeroLatencyWord", 100, 0, 100, 64, 100, 0, 0, true, false, false},
    // A huge word still names where the writer writes; the reader keeps at
    // most half a ring behind that end.
    {"HugeLatencyWord", 0, kMaxInt, 0, 256, static_cast<std::uint32_t>(kMaxInt) - 8192, 0, 256, false, true, true},
    {"MostNegativeLatencyWord", 0, kMinInt, 0, 256, 0, 0, 0, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(HeaderWords, FirstBlock, testing::ValuesIn(kFirstBlocks),
                         [](const auto& p) { return p.param.name; });

// A reader that keeps reading while its writer has stopped: one underrun,
// then silence for as long as the writer stands still, never the old lap.
TEST(StoppedWriter, ReaderStaysSilentWithoutRealigning) {
  RingReader reader;
  const std::uint32_t w = 4096;
  std::uint32_t r = w;  // a latency behind the writer's end
  const std::int32_t latency = 1024;
  int underruns = 0, realigned = 0;
  std::uint32_t freshFrames = 0;
  for (int block = 0; block < 2000; ++block) {  // ten laps of the ring
    const ReadPlan plan = planRead(reader, w, latency, r, 256);
    underruns += plan.underrun;
    realigned += plan.realigned;
    freshFrames += plan.fresh.end - plan.fresh.begin;
    r = plan.readCount + 256;
  }
  EXPECT_EQ(underruns, 1);
  EXPECT_EQ(realigned, 0);
  EXPECT_EQ(freshFrames, 1024u) << "only the latency the writer had written";
}

struct ResumeCase {
  std::string name;
  std::uint32_t stallWrite;   // writer's count when it stopped
  std::uint32_t resumeWrite;  // its count when the reader sees it again
  std::int32_t latency;
  std::uint32_t frames;
  std::uint32_t startRead;    // readCount after the realignment
  std::uint32_t mutedFrames;  // frames after the realignment that were played before the stop
};

class WriterResumes : public testing::TestWithParam<ResumeCase> {};

// When the writer moves again the reader realigns a latency behind its end;
// what it played before the stop is silenced, what follows is played.
TEST_P(WriterResumes, RealignsALatencyBehindAndSilencesWhatWasPlayed) {
  const ResumeCase& c = GetParam();
  RingReader reader;
  const std::uint32_t stalledEnd = c.stallWrite + static_cast<std::uint32_t>(c.latency);
  // The reader reaches the writer's end: underrun.
  ReadPlan plan = planRead(reader, c.stallWrite, c.latency, stalledEnd - 10, c.frames);
  ASSERT_TRUE(plan.underrun);
  std::uint32_t r = plan.readCount + c.frames;
  for (int i = 0; i < 50; ++i) {
    plan = planRead(reader, c.stallWrite, c.latency, r, c.frames);
    ASSERT_EQ(plan.fresh.end - plan.fresh.begin, 0u);
    r += c.frames;
  }
  std::uint32_t muted = 0, played = 0;
  plan = planRead(reader, c.resumeWrite, c.latency, r, c.frames);
  ASSERT_TRUE(plan.realigned);
  EXPECT_FALSE(plan.underrun);
  EXPECT_EQ(plan.readCount, c.startRead);
  EXPECT_EQ(plan.distance,
            static_cast<std::int32_t>(c.resumeWrite + static_cast<std::uint32_t>(c.latency) - c.startRead));
  // Follow the writer block by block until the mute is over.
  std::uint32_t w = c.resumeWrite;
  for (int i = 0; i < 100 && played == 0; ++i) {
    muted += plan.fresh.begin;
    played += plan.fresh.end - plan.fresh.begin;
    EXPECT_FALSE(plan.underrun || plan.overrun) << "block " << i;
    r = plan.readCount + c.frames;
    w += c.frames;
    plan = planRead(reader, w, c.latency, r, c.frames);
  }
  EXPECT_EQ(muted, c.mutedFrames);
}

INSTANTIATE_TEST_SUITE_P(Stalls, WriterResumes,
                         testing::Values(
                             // Resumed with one block: its first frame is read a latency after
                             // the realignment; the latency before it was played already.
                             ResumeCase{"OneBlockOn", 10000, 10064, 1024, 64, 10000, 1024},
                             ResumeCase{"LongBlocks", 10000, 10512, 2048, 512, 10000, 2048},
                             ResumeCase{"BlockOfALatency", 10000, 11024, 1024, 64, 10000, 1024},
                             // Resumed more than a latency on (a burst): a latency behind its end,
                             // nothing old is left to silence.
                             ResumeCase{"FarOn", 10000, 20000, 1024, 64, 20000, 0},
                             // Restarted by its side's reset: the counts start again from 0; the
                             // first latency of the ring holds an earlier lap and stays silent.
                             ResumeCase{"RestartedFromZero", 900000, 64, 1024, 64, 64, 1024},
                             ResumeCase{"RestartedFromZeroLargeLatency", 900000, 64, 8192, 256, 64, 8192}),
                         [](const auto& p) { return p.param.name; });

// A restart of the ring (a resync, a new latency) while a realigned reader
// still has frames to silence: the new lap's first latency stays silent, no
// more, so the reader plays fresh audio again a latency after the restart.
TEST(RingRestart, CutsWhatIsLeftToSilenceToTheNewLatency) {
  RingReader reader;
  constexpr std::uint32_t kBlock = 64;
  // Writer stops at latency 8192; the reader waits, then the writer moves on
  // by one block: a full latency is due to be silenced.
  ReadPlan plan = planRead(reader, 50000, 8192, 50000 + 8192 - 10, kBlock);
  ASSERT_TRUE(plan.underrun);
  plan = planRead(reader, 50000 + kBlock, 8192, plan.readCount + kBlock, kBlock);
  ASSERT_TRUE(plan.realigned);
  ASSERT_EQ(plan.fresh.begin, kBlock) << "the first block is silenced";
  // The plug-in restarts the ring at latency 256: both counts back to 0.
  std::uint32_t w = 0, r = 0, silent = 0, firstFresh = 0;
  for (int i = 0; i < 200 && firstFresh == 0; ++i) {
    plan = planRead(reader, w, 256, r, kBlock);
    silent += plan.fresh.begin;
    if (plan.fresh.end > plan.fresh.begin) firstFresh = r + plan.fresh.begin;
    r = plan.readCount + kBlock;
    w += kBlock;
  }
  EXPECT_EQ(firstFresh, 256u) << "the first frame the writer wrote after the restart";
  EXPECT_EQ(silent, 256u);
}

// Any header words, any order of blocks: a fresh frame is always one that
// the writer wrote and has not yet written over.
TEST(HostileWords, FreshFramesAreAlwaysInsideTheWrittenLap) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::uint32_t> any;
  const std::int32_t latencies[] = {kMinInt, -1, 0, 1, 256, 2048, 8192, 8193, 16384, 1 << 20, kMaxInt};
  RingReader reader;
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t w = any(random) % 4 == 0 ? any(random) % 40000 : any(random);
    const std::int32_t latency =
        any(random) % 2 ? latencies[any(random) % std::size(latencies)] : static_cast<std::int32_t>(any(random));
    const std::uint32_t r = any(random) % 4 == 0 ? w + any(random) % 20000 : any(random);
    const std::uint32_t frames = 1 + any(random) % 8192;
    const ReadPlan plan = planRead(reader, w, latency, r, frames);
    ASSERT_LE(plan.fresh.begin, plan.fresh.end);
    ASSERT_LE(plan.fresh.end, frames);
    const std::uint32_t writerEnd = w + static_cast<std::uint32_t>(latency);
    for (std::uint32_t f : {plan.fresh.begin, plan.fresh.end - 1}) {
      if (plan.fresh.begin == plan.fresh.end) break;
      const auto behind = static_cast<std::int64_t>(static_cast<std::int32_t>(writerEnd - (plan.readCount + f)));
      ASSERT_GT(behind, 0) << "w " << w << " latency " << latency << " r " << r << " n " << frames;
      ASSERT_LE(behind, static_cast<std::int64_t>(kRingFrames));
    }
    ASSERT_LE(reader.muteFrames, static_cast<std::uint32_t>(channel::kRingFrames / 2));
  }
}

// kelfeed~'s view of the plug-in reading behind it: one count per change of
// state, and a realignment when the reader is back within the latency.
TEST(WriterView, CountsEachChangeOnce) {
  channel::WriterView view;
  channel::LinkEvents events;
  const std::int32_t distances[] = {1024, 900, -5, -3000, -9000, 1024, 1100, 5000, 90000, 1024, 2048, 2049};
  for (std::int32_t d : distances) view.observe(d, 1024, events);
  EXPECT_EQ(events.underruns, 1u);
  EXPECT_EQ(events.overruns, 2u);
  EXPECT_EQ(events.realignments, 2u);
  EXPECT_EQ(view.state, channel::WriterView::State::over);
}

TEST(CounterWatch, StoppedAfterARingOfFramesWithoutAMove) {
  channel::CounterWatch watch;
  std::uint32_t count = 0;
  for (int i = 0; i < 100; ++i) watch.see(count += 64, 64);
  EXPECT_TRUE(watch.advancing(count));
  for (int i = 0; i < 255; ++i) watch.see(count, 64);
  EXPECT_TRUE(watch.advancing(count)) << "a host block may be long";
  watch.see(count, 64);
  EXPECT_FALSE(watch.advancing(count));
  EXPECT_TRUE(watch.advancing(count + 1)) << "a moved counter is advancing at once";
  for (int i = 0; i < 100000; ++i) watch.see(count, 1 << 20);
  EXPECT_EQ(watch.idleFrames, UINT32_MAX) << "saturates";
}

TEST(FiniteOrZero, PassesEveryFiniteValueUnchanged) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float cases[][2] = {{0.0f, 0.0f},
                            {-0.5f, -0.5f},
                            {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
                            {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()},
                            {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min()},
                            {inf, 0.0f},
                            {-inf, 0.0f},
                            {nan, 0.0f},
                            {-nan, 0.0f},
                            {std::numeric_limits<float>::signaling_NaN(), 0.0f}};
  for (const auto& c : cases) EXPECT_EQ(channel::finiteOrZero(c[0]), c[1]) << c[0];
  EXPECT_TRUE(std::signbit(channel::finiteOrZero(-0.0f))) << "bit for bit";
}

}  // namespace
