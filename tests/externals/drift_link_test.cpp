// SPDX-License-Identifier: GPL-3.0-or-later
// kelbra.so in a host whose clock is not pd's, and a real pd running
// keltap~ -> kelfeed~ on one identifier: the host runs 5000 ppm fast or slow,
// or at 48000 Hz against pd's 44100. With -adapt on both boxes the link must
// settle within 10 s and then hold: every returned frame whole and on time,
// none from an older lap, each leg near its latency, the round trip steady.
// The same run without -adapt, side by side with it, must fail those checks:
// that shows the loop is what holds the link.
//
// Every returned frame is traced to the input frame it carries by a slow
// quadrature time code (PhaseTrace), which the resamplers carry through
// unchanged but for their delay; the legs are read from the header words by
// a watcher that holds no part of the channel.
//
// Tolerances, from runs on the shared 2-core build machine with other builds
// and tests running (two of these cases at once, four pds):
//  - a leg: its median within kLegOffset (256) of the latency, and 99 % of
//    the samples within kLegSpread (768) of it. The counters step by the
//    host's 256-frame blocks and pd's 64-frame blocks, and the resampler
//    keeps about 40 frames of its filter: measured medians were 30 to 135
//    frames off, the 99 % bands within 460 frames.
//  - the round trip: every whole frame of the steady window within
//    kTripSpread (256) of the window's median (measured: within 10 frames),
//    the median within 512 of twice the latency (measured 60 to 105 over).
//  - stalls: a side that stands still for 15-20 ms empties a 1024-frame leg
//    (the plug-in needs a whole block of fresh frames), with the loop or
//    without; this machine shows such stalls in about one run in six. A
//    failing stretch that starts and ends within kRecoverySeconds of a
//    stand-still of kStallMs or more is reported and counted apart, at most
//    kExcusable of them per run; any other fails the run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "channel/ring_distance.h"
#include "plugin/parameters.h"
#include "tests/externals/pd_control.h"
#include "tests/externals/pd_fixture.h"
#include "tests/externals/phase_trace.h"
#include "tests/harness/host_harness.h"
#include "vst/vst2_abi.h"

