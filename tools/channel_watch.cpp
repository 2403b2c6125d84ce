// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitor sees in a channel's header words.
#include "tools/channel_watch.h"

#include <cmath>
#include <cstdio>

namespace kelbramonitor {
namespace {

constexpr std::int64_t kStillMicros = 200000;  // no move for 0.2 s: not advancing
constexpr double kDriftSpanSeconds = 2;        // the least a drift figure rests on

}  // namespace

void RingWatch::poll(const channel::RingHeader& header, std::int64_t micros) {
  auto& h = const_cast<channel::RingHeader&>(header);  // read with relaxed loads only
  // Both counters are 32-bit and wrap; the distance below is formed in unsigned arithmetic and
  // then cast, so a wrap of either counter cancels out as long as the true distance fits in 32
  // signed bits.
  const std::uint32_t w = channel::loadWord(h.writeCount);
  const std::uint32_t r = channel::loadWord(h.readCount);
  view_.latency = channel::loadLatency(h.latency);
  now_ = micros;
  writer_.observe(micros, w);
  reader_.observe(micros, r);
  // The first poll counts as a move for both sides, so each starts out advancing and only turns
  // still after 0.2 s without a change.
  if (!started_ || w != lastWrite_) lastWriterMove_ = micros;
  if (!started_ || r != lastRead_) lastReaderMove_ = micros;
  started_ = true;
  lastWrite_ = w;
  lastRead_ = r;
  // Example: writeCount 1000, latency 256, readCount 1200 give 56; with readCount 1300 the
  // unsigned result wraps and the cast yields -44.
  view_.distance = static_cast<std::int32_t>(w + static_cast<std::uint32_t>(view_.latency) - r);
  view_.writerAdvances = micros - lastWriterMove_ < kStillMicros;
  view_.readerAdvances = micros - lastReaderMove_ < kStillMicros;
  // Counted on entering the state, so a long one counts once.
  const bool under = view_.distance < 0 && view_.writerAdvances && view_.readerAdvances;
  // An underrun needs both sides advancing, so a stopped writer or reader is not counted as one;
  // an overrun counts however the sides move.
  const bool over = view_.distance > static_cast<std::int32_t>(channel::kRingFrames);
  if (under && !under_) ++view_.underruns;
  if (over && !over_) ++view_.overruns;
  under_ = under;
  over_ = over;
  const RecentRate::Estimate we = writer_.estimate();
  const RecentRate::Estimate re = reader_.estimate();
  // A still side shows rate 0 even while its recent estimate remains valid, so a stopped side does
  // not keep showing an old rate.
  view_.writerRate = we.valid && view_.writerAdvances ? we.perSecond : 0;
  view_.readerRate = re.valid && view_.readerAdvances ? re.perSecond : 0;
  // Drift needs both rates nonzero and at least two seconds of history on each side.
  view_.driftKnown = view_.writerRate > 0 && view_.readerRate > 0 && we.spanSeconds >= kDriftSpanSeconds &&
                     re.spanSeconds >= kDriftSpanSeconds;
  // Positive when the writer runs faster: 48004.8 Hz against 48000 Hz gives (1.0001 - 1) * 1e6 =
  // +100 ppm.
  view_.driftPpm = view_.driftKnown ? (we.perSecond / re.perSecond - 1) * 1e6 : 0;
}

std::string describe(const RingView& send, const RingView& receive) {
  char line[600];
  auto one = [](const char* name, const RingView& v, char* out, std::size_t size) {
    char drift[32] = "?";
    if (v.driftKnown) std::snprintf(drift, sizeof drift, "%+.0f ppm", v.driftPpm);
    std::snprintf(out, size,
                  "%s: latency %d, distance %d, writer %s %.0f Hz, reader %s %.0f Hz, drift %s, under %lld, over %lld",
                  name, v.latency, v.distance, v.writerAdvances ? "runs" : "still", v.writerRate,
                  v.readerAdvances ? "runs" : "still", v.readerRate, drift, static_cast<long long>(v.underruns),
                  static_cast<long long>(v.overruns));
  };
  // Each half is cut at 255 characters by its own snprintf; two halves plus the separator fit in
  // the 600-byte line.
  char a[256], b[256];
  one("send", send, a, sizeof a);
  one("receive", receive, b, sizeof b);
  std::snprintf(line, sizeof line, "%s | %s", a, b);
  return line;
}

}  // namespace kelbramonitor
