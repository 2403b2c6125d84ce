// SPDX-License-Identifier: GPL-3.0-or-later
// The adaptive link on simulated clocks: it settles within 10 s on drifting
// and differently-rated clocks, then holds its distance with no frame read
// before it was written or after it was overwritten, rides out stalls, and
// passes a tone sweep flat and clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "tests/externals/link_simulation.h"
#include "tests/externals/tone_levels.h"

namespace {

using linksim::LinkSimulation;

constexpr double kSettleLimit = 10.0;  // seconds
constexpr double kRun = 40.0;
constexpr double kWindow = 0.5;  // seconds per mean of the distance
// Window means that stay within this of the steady mean count as settled:
// one Pd block in frames of the ring. The host's steps are seen at Pd's
// block boundaries, so where the two block rates are near multiples of each
// other that much beats slowly through the measured distance.
double settledFrames(const linksim::Setup& s) { return s.pdBlock * std::max(1.0, s.hostRate / s.pdRate); }

struct DriftCase {
  const char* name;
  linksim::Setup setup;
};

void PrintTo(const DriftCase& c, std::ostream* os) { *os << c.name; }

linksim::Setup make(bool tap, double hostRate, double ppm, int hostBlock, double pdRate, int latency,
                    std::vector<linksim::Stall> stalls = {}) {
  linksim::Setup s;
  s.tap = tap;
  s.hostRate = hostRate;
  s.hostPpm = ppm;
  s.hostBlock = hostBlock;
  s.pdRate = pdRate;
  s.latency = latency;
  s.stalls = std::move(stalls);
  return s;
}

const DriftCase kDriftCases[] = {
    {"TapHostFast5000ppm", make(true, 44100, 5000, 256, 44100, 1024)},
    {"TapHostSlow5000ppm", make(true, 44100, -5000, 1024, 44100, 1024)},
    {"TapHostFast1ppm", make(true, 44100, 1, 512, 44100, 1024)},
    {"TapHost48kPd44k", make(true, 48000, 0, 512, 44100, 1024)},
    {"TapHost96kPd48k", make(true, 96000, 300, 1024, 48000, 2048)},
    {"TapHost44kPd48k", make(true, 44100, -2000, 256, 48000, 1024)},
    {"FeedHostSlow5000ppm", make(false, 44100, -5000, 256, 44100, 1024)},
    {"FeedHostFast5000ppm", make(false, 44100, 5000, 1024, 44100, 8192)},
    {"FeedHost48kPd44k", make(false, 48000, 0, 512, 44100, 1024)},
    {"FeedHost48kPd44kBlock256", make(false, 48000, 0, 256, 44100, 1024)},
    {"FeedHost44kPd48k", make(false, 44100, 2000, 256, 48000, 1024)},
    {"FeedHost96kPd44k", make(false, 96000, -1000, 1024, 44100, 2048)},
};

struct Settling {
  double seconds = 1e9;            // start of the first window after which all stay settled
  double mean = 0;                 // steady mean distance
  double windowSpread = 0;         // largest minus smallest window mean once settled
  std::int32_t low = 0, high = 0;  // raw distance once settled
};

// Windows span whole periods of the host's blocks, near kWindow, so that the
// block sawtooth averages out.
double windowFor(const linksim::Setup& setup) {
  const double period = setup.hostBlock / (setup.hostRate * (1 + 1e-6 * setup.hostPpm));
  return period * std::round(kWindow / period);
}

// The steady mean is taken over [steadyFrom, steadyUntil); the settling time
// and the spreads count from `from` (or the settling time, if later) up to
// steadyUntil.
Settling settling(const LinkSimulation& sim, double from, double steadyFrom, double steadyUntil) {
  const auto means = linksim::windowMeans(sim.samples(), windowFor(sim.setup()));
  Settling s;
  double sum = 0;
  int n = 0;
  for (const auto& [t, m] : means) {
    if (t >= steadyFrom && t < steadyUntil - 1) {
      sum += m;
      ++n;
    }
  }
  s.mean = n ? sum / n : 0;
  for (auto it = means.rbegin(); it != means.rend(); ++it) {
    if (it->first >= steadyUntil - 1) continue;
    if (std::fabs(it->second - s.mean) > settledFrames(sim.setup())) break;
    s.seconds = it->first;
  }
  double lo = 1e9, hi = -1e9;
  const double begin = std::max(s.seconds, from);
  for (const auto& [t, m] : means) {
    if (t < begin || t >= steadyUntil - 1) continue;
    lo = std::min(lo, m);
    hi = std::max(hi, m);
  }
  s.windowSpread = hi - lo;
  s.low = INT32_MAX;
  s.high = INT32_MIN;
  for (const auto& x : sim.samples()) {
    if (x.time < begin || x.time >= steadyUntil) continue;
    s.low = std::min(s.low, x.distance);
    s.high = std::max(s.high, x.distance);
  }
  return s;
}

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& c) {
  return c.param.name;
}