namespace pdtest {
namespace {

constexpr double kPdRate = 44100;
constexpr std::int32_t kHostBlock = 256;
constexpr double kAmplitude = 0.5;
constexpr double kSettleSeconds = 10;  // from pd's DSP on
// Judged after the settling: 12 s, or KELBRA_DRIFT_STEADY_SECONDS (up to
// 600) for a long run by hand.
double steadySeconds() {
  const char* text = std::getenv("KELBRA_DRIFT_STEADY_SECONDS");
  const double s = text ? std::atof(text) : 12;
  return s >= 1 && s <= 600 ? s : 12;
}
constexpr double kWholeLow = 0.9, kWholeHigh = 1.1;  // amplitude of a whole frame, relative
constexpr double kLegOffset = 256;
constexpr double kLegSpread = 768;
constexpr double kTripSpread = 256;
// A side that stands still this long may empty a 1024-frame leg: the plug-in
// needs a block of 256 fresh frames, and the legs sit about a host block
// apart around the latency. What happens then is no fault of the loop, which
// must only bring the link back within kRecoverySeconds.
constexpr double kStallMs = 12;
constexpr double kRecoverySeconds = 0.6;
constexpr std::int64_t kExcusable = 2;  // per steady window; more is a machine too loaded to judge

struct DriftCase {
  const char* name;
  double hostRate;
  double ppm;  // the host's clock against the system's
  std::int32_t latency;
};

void PrintTo(const DriftCase& c, std::ostream* os) { *os << c.name; }

std::uint32_t word(const std::uint32_t& w) { return channel::loadWord(const_cast<std::uint32_t&>(w)); }

// A value at `share` (0..1) of the sorted values.
double quantile(std::vector<double> values, double share) {
  if (values.empty()) return std::nan("");
  const auto at = static_cast<std::size_t>(std::clamp(share, 0.0, 1.0) * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

struct LegFigures {
  double median = 0, low = 0, high = 0;  // 0.5 % and 99.5 % quantiles
  double min = 0, max = 0;
};

LegFigures legFigures(const std::vector<double>& values) {
  LegFigures f;
  if (values.empty()) return f;
  f.median = quantile(values, 0.5);
  f.low = quantile(values, 0.005);
  f.high = quantile(values, 0.995);
  f.min = *std::min_element(values.begin(), values.end());
  f.max = *std::max_element(values.begin(), values.end());
  return f;
}

// What one run measured over its steady window.
struct Verdict {
  std::int64_t frames = 0;    // judged
  std::int64_t dropouts = 0;  // frames not whole (silence, or a splice)
  std::int64_t stale = 0;     // frames half a ring lap or more later than the median round trip
  std::int64_t late = 0;      // whole frames off the median round trip by more than kTripSpread
  double tripMedian = 0, tripMin = 0, tripMax = 0;
  LegFigures send, receive;
  double settleSeconds = -1;              // after DSP on, from when on every frame and leg sample passed
  double hostStallMs = 0, pdStallMs = 0;  // longest time a side's counter stood still
  std::int64_t excusedEpisodes = 0;       // failing stretches in the steady window that a stall explains
  std::int64_t excusedFrames = 0;
  std::int64_t excusedTotal = 0;  // such stretches since DSP on

  bool legOk(const LegFigures& leg, std::int32_t latency) const {
    return std::fabs(leg.median - latency) <= kLegOffset && leg.low >= latency - kLegSpread &&
           leg.high <= latency + kLegSpread;
  }
  bool wholeAndFresh() const { return frames > 0 && dropouts == 0 && stale == 0 && excusedEpisodes <= kExcusable; }
  bool steadyTrip() const { return frames > 0 && late == 0; }
  bool legsOk(std::int32_t latency) const { return legOk(send, latency) && legOk(receive, latency); }
  bool passes(std::int32_t latency) const { return wholeAndFresh() && steadyTrip() && legsOk(latency); }
};

// One link: a plug-in instance processing in a paced host thread, a pd
// running keltap~ -> kelfeed~ on its identifier, and a watcher of the legs.
class DriftRun {
 public:
  DriftRun(const harness::Library& library, const DriftCase& c, bool adapt, std::string id, const PatchFolder& folder)
      : case_(c), id_(std::move(id)), fx_(library, host_), trace_(kAmplitude) {
    // Room for pd's start (seconds under a sanitizer) before DSP on.
    const double seconds = 12 + kSettleSeconds + steadySeconds() + 3;
    const auto frames = static_cast<std::size_t>(seconds * c.hostRate);
    in1_.resize(frames);
    in2_.resize(frames);
    out1_.assign(frames, 0.0f);
    out2_.assign(frames, 0.0f);
    for (std::size_t k = 0; k < frames; ++k) trace_.encode(static_cast<std::int64_t>(k), in1_[k], in2_[k]);
    if (!fx_.ok()) return;
    fx_.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(c.hostRate));
    fx_.dispatch(vst::effSetBlockSize, 0, kHostBlock);
    fx_.setParameter(0, 1.0f);  // send
    fx_.setParameter(1, 1.0f);  // receive
    fx_.setParameter(2, 0.0f);  // dry
    fx_.setParameter(kParamLatency, latencyHostValue(*latencyChoiceFromFrames(c.latency)));
    fx_.restoreIdentifier(id_);
    fx_.dispatch(vst::effMainsChanged, 0, 1);
    port_ = PdControl::freePort();
    const std::string flag = adapt ? "-adapt " : "";
    std::vector<std::string> lines = {"#X obj 10 10 keltap~ " + flag + id_ + ";",
                                      "#X obj 10 100 kelfeed~ " + flag + id_ + ";", "#X connect 0 0 1 0;",
                                      "#X connect 0 1 1 1;"};
    for (const auto& line : controlLines(2, port_, {"tap", "feed"})) lines.push_back(line);
    lines.push_back(connectRoute(2, 0, 0));
    lines.push_back(connectRoute(2, 1, 1));
    patch_ = folder.write(std::string(adapt ? "adapt-" : "plain-") + id_ + ".pd", lines);
  }
  ~DriftRun() { stop(); }

  bool ready() const { return fx_.ok() && port_ > 0 && channelObjectExists(id_); }

  // Starts the host, then pd, then pd's DSP; false with the reason in `why`.
  bool start(std::string& why) {
    host_thread_ = std::thread([this] { hostLoop(); });
    pd_ = std::make_unique<PdProcess>(patch_, std::vector<std::string>{"-r", "44100"});
    control_ = std::make_unique<PdControl>(port_);
    if (!control_->connect(20s) || !pd_->waitFor("kelfeed : CONNECTED -> VST[" + id_ + "]", 10s) ||
        !pd_->waitFor("keltap " + id_ + ": SUCCESS CONNECT VST", 10s)) {
      why = pd_->console();
      return false;
    }
    watch_thread_ = std::thread([this] { watchLoop(); });
    dspOn_ = done_.load();
    control_->send("pd dsp 1");
    return true;
  }
  // Waits until the host has processed the settling time and the steady
  // window after DSP on.
  void waitForEnd() {
    const auto until = dspOn_ + static_cast<std::size_t>((kSettleSeconds + steadySeconds() + 0.2) * case_.hostRate);
    while (done_.load() < until && !finished_.load()) std::this_thread::sleep_for(20ms);
  }
  // The status lines both boxes post now.
  std::pair<std::string, std::string> status() {
    control_->send("tap status");
    control_->send("feed status");
    std::string tap, feed;
    if (pd_->waitFor("keltap " + id_ + ": connected", 5s) && pd_->waitFor("kelfeed " + id_ + ": connected", 5s)) {
      std::this_thread::sleep_for(50ms);  // the rest of the lines
      for (const auto& line : lines(pd_->console())) {
        if (line.rfind("keltap " + id_ + ": connected", 0) == 0) tap = line;
        if (line.rfind("kelfeed " + id_ + ": connected", 0) == 0) feed = line;
      }
    }
    return {tap, feed};
  }
  void stop() {
    stop_ = true;
    if (host_thread_.joinable()) host_thread_.join();
    if (watch_thread_.joinable()) watch_thread_.join();
    if (pd_) pd_->kill();
    pd_.reset();
    if (fx_.ok()) fx_.close();
  }
  std::string console() const { return pd_ ? pd_->console() : std::string(); }

  // For a closer look at a run: the legs ("L seconds send receive") and per
  // host block the amplitude and round-trip range of the returned frames
  // ("A seconds amplitude-min amplitude-max lag-min lag-max").
  void dump(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    auto seconds = [this](std::size_t frame) {
      return (static_cast<double>(frame) - static_cast<double>(dspOn_)) / case_.hostRate;
    };
    for (const auto& s : samples_) std::fprintf(f, "L %.4f %.0f %.0f\n", seconds(s.hostFrames), s.send, s.receive);
    for (std::size_t t = dspOn_; t + kHostBlock < done_.load(); t += kHostBlock) {
      double aMin = 1e9, aMax = 0, lagMin = 1e9, lagMax = -1e9;
      for (std::size_t u = t; u < t + kHostBlock; ++u) {
        const auto r = trace_.decode(static_cast<std::int64_t>(u), out1_[u], out2_[u], 1.0);
        aMin = std::min(aMin, r.amplitude);
        aMax = std::max(aMax, r.amplitude);
        lagMin = std::min(lagMin, r.lag);
        lagMax = std::max(lagMax, r.lag);
      }
      std::fprintf(f, "A %.4f %.3f %.3f %.1f %.1f\n", seconds(t), aMin, aMax, lagMin, lagMax);
    }
    std::fclose(f);
  }

  Verdict judge() const {
    Verdict v;
    const double rate = case_.hostRate;
    const auto from = dspOn_ + static_cast<std::size_t>(kSettleSeconds * rate);
    const auto to = std::min(done_.load(), from + static_cast<std::size_t>(steadySeconds() * rate));
    if (to <= from) return v;
    const std::vector<Span> stalls = stallSpans(v);

    // Every returned frame from DSP on: whole, and its round trip.
    const std::size_t frames = to - dspOn_;
    std::vector<double> lag(frames);
    std::vector<char> whole(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      const std::size_t t = dspOn_ + i;
      const auto r = trace_.decode(static_cast<std::int64_t>(t), out1_[t], out2_[t], 1.0);
      whole[i] = r.amplitude >= kWholeLow && r.amplitude <= kWholeHigh;
      lag[i] = r.lag;
    }
    std::vector<double> lags;
    for (std::size_t t = from; t < to; ++t)
      if (whole[t - dspOn_]) lags.push_back(lag[t - dspOn_]);
    if (!lags.empty()) {
      v.tripMedian = quantile(lags, 0.5);
      v.tripMin = *std::min_element(lags.begin(), lags.end());
      v.tripMax = *std::max_element(lags.begin(), lags.end());
    }
    auto bad = [&](std::size_t t) {
      const std::size_t i = t - dspOn_;
      return !whole[i] || std::fabs(lag[i] - v.tripMedian) > kTripSpread;
    };

    // Failing stretches (bad frames less than 0.1 s apart). One that a
    // stall explains (it starts and ends within the stall's window) is
    // counted apart; any other fails the run.
    std::vector<Span> episodes;
    const auto gap = static_cast<std::size_t>(0.1 * rate);
    for (std::size_t t = dspOn_; t < to; ++t) {
      if (!bad(t)) continue;
      if (!episodes.empty() && t <= episodes.back().end + gap) {
        episodes.back().end = t + 1;
      } else {
        episodes.push_back({t, t + 1});
      }
    }
    std::vector<Span> excused;
    std::size_t lastBad = dspOn_;
    for (const Span& e : episodes) {
      const bool explained = std::any_of(stalls.begin(), stalls.end(),
                                         [&](const Span& s) { return e.begin >= s.begin && e.end <= s.end; });
      if (explained) {
        excused.push_back(e);
      } else {
        lastBad = std::max(lastBad, e.end);
      }
    }
    auto excusedAt = [&](std::size_t t) {
      return std::any_of(excused.begin(), excused.end(), [t](const Span& e) { return t >= e.begin && t < e.end; });
    };
    for (std::size_t t = from; t < to; ++t) {
      const std::size_t i = t - dspOn_;
      if (excusedAt(t)) {
        if (bad(t)) ++v.excusedFrames;
        continue;
      }
      if (!whole[i]) {
        ++v.dropouts;
      } else {
        if (lag[i] >= v.tripMedian + channel::kRingFrames / 2.0) ++v.stale;
        if (std::fabs(lag[i] - v.tripMedian) > kTripSpread) ++v.late;
      }
    }
    v.frames = static_cast<std::int64_t>(to - from);
    for (const Span& e : excused) v.excusedEpisodes += e.end > from;
    v.excusedTotal = static_cast<std::int64_t>(excused.size());

    // The legs over the steady window, but for the stalls' excursions.
    std::vector<double> send, receive;
    auto inStall = [&](std::size_t t) {
      return std::any_of(stalls.begin(), stalls.end(), [t](const Span& s) { return t >= s.begin && t < s.end; });
    };
    for (const auto& s : samples_) {
      if (s.hostFrames < from || s.hostFrames >= to || inStall(s.hostFrames)) continue;
      send.push_back(s.send);
      receive.push_back(s.receive);
    }
    v.send = legFigures(send);
    v.receive = legFigures(receive);

    // Settling: the end of the last failing stretch that no stall explains,
    // or of the last half second whose median leg stood off the latency.
    const auto half = static_cast<std::size_t>(0.5 * rate);
    for (std::size_t at = dspOn_; at + half <= to; at += half) {
      std::vector<double> sendWindow, receiveWindow;
      for (const auto& s : samples_) {
        if (s.hostFrames < at || s.hostFrames >= at + half) continue;
        sendWindow.push_back(s.send);
        receiveWindow.push_back(s.receive);
      }
      if (sendWindow.empty() || std::fabs(quantile(sendWindow, 0.5) - case_.latency) > kLegOffset ||
          std::fabs(quantile(receiveWindow, 0.5) - case_.latency) > kLegOffset)
        lastBad = std::max(lastBad, at + half);
    }
    v.settleSeconds = static_cast<double>(lastBad - dspOn_) / rate;
    return v;
  }

 private:
  struct Span {
    std::size_t begin, end;  // host frames
  };

  // Where a side stood still for kStallMs or longer (the host's thread, pd,
  // or this test process, whose watcher then saw nothing move): from the
  // host frame at which it stopped to kRecoverySeconds after it went on,
  // the time in which the link must be back. Sets the verdict's longest
  // stand-stills.
  std::vector<Span> stallSpans(Verdict& v) const {
    std::vector<Span> spans;
    // pd's counters start a moment after DSP on.
    const auto begin = dspOn_ + static_cast<std::size_t>(0.2 * case_.hostRate);
    const auto first =
        std::find_if(samples_.begin(), samples_.end(), [begin](const Sample& s) { return s.hostFrames >= begin; });
    if (first == samples_.end()) return spans;
    const auto recovery = static_cast<std::size_t>(kRecoverySeconds * case_.hostRate);
    struct Still {
      std::chrono::steady_clock::time_point since;
      std::size_t frame;
    };
    Still host{first->when, first->hostFrames}, pd = host;
    std::uint64_t lastPd = static_cast<std::uint64_t>(first->tapRead) << 32 | first->feedWrite;
    std::size_t lastHost = first->hostFrames;
    auto previous = first->when;
    auto close = [&](const Still& still, const Sample& s, double& longest) {
      const double ms = std::chrono::duration<double, std::milli>(s.when - still.since).count();
      longest = std::max(longest, ms);
      if (ms >= kStallMs) spans.push_back({still.frame, s.hostFrames + recovery});
    };
    for (auto it = first; it != samples_.end(); ++it) {
      const Sample& s = *it;
      // The watcher itself stalled: everything may have.
      if (std::chrono::duration<double, std::milli>(s.when - previous).count() >= kStallMs)
        spans.push_back({lastHost, s.hostFrames + recovery});
      previous = s.when;
      lastHost = s.hostFrames;
      const std::uint64_t pdCount = static_cast<std::uint64_t>(s.tapRead) << 32 | s.feedWrite;
      if (s.hostFrames != host.frame) {
        close(host, s, v.hostStallMs);
        host = {s.when, s.hostFrames};
      }
      if (pdCount != lastPd) {
        close(pd, s, v.pdStallMs);
        lastPd = pdCount;
        pd = {s.when, s.hostFrames};
      }
    }
    return spans;
  }

  struct Sample {
    std::chrono::steady_clock::time_point when;
    std::size_t hostFrames;
    double send, receive;              // the legs' distances
    std::uint32_t tapRead, feedWrite;  // pd's counters
  };

  // Blocks at the host's pace on its own clock, deadlines absolute as an
  // audio device's callbacks: a late block is followed by a burst.
  void hostLoop() {
    const double pace = case_.hostRate * (1.0 + 1e-6 * case_.ppm);
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t at = 0; !stop_ && at + kHostBlock <= in1_.size(); at += kHostBlock) {
      std::this_thread::sleep_until(begin + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::duration<double>(static_cast<double>(at) / pace)));
      fx_.process(&in1_[at], &in2_[at], &out1_[at], &out2_[at], kHostBlock);
      done_.store(at + kHostBlock);
    }
    finished_ = true;
  }

