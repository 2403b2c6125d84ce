// SPDX-License-Identifier: GPL-3.0-or-later
// When and what to tell a user whose two clocks disagree.
#include "externals/common/rate_hint.h"

#include <cmath>
#include <cstdio>

#include "channel/channel_layout.h"

namespace externals {
namespace {

constexpr double kRateTolerance = 0.001;  // 0.1 %, and drift beyond it uses up any margin within 10 minutes
constexpr double kSameNominal = 0.01;
constexpr double kMarginSeconds = 600;  // ten minutes
constexpr double kLeastSeconds = 5;     // of measurement before any hint

double roundedRate(double rate) {
  for (double standard :
       {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
    if (std::fabs(rate / standard - 1) < 0.005) return standard;
  }
  return 10 * std::round(rate / 10);
}

std::string duration(double seconds) {
  char text[32];
  if (seconds < 120) {
    std::snprintf(text, sizeof text, "%.0f s", seconds);
  } else {
    std::snprintf(text, sizeof text, "%.0f minutes", seconds / 60);
  }
  return text;
}

}  // namespace

std::string rateHint(const HintInput& in) {
  const RateMeter::Estimate& e = in.estimate;
  if (!e.valid || in.pdRate <= 0 || e.spanFrames < kLeastSeconds * in.pdRate) return {};
  const double other = e.ratio * in.pdRate;
  const double offset = e.ratio - 1;  // of the other clock against Pd's
  char text[320];
  // Another nominal rate; an offset within a percent of Pd's own rate is a
  // drifting clock (crystals stay well inside that), told below.
  if (std::fabs(offset) > kRateTolerance + 3 * e.sigma && std::fabs(offset) > kSameNominal) {
    std::snprintf(text, sizeof text,
                  "%s %s: the host runs at about %.0f Hz, Pd at %.0f Hz: run both at one rate, or create the box "
                  "with -adapt",
                  in.object, in.id, roundedRate(other), in.pdRate);
    return text;
  }
  if (std::fabs(offset) < 4 * e.sigma || offset == 0) return {};
  // The distance moves by offset x the other rate each second. A reader
  // whose writer is fast, or a writer whose reader is slow, runs toward a
  // ring lap; the other way it runs out of its latency.
  const bool towardLap = (offset > 0) == in.reader;
  const double margin = towardLap ? static_cast<double>(channel::kRingFrames) - in.latency - in.otherBlock
                                  : static_cast<double>(in.latency) - in.otherBlock / 2.0;
  const double lasts = std::fmax(0.0, margin) / (std::fabs(offset) * other);
  if (lasts >= kMarginSeconds) return {};
  std::snprintf(text, sizeof text,
                "%s %s: the host's clock runs about %.0f ppm %s against Pd's: the latency of %d frames lasts about "
                "%s before the audio slips; create the box with -adapt",
                in.object, in.id, std::fabs(offset) * 1e6, offset > 0 ? "fast" : "slow", in.latency,
                duration(lasts).c_str());
  return text;
}

}  // namespace externals