class AdaptiveDrift : public testing::TestWithParam<DriftCase> {};

TEST_P(AdaptiveDrift, SettlesWithinTenSecondsAndHoldsTheDistance) {
  const linksim::Setup& setup = GetParam().setup;
  LinkSimulation sim(setup);
  sim.hostSignal = [](std::int64_t i) {
    const float v = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    return std::pair<float, float>{v, -v};
  };
  sim.pdSignal = sim.hostSignal;
  sim.run(kSettleLimit);
  ASSERT_TRUE(sim.link().locked()) << "no rate measured";
  const externals::LinkCounts atLimit = sim.link().counts();
  sim.run(kRun);
  const externals::LinkCounts atEnd = sim.link().counts();

  const Settling s = settling(sim, kSettleLimit, kRun - 15, kRun);
  const double half = setup.hostBlock / 2.0;
  const double expected = setup.latency + (setup.tap ? half : -half);
  std::printf(
      "[figures] %s: settled after %.1f s, distance %.1f frames (expected %.0f), window means within %.1f, "
      "raw %d..%d, speed %+.0f ppm, nominal %.0f Hz\n",
      GetParam().name, s.seconds, s.mean, expected, s.windowSpread, s.low, s.high, 1e6 * sim.link().speed(),
      sim.link().nominalRate());
  EXPECT_LE(s.seconds, kSettleLimit);
  EXPECT_DOUBLE_EQ(sim.link().nominalRate(), setup.hostRate);
  // The counters stand the latency apart, give or take half a host block
  // (the sawtooth's middle), one Pd block in ring frames (the samples are
  // taken after it) and the resampler's read-ahead.
  const double pdBlockOnRing = setup.pdBlock * std::max(1.0, setup.hostRate / setup.pdRate);
  EXPECT_NEAR(s.mean, expected, pdBlockOnRing + 2.0 * externals::AdaptiveLink::kFilterHalfLength);
  EXPECT_LE(s.windowSpread, 2 * settledFrames(setup));
  // Once settled: nothing read unwritten or overwritten, no jump.
  EXPECT_EQ(atEnd.silentFrames, atLimit.silentFrames);
  EXPECT_EQ(atEnd.overruns, atLimit.overruns);
  EXPECT_EQ(atEnd.realigns, atLimit.realigns);
  EXPECT_EQ(sim.badHostReads(kSettleLimit), 0);
  if (setup.tap) {
    EXPECT_GE(s.low, setup.latency - pdBlockOnRing - 2.0 * externals::AdaptiveLink::kFilterHalfLength);
  } else {
    EXPECT_GE(s.low, setup.hostBlock);
  }
  EXPECT_LE(s.high, static_cast<std::int32_t>(channel::kRingFrames));
}

INSTANTIATE_TEST_SUITE_P(Clocks, AdaptiveDrift, testing::ValuesIn(kDriftCases), caseName<DriftCase>);

// A stall of 100 ms on either side, once settled, at a latency that covers
// it: no frame is lost, and the distance comes back without swinging.
struct StallCase {
  const char* name;
  bool tap;
  bool hostStalls;
};

class AdaptiveStall : public testing::TestWithParam<StallCase> {};