  void watchLoop() {
    platform::SharedMemory memory;
    if (!platform::SharedMemory::openReadOnly(id_, channel::kChannelBytes, memory) || !memory.map()) return;
    const auto* c = static_cast<const channel::ChannelLayout*>(memory.address());
    auto distance = [](const channel::RingHeader& h) {
      return static_cast<double>(channel::ringDistance(
          word(h.writeCount), channel::loadLatency(const_cast<std::int32_t&>(h.latency)), word(h.readCount)));
    };
    samples_.reserve(20000);
    while (!stop_ && !finished_) {
      samples_.push_back({std::chrono::steady_clock::now(), done_.load(), distance(c->sendHeader),
                          distance(c->receiveHeader), word(c->sendHeader.readCount),
                          word(c->receiveHeader.writeCount)});
      std::this_thread::sleep_for(2ms);
    }
  }

  DriftCase case_;
  std::string id_;
  harness::Host host_;
  harness::Instance fx_;
  PhaseTrace trace_;
  std::vector<float> in1_, in2_, out1_, out2_;
  std::string patch_;
  int port_ = 0;
  std::unique_ptr<PdProcess> pd_;
  std::unique_ptr<PdControl> control_;
  std::thread host_thread_, watch_thread_;
  std::atomic<bool> stop_{false}, finished_{false};
  std::atomic<std::size_t> done_{0};
  std::size_t dspOn_ = 0;
  std::vector<Sample> samples_;
};

void report(const DriftCase& c, const char* how, const Verdict& v) {
  std::printf(
      "%s %s: settled after %.2f s; legs send median %.0f (99%% %.0f..%.0f, all %.0f..%.0f), receive median "
      "%.0f (99%% %.0f..%.0f, all %.0f..%.0f) for latency %d; round trip median %.1f (%.1f..%.1f, 2 x latency "
      "%d); frames %lld, dropouts %lld, stale %lld, off the round trip %lld; longest stand-still host %.0f "
      "ms, pd %.0f ms; %lld failing stretches (%lld frames) explained by stalls\n",
      c.name, how, v.settleSeconds, v.send.median, v.send.low, v.send.high, v.send.min, v.send.max, v.receive.median,
      v.receive.low, v.receive.high, v.receive.min, v.receive.max, c.latency, v.tripMedian, v.tripMin, v.tripMax,
      2 * c.latency, static_cast<long long>(v.frames), static_cast<long long>(v.dropouts),
      static_cast<long long>(v.stale), static_cast<long long>(v.late), v.hostStallMs, v.pdStallMs,
      static_cast<long long>(v.excusedEpisodes), static_cast<long long>(v.excusedFrames));
  std::fflush(stdout);
}

class DriftLink : public PdTest, public testing::WithParamInterface<DriftCase> {};

// Both runs side by side, under the same load: one with -adapt, one without.
TEST_P(DriftLink, AdaptHoldsWhatThePlainLinkLoses) {
  const DriftCase c = GetParam();
  harness::Library library(harness::pluginPath());
  ASSERT_TRUE(library.loaded()) << library.error();
  DriftRun adapt(library, c, true, newId("adapt"), folder_);
  DriftRun plain(library, c, false, newId("plain"), folder_);
  ASSERT_TRUE(adapt.ready() && plain.ready());
  std::string why;
  ASSERT_TRUE(adapt.start(why)) << why;
  ASSERT_TRUE(plain.start(why)) << why;
  adapt.waitForEnd();
  plain.waitForEnd();
  const auto [tap, feed] = adapt.status();
  adapt.stop();
  plain.stop();
  if (const char* prefix = std::getenv("KELBRA_DRIFT_DUMP")) {
    adapt.dump(prefix + std::string(c.name) + "-adapt.txt");
    plain.dump(prefix + std::string(c.name) + "-plain.txt");
  }
  const Verdict a = adapt.judge();
  const Verdict p = plain.judge();
  report(c, "with -adapt", a);
  report(c, "without", p);
  std::printf("status with -adapt:\n  %s\n  %s\n", tap.c_str(), feed.c_str());

  // Both runs were judged over the whole steady window.
  for (const Verdict* v : {&a, &p})
    ASSERT_GE(static_cast<double>(v->frames), (steadySeconds() - 0.1) * c.hostRate) << "the host ran out of input";
  EXPECT_GE(a.settleSeconds, 0);
  EXPECT_LE(a.settleSeconds, kSettleSeconds);
  EXPECT_TRUE(a.wholeAndFresh()) << a.dropouts << " frames dropped, " << a.stale << " stale";
  EXPECT_TRUE(a.steadyTrip()) << a.late << " frames off the round trip";
  EXPECT_TRUE(a.legsOk(c.latency));
  // Each leg holds its latency, so the round trip is twice the latency plus
  // what both resamplers and the block steps keep.
  EXPECT_NEAR(a.tripMedian, 2.0 * c.latency, 2 * kLegOffset);

  // Without the loop the legs walk away from the latency (and at a small
  // latency or another rate the reader realigns, dropping frames).
  EXPECT_FALSE(p.passes(c.latency)) << "the plain link held without the loop";
  EXPECT_FALSE(p.legsOk(c.latency));

  // The boxes' own account of the link: the distance near the latency, the
  // host's nominal rate and drift (both boxes move through the ring at the
  // host's pace), and nothing gone wrong that no stall explains.
  const std::regex line(
      "(keltap|kelfeed) \\S+: connected, latency ([0-9]+), distance (-?[0-9]+), plug-in advancing, "
      "underruns ([0-9]+), overruns ([0-9]+), realignments ([0-9]+), adapting to the plug-in at "
      "([0-9]+) Hz ([-+][0-9]+) ppm");
  for (const std::string& s : {tap, feed}) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(s, m, line)) << s << "\n" << adapt.console();
    EXPECT_EQ(std::stoi(m[2]), c.latency) << s;
    EXPECT_NEAR(std::stoi(m[3]), c.latency, kLegSpread) << s;
    EXPECT_EQ(std::stod(m[7]), c.hostRate) << s;
    EXPECT_NEAR(std::stod(m[8]), c.ppm, 200) << s;
    const int faults = std::stoi(m[4]) + std::stoi(m[5]) + std::stoi(m[6]);
    if (a.excusedTotal == 0) {
      EXPECT_EQ(faults, 0) << s;
    } else {
      EXPECT_LE(faults, 3 * a.excusedTotal) << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clocks, DriftLink,
                         testing::Values(DriftCase{"Fast5000ppmLatency1024", 44100, 5000, 1024},
                                         DriftCase{"Slow5000ppmLatency1024", 44100, -5000, 1024},
                                         DriftCase{"Fast5000ppmLatency8192", 44100, 5000, 8192},
                                         DriftCase{"Slow5000ppmLatency8192", 44100, -5000, 8192},
                                         DriftCase{"Host48000Latency1024", 48000, 0, 1024}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pdtest
