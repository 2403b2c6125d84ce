// SPDX-License-Identifier: GPL-3.0-or-later
// The rate hint: a measured rate off by more than 0.1 % names both rates, a
// drift that uses up the ring's margin within ten minutes names its ppm and
// how long the margin lasts, and nothing is said while the measurement is
// short or the clocks agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "externals/common/rate_hint.h"
#include "externals/common/rate_meter.h"

namespace {

// A meter fed by a simulated other side: steps of `block` frames at `rate`
// against Pd's 64-frame blocks at 44100 Hz, for `seconds`.
externals::RateMeter::Estimate measure(double rate, int block, double seconds) {
  externals::RateMeter meter;
  double otherFrames = 0;
  std::uint32_t counter = 0;
  for (std::int64_t own = 0; own < static_cast<std::int64_t>(seconds * 44100); own += 64) {
    otherFrames += 64 * rate / 44100;
    while (counter + static_cast<std::uint32_t>(block) <= otherFrames) counter += static_cast<std::uint32_t>(block);
    meter.observe(own, counter);
  }
  return meter.estimate();
}

struct HintCase {
  const char* name;
  bool reader;
  double rate;  // of the other side
  int block;
  double seconds;
  std::int32_t latency;
  const char* says;  // empty: no hint; %PPM stands for the measured drift
  double ppm = 0;
};

class RateHint : public testing::TestWithParam<HintCase> {};

TEST_P(RateHint, SaysWhatTheClocksDo) {
  const HintCase& c = GetParam();
  externals::HintInput in;
  in.object = c.reader ? "keltap" : "kelfeed";
  in.id = "vox";
  in.reader = c.reader;
  in.pdRate = 44100;
  in.latency = c.latency;
  in.otherBlock = static_cast<std::uint32_t>(c.block);
  in.estimate = measure(c.rate, c.block, c.seconds);
  const std::string hint = externals::rateHint(in);
  const std::string says = c.says;
  const auto ppm = says.find("%PPM");
  if (ppm == std::string::npos) {
    EXPECT_EQ(hint, says);
    return;
  }
  // The measured drift is printed as measured: within 2 % of the true one.
  ASSERT_EQ(hint.substr(0, ppm), says.substr(0, ppm));
  const std::size_t digits = hint.find(' ', ppm);
  ASSERT_NE(digits, std::string::npos) << hint;
  EXPECT_NEAR(std::stod(hint.substr(ppm, digits - ppm)), c.ppm, 0.02 * c.ppm) << hint;
  EXPECT_EQ(hint.substr(digits), says.substr(ppm + 4)) << hint;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateHint,
    testing::Values(
        HintCase{"HostAt48k", true, 48000, 512, 6, 1024,
                 "keltap vox: the host runs at about 48000 Hz, Pd at 44100 Hz: run both at one rate, or create the "
                 "box with -adapt"},
        HintCase{"HostAt96kFeed", false, 96000, 1024, 6, 2048,
                 "kelfeed vox: the host runs at about 96000 Hz, Pd at 44100 Hz: run both at one rate, or create the "
                 "box with -adapt"},
        HintCase{"TooShortToTell", true, 48000, 512, 3, 1024, ""},
        // 5000 ppm slow: a reader runs out of its 1024 frames (less half a
        // 256-frame step) in 896 / 220.5 = 4 s.
        HintCase{"SlowHostUsesUpTheLatency", true, 44100 * 0.995, 256, 8, 1024,
                 "keltap vox: the host's clock runs about %PPM ppm slow against Pd's: the latency of 1024 frames lasts "
                 "about 4 s before the audio slips; create the box with -adapt",
                 5000},
        // 500 ppm fast towards a writer: its reader comes 22 frames a second
        // closer, 8192 - 512 frames last 348 s.
        HintCase{"FastHostUsesUpAWritersLatency", false, 44100 * 1.0005, 1024, 20, 8192,
                 "kelfeed vox: the host's clock runs about %PPM ppm fast against Pd's: the latency of 8192 frames "
                 "lasts about 6 minutes before the audio slips; create the box with -adapt",
                 500},
        // 50 ppm lasts far longer than ten minutes at 8192 frames.
        HintCase{"SlowDriftIsNoNews", true, 44100 * 1.00005, 256, 20, 8192, ""},
        HintCase{"SameClock", false, 44100, 512, 20, 1024, ""}),
    [](const testing::TestParamInfo<HintCase>& c) { return std::string(c.param.name); });

}  // namespace