TEST_P(AdaptiveStall, RidesOutAHundredMillisecondStall) {
  const StallCase c = GetParam();
  constexpr double kAt = 20.0, kLength = 0.1;
  LinkSimulation sim(make(c.tap, 44100, 2000, 512, 44100, 8192, {{c.hostStalls, kAt, kLength}}));
  sim.run(kAt - 1);
  const externals::LinkCounts before = sim.link().counts();
  const Settling pre = settling(sim, kSettleLimit, kSettleLimit + 2, kAt);
  sim.run(kRun);
  const externals::LinkCounts after = sim.link().counts();
  // After the stall's burst the window means return to the steady distance.
  const auto means = linksim::windowMeans(sim.samples(), windowFor(sim.setup()));
  double worst = 0;
  for (const auto& [t, m] : means) {
    if (t >= kAt + 1.0) worst = std::max(worst, std::fabs(m - pre.mean));
  }
  std::printf(
      "[figures] %s: steady %.1f frames before the stall, worst window mean from 1 s after it %.1f frames "
      "off, speed %+.0f ppm\n",
      c.name, pre.mean, worst, 1e6 * sim.link().speed());
  EXPECT_LE(worst, settledFrames(sim.setup()));
  EXPECT_EQ(after.silentFrames, before.silentFrames);
  EXPECT_EQ(after.realigns, before.realigns);
  EXPECT_EQ(sim.badHostReads(kSettleLimit), 0);
}

INSTANTIATE_TEST_SUITE_P(Sides, AdaptiveStall,
                         testing::Values(StallCase{"TapHostStalls", true, true}, StallCase{"TapPdStalls", true, false},
                                         StallCase{"FeedHostStalls", false, true},
                                         StallCase{"FeedPdStalls", false, false}),
                         caseName<StallCase>);

// A stepped sine sweep through the path once settled: each tone comes out at
// its level within 0.1 dB up to 0.45 x Pd's rate, and nothing else in the
// spectrum (images, aliases, sidebands of the ratio's movement) comes within
// 90 dB of it.
struct QualityCase {
  const char* name;
  bool tap;
  double hostRate, hostPpm, pdRate;
  int hostBlock;
};

class AdaptiveQuality : public testing::TestWithParam<QualityCase> {};

TEST_P(AdaptiveQuality, SweepIsFlatAndClean) {
  const QualityCase c = GetParam();
  constexpr std::size_t kFrames = 32768;
  constexpr double kAmplitude = 0.5;
  const double hostActual = c.hostRate * (1 + 1e-6 * c.hostPpm);
  double worstGain = 0, worstSpur = -400, worstSpurTone = 0;
  for (double x : {0.01, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.42, 0.44, 0.45}) {
    // The tone in cycles per frame of the side that feeds the resampler.
    const double inCycles = c.tap ? x * c.pdRate / hostActual : x;
    const double outCycles = c.tap ? x : x * c.pdRate / hostActual;
    LinkSimulation sim(make(c.tap, c.hostRate, c.hostPpm, c.hostBlock, c.pdRate, 2048));
    auto tone = [inCycles](std::int64_t i) {
      const double v = kAmplitude * std::sin(2 * std::numbers::pi * inCycles * static_cast<double>(i));
      return std::pair<float, float>{static_cast<float>(v), static_cast<float>(-v)};
    };
    sim.hostSignal = tone;
    sim.pdSignal = tone;
    sim.run(9.5, 8.0);
    ASSERT_GE(sim.kept().size(), 2 * kFrames);
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<double> one(kFrames);
      for (std::size_t i = 0; i < kFrames; ++i) one[i] = sim.kept()[2 * i + static_cast<std::size_t>(ch)];
      const spectrum::ToneReading r = spectrum::readTone(one, outCycles);
      const double gainDb = 20 * std::log10(r.amplitude / kAmplitude);
      if (std::fabs(gainDb) > std::fabs(worstGain)) worstGain = gainDb;
      if (r.spurDb > worstSpur) {
        worstSpur = r.spurDb;
        worstSpurTone = x;
      }
      EXPECT_NEAR(gainDb, 0.0, 0.1) << "tone at " << x << " x Pd's rate";
      EXPECT_LT(r.spurDb, -90.0) << "tone at " << x << " x Pd's rate, spur at " << r.spurAt;
    }
  }
  std::printf("[figures] %s: gain within %+.3f dB up to 0.45 x Pd's rate, strongest spur %.1f dB (tone at %.2f)\n",
              c.name, worstGain, worstSpur, worstSpurTone);
}

INSTANTIATE_TEST_SUITE_P(Paths, AdaptiveQuality,
                         testing::Values(QualityCase{"TapDrift5000ppm", true, 44100, 5000, 44100, 256},
                                         QualityCase{"TapHost48kPd44k", true, 48000, 0, 44100, 512},
                                         QualityCase{"FeedDriftMinus3000ppm", false, 44100, -3000, 44100, 1024},
                                         QualityCase{"FeedPd44kHost48k", false, 48000, 0, 44100, 256}),
                         caseName<QualityCase>);

}  // namespace
