// SPDX-License-Identifier: GPL-3.0-or-later
// kelbra.so in a real-time test host and a real pd running
// keltap~ -> *~ 0.5 -> kelfeed~ on one identifier, through the faults of a
// live setup: pd killed, pd's DSP off and on, the host pausing, either side
// stalling for longer than the latency, NaN and infinities on both rings.
//
// Every returned sample is traced to the input frame it carries: the input is
// stereo noise, and the echo of frame k is exactly
// receive x 0.5 x (send x input[k]) on both channels (dry is 0), so a lookup
// of the output pair gives k, and the round trip of that output frame.
//
// Tolerances, from runs on the shared 2-core build machine (other builds and
// tests running, stalls of 50-100 ms seen at any time): frames to silence and
// to realign within latency + one host block + 2048 frames (46 ms) of
// scheduling slack; the round trip within 512 frames of 2 x latency (host
// block 256 plus pd's 64-frame blocks plus jitter of the moment each reader
// realigned, measured up to 330 frames).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "channel/ring_distance.h"
#include "plugin/parameters.h"
#include "tests/externals/pd_control.h"
#include "tests/externals/pd_fixture.h"
#include "tests/externals/stereo_noise.h"
#include "tests/harness/host_harness.h"
#include "vst/vst2_abi.h"

namespace pdtest {
namespace {

constexpr double kRate = 44100;
constexpr std::int32_t kBlock = 256;
constexpr std::int64_t kLatency = 2048;
constexpr float kSend = 0.8f, kReceive = 0.5f, kPdGain = 0.5f;
constexpr std::int64_t kSlack = 2048;          // scheduling slack on this machine
constexpr std::int64_t kRoundTripSlack = 512;  // see the file comment

// The latency parameter as the host sets it, in one place.
// The host carries the buffer choice as choice / 5.
void setLatency(harness::Instance& fx, std::int64_t frames) {
  fx.setParameter(kParamLatency, latencyHostValue(*latencyChoiceFromFrames(static_cast<std::int32_t>(frames))));
}

std::uint64_t key(float a, float b) {
  std::uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return (static_cast<std::uint64_t>(x) << 32) | y;
}

// A plug-in instance fed with noise in 256-frame blocks at real-time pace on
// its own thread. A pause stops the calls and moves the schedule on, as a
// host whose transport stops does: no burst of blocks afterwards.
class PacedHost {
 public:
  PacedHost(harness::Instance& fx, double seconds)
      : fx_(fx),
        in1_(static_cast<std::size_t>(seconds * kRate)),
        in2_(in1_.size()),
        out1_(in1_.size()),
        out2_(in1_.size()) {
    fillStereoNoise(987654321, in1_, in2_);
  }
  ~PacedHost() { stop(); }

  // Input frames [from, to) carry NaN on the left and infinities on the right.
  void poison(std::size_t from, std::size_t to) {
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = from; i < to && i < in1_.size(); ++i) {
      in1_[i] = std::numeric_limits<float>::quiet_NaN();
      in2_[i] = i % 2 ? inf : -inf;
    }
  }

  void start() {
    thread_ = std::thread([this] {
      auto due = std::chrono::steady_clock::now();
      const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * kBlock / kRate));
      for (std::size_t at = 0; !stop_ && at + kBlock <= in1_.size(); at += kBlock) {
        if (const auto pause = pause_.exchange(0); pause > 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(pause));
          due = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_until(due);
        due += period;
        fx_.process(&in1_[at], &in2_[at], &out1_[at], &out2_[at], kBlock);
        done_.store(at + kBlock);
      }
      finished_ = true;
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Stops calling the plug-in for `ms` before the next block; answers the
  // frame at which the pause begins.
  std::size_t pauseFor(int ms) {
    const std::size_t at = done_.load();
    pause_.store(ms);
    while (pause_.load() != 0) std::this_thread::sleep_for(1ms);
    return std::max(at, done_.load());
  }
  std::size_t framesDone() const { return done_.load(); }
  bool finished() const { return finished_; }
  std::size_t frames() const { return in1_.size(); }
  const std::vector<float>& out(int ch) const { return ch == 1 ? out1_ : out2_; }
  const std::vector<float>& in(int ch) const { return ch == 1 ? in1_ : in2_; }

 private:
  harness::Instance& fx_;
  std::vector<float> in1_, in2_, out1_, out2_;
  std::thread thread_;
  std::atomic<bool> stop_{false}, finished_{false};
  std::atomic<int> pause_{0};
  std::atomic<std::size_t> done_{0};
};

// Which input frame each output frame carries.
class EchoTrace {
 public:
  explicit EchoTrace(const PacedHost& host) : host_(host) {
    for (std::size_t k = 0; k < host.frames(); ++k)
      index_.emplace(
          key(kReceive * (kPdGain * (kSend * host.in(1)[k])), kReceive * (kPdGain * (kSend * host.in(2)[k]))), k);
  }
  // The round trip of output frame t, when it carries an input frame.
  std::optional<std::int64_t> lag(std::size_t t) const {
    const auto found = index_.find(key(host_.out(1)[t], host_.out(2)[t]));
    if (found == index_.end()) return std::nullopt;
    return static_cast<std::int64_t>(t) - static_cast<std::int64_t>(found->second);
  }
  bool silent(std::size_t t) const { return host_.out(1)[t] == 0.0f && host_.out(2)[t] == 0.0f; }

  // Frames from `from` until the output is silent up to `until`.
  std::int64_t framesToSilence(std::size_t from, std::size_t until) const {
    std::size_t last = from;
    for (std::size_t t = from; t < until; ++t)
      if (!silent(t)) last = t + 1;
    return static_cast<std::int64_t>(last) - static_cast<std::int64_t>(from);
  }
  // Largest magnitude over [from, until).
  float level(std::size_t from, std::size_t until) const {
    float peak = 0;
    for (std::size_t t = from; t < until; ++t)
      peak = std::max({peak, std::fabs(host_.out(1)[t]), std::fabs(host_.out(2)[t])});
    return peak;
  }

  struct Recovery {
    std::int64_t framesToRealign = -1;  // input frames after `from` lost before the loop carries audio again
    std::int64_t roundTrip = -1;        // median round trip afterwards
    double onTime = 0;                  // share of output frames after recovery that are echoes at that round trip
  };
  // From input frame `from` on (both sides running again), the first input
  // frame whose echo returns at 2 x latency, after which echoes keep that
  // round trip; judged up to output frame `until`.
  Recovery recovery(std::size_t from, std::size_t until) const {
    Recovery r;
    std::vector<std::int64_t> lags;
    std::size_t first = 0;
    for (std::size_t t = from; t < until; ++t) {
      const auto l = lag(t);
      if (!l || std::llabs(*l - 2 * kLatency) > kRoundTripSlack) continue;
      if (static_cast<std::int64_t>(t) - *l < static_cast<std::int64_t>(from)) continue;
      if (!first) first = t;
      lags.push_back(*l);
    }
    if (!first) return r;
    r.framesToRealign = static_cast<std::int64_t>(first) - lags.front() - static_cast<std::int64_t>(from);
    std::nth_element(lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(lags.size() / 2), lags.end());
    r.roundTrip = lags[lags.size() / 2];
    r.onTime = static_cast<double>(lags.size()) / static_cast<double>(until - first);
    return r;
  }

 private:
  const PacedHost& host_;
  std::unordered_map<std::uint64_t, std::size_t> index_;
};

// The float stereo file that writesf~ -bytes 4 writes.
std::vector<float> readFloatWave(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      std::vector<float> samples(std::min<std::size_t>(size, bytes.size() - at - 8) / 4);
      std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 4);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

class Healing : public PdTest {
 protected:
  void SetUp() override {
    library_ = std::make_unique<harness::Library>(harness::pluginPath());
    ASSERT_TRUE(library_->loaded()) << library_->error();
    fx_ = std::make_unique<harness::Instance>(*library_, host_);
    ASSERT_TRUE(fx_->ok());
    id_ = newId("heal");
    fx_->dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    fx_->dispatch(vst::effSetBlockSize, 0, kBlock);
    fx_->setParameter(0, kSend);
    fx_->setParameter(1, kReceive);
    fx_->setParameter(2, 0.0f);
    setLatency(*fx_, kLatency);
    fx_->restoreIdentifier(id_);
    fx_->dispatch(vst::effMainsChanged, 0, 1);
    ASSERT_TRUE(channelObjectExists(id_));
    port_ = PdControl::freePort();
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    if (run_) run_->stop();
    pd_.reset();
    if (fx_) fx_->close();
    PdTest::TearDown();
  }

  // keltap~ -> *~ 0.5 -> kelfeed~, keltap~ also into writesf~, and an
  // expr~ pair that adds infinities (right) and NaN (left) while "nan 1".
  std::string patch() {
    std::vector<std::string> lines = {"#X obj 10 10 keltap~ " + id_ + ";",                      // 0
                                      "#X obj 10 200 kelfeed~ " + id_ + ";",                    // 1
                                      "#X obj 10 60 *~ 0.5;",                                   // 2
                                      "#X obj 100 60 *~ 0.5;",                                  // 3
                                      "#X obj 300 60 writesf~ 2;",                              // 4
                                      "#X obj 200 10 sig~ 0;",                                  // 5
                                      "#X obj 200 100 expr~ \\$v1*1e30*1e30;",                  // 6: inf
                                      "#X obj 200 130 expr~ \\$v1*1e30*1e30-\\$v1*1e30*1e30;",  // 7: NaN
                                      "#X obj 10 160 +~;",                                      // 8
                                      "#X obj 100 160 +~;",                                     // 9
                                      "#X connect 0 0 2 0;",
                                      "#X connect 0 1 3 0;",
                                      "#X connect 0 0 4 0;",
                                      "#X connect 0 1 4 1;",
                                      "#X connect 2 0 8 0;",
                                      "#X connect 7 0 8 1;",
                                      "#X connect 3 0 9 0;",
                                      "#X connect 6 0 9 1;",
                                      "#X connect 8 0 1 0;",
                                      "#X connect 9 0 1 1;",
                                      "#X connect 5 0 6 0;",
                                      "#X connect 5 0 7 0;"};
    const int control = 10;
    for (const auto& line : controlLines(control, port_, {"tap", "feed", "rec", "nan"})) lines.push_back(line);
    lines.push_back(connectRoute(control, 0, 0));
    lines.push_back(connectRoute(control, 1, 1));
    lines.push_back(connectRoute(control, 2, 4));
    lines.push_back(connectRoute(control, 3, 5));
    return folder_.write("heal.pd", lines);
  }

  // Starts pd with DSP on and the recording of keltap~ running; answers the
  // host frame at which DSP was switched on.
  std::size_t startPd(const std::string& file) {
    pd_ = std::make_unique<PdProcess>(file, std::vector<std::string>{"-r", "44100"});
    control_ = std::make_unique<PdControl>(port_);
    EXPECT_TRUE(control_->connect(20s)) << pd_->console();
    EXPECT_TRUE(pd_->waitFor("kelfeed : CONNECTED -> VST[" + id_ + "]", 10s)) << pd_->console();
    if (!recording_.empty()) {
      control_->send("rec open -bytes 4 " + recording_);
      control_->send("rec start");
    }
    const std::size_t at = run_->framesDone();
    control_->send("pd dsp 1");
    return at;
  }

  void startHost(double seconds) { run_ = std::make_unique<PacedHost>(*fx_, seconds); }
  void sleepFrames(std::size_t frames) {
    const std::size_t until = run_->framesDone() + frames;
    while (run_->framesDone() < until && !run_->finished()) std::this_thread::sleep_for(5ms);
  }
  // Both legs' distances as the readers see them now.
  std::pair<std::int32_t, std::int32_t> legs() {
    platform::SharedMemory memory;
    if (!platform::SharedMemory::openExisting(id_, channel::kChannelBytes, memory)) return {0, 0};
    auto* c = channel::layoutAt(memory.map());
    if (!c) return {0, 0};
    auto d = [](channel::RingHeader& h) {
      return channel::ringDistance(channel::loadWord(h.writeCount), channel::loadLatency(h.latency),
                                   channel::loadWord(h.readCount));
    };
    return {d(c->sendHeader), d(c->receiveHeader)};
  }
  // Median of both legs over a few samples, against the latency.
  void expectLegsAtLatency() {
    std::vector<std::int32_t> send, receive;
    for (int i = 0; i < 21; ++i) {
      const auto [s, r] = legs();
      send.push_back(s);
      receive.push_back(r);
      std::this_thread::sleep_for(7ms);
    }
    std::nth_element(send.begin(), send.begin() + 10, send.end());
    std::nth_element(receive.begin(), receive.begin() + 10, receive.end());
    std::printf("legs: send %d, receive %d frames (latency %lld)\n", send[10], receive[10],
                static_cast<long long>(kLatency));
    EXPECT_NEAR(send[10], kLatency, kRoundTripSlack);
    EXPECT_NEAR(receive[10], kLatency, kRoundTripSlack);
  }

  void report(const char* scenario, std::int64_t toSilence, const EchoTrace::Recovery& r) {
    std::printf("%s: frames to silence %lld, frames to realign %lld, round trip %lld (%.0f%% of frames on time)\n",
                scenario, static_cast<long long>(toSilence), static_cast<long long>(r.framesToRealign),
                static_cast<long long>(r.roundTrip), 100 * r.onTime);
  }
  void expectRecovered(const EchoTrace::Recovery& r) {
    EXPECT_GE(r.framesToRealign, 0) << "no echo at 2 x latency came back";
    EXPECT_LE(r.framesToRealign, kLatency + kBlock + kSlack);
    EXPECT_NEAR(static_cast<double>(r.roundTrip), 2.0 * kLatency, kRoundTripSlack);
    EXPECT_GT(r.onTime, 0.9);
  }

  harness::Host host_;
  std::unique_ptr<harness::Library> library_;
  std::unique_ptr<harness::Instance> fx_;
  std::unique_ptr<PacedHost> run_;
  std::unique_ptr<PdProcess> pd_;
  std::unique_ptr<PdControl> control_;
  std::string id_;
  std::string recording_;
  int port_ = 0;
};

// pd killed mid-play, then started again; pd's DSP switched off, then on.
// After the writer stops the plug-in plays what kelfeed~ had written (at most
// the latency) and then exact silence, however long; when pd runs again the
// loop comes back at 2 x latency.
TEST_F(Healing, PdKilledOrSwitchedOffThenBack) {
  startHost(16.0);
  run_->start();
  const std::string file = patch();
  startPd(file);
  sleepFrames(static_cast<std::size_t>(2.5 * kRate));

  const std::size_t killed = run_->framesDone();
  pd_->kill();
  sleepFrames(static_cast<std::size_t>(2.0 * kRate));
  const std::size_t restarted = startPd(file);
  sleepFrames(static_cast<std::size_t>(3.0 * kRate));

  const std::size_t switchedOff = run_->framesDone();
  control_->send("pd dsp 0");
  sleepFrames(static_cast<std::size_t>(2.0 * kRate));
  const std::size_t switchedOn = run_->framesDone();
  control_->send("pd dsp 1");
  sleepFrames(static_cast<std::size_t>(3.0 * kRate));
  expectLegsAtLatency();
  run_->stop();
  const std::size_t end = run_->framesDone();

  const EchoTrace trace(*run_);
  const std::int64_t killSilence = trace.framesToSilence(killed, restarted);
  const std::int64_t offSilence = trace.framesToSilence(switchedOff, switchedOn);
  const auto afterRestart = trace.recovery(restarted, switchedOff);
  const auto afterOn = trace.recovery(switchedOn, end);
  report("pd killed", killSilence, afterRestart);
  report("pd dsp off", offSilence, afterOn);
  for (auto toSilence : {killSilence, offSilence}) EXPECT_LE(toSilence, kLatency + kBlock + kSlack);
  EXPECT_EQ(trace.level(killed + kLatency + kBlock + kSlack, restarted), 0.0f) << "the old lap played on";
  EXPECT_EQ(trace.level(switchedOff + kLatency + kBlock + kSlack, switchedOn), 0.0f) << "the old lap played on";
  expectRecovered(afterRestart);
  expectRecovered(afterOn);
  EXPECT_NE(pd_->console().find("keltap " + id_ + ": SUCCESS CONNECT VST"), std::string::npos);
}

// The host pauses for 3 s: keltap~'s outlets are silent in pd meanwhile (pd
// records them), never a replayed lap; afterwards both legs are back at the
// latency and the round trip at 2 x latency.
TEST_F(Healing, HostPausesForThreeSeconds) {
  recording_ = folder_.path() + "/tap.wav";
  startHost(12.0);
  run_->start();
  startPd(patch());
  sleepFrames(static_cast<std::size_t>(3.0 * kRate));
  const std::size_t paused = run_->pauseFor(3000);
  sleepFrames(static_cast<std::size_t>(4.0 * kRate));
  expectLegsAtLatency();
  control_->send("rec stop");
  control_->send("tap status");
  ASSERT_TRUE(pd_->waitFor("keltap " + id_ + ": connected", 10s));
  run_->stop();
  pd_->waitFor("realignments", 2s);
  const std::size_t end = run_->framesDone();

  const EchoTrace trace(*run_);
  const auto resumed = trace.recovery(paused, end);
  report("host paused 3 s (plug-in side)", -1, resumed);
  expectRecovered(resumed);

  // What keltap~ put out, traced to the input frames it carried.
  const std::vector<float> tap = readFloatWave(recording_);
  ASSERT_GT(tap.size(), 2 * static_cast<std::size_t>(5 * kRate)) << pd_->console();
  std::unordered_map<std::uint64_t, std::size_t> sent;
  for (std::size_t k = 0; k < run_->frames(); ++k) sent.emplace(key(kSend * run_->in(1)[k], kSend * run_->in(2)[k]), k);
  std::size_t longestSilence = 0, silence = 0, replayed = 0, lastFrame = 0, stray = 0;
  std::size_t beforeSilence = 0, afterSilence = 0;  // input frames around the longest silence
  for (std::size_t f = 0; f + 1 < tap.size(); f += 2) {
    if (tap[f] == 0.0f && tap[f + 1] == 0.0f) {
      ++silence;
      continue;
    }
    const auto found = sent.find(key(tap[f], tap[f + 1]));
    if (found == sent.end()) {
      ++stray;
      continue;
    }
    if (silence > longestSilence) {
      longestSilence = silence;
      beforeSilence = lastFrame;
      afterSilence = found->second;
    }
    silence = 0;
    if (found->second < lastFrame) ++replayed;
    lastFrame = found->second;
  }
  const std::size_t pauseFrames = static_cast<std::size_t>(3.0 * kRate);
  std::printf(
      "keltap~ around the pause at input frame %zu: longest silence %zu frames (pause %zu) between input "
      "frames %zu and %zu; replayed frames %zu, stray %zu\n",
      paused, longestSilence, pauseFrames, beforeSilence, afterSilence, replayed, stray);
  // keltap~ played everything the plug-in wrote before it stopped, then
  // silence; after the pause it starts again with the first frame written
  // after it, within the mute of what it played before.
  EXPECT_EQ(beforeSilence + 1, paused);
  EXPECT_LE(afterSilence, paused + kLatency + kBlock);
  EXPECT_GE(longestSilence + kLatency + kBlock + kSlack, pauseFrames) << "keltap~ was not silent while the host paused";
  EXPECT_LE(longestSilence, pauseFrames + kLatency + kBlock + kSlack);
  // After its first reset keltap~ reads the latency that the ring held from
  // before (zeros here): nothing else is ever played twice or out of order.
  EXPECT_EQ(replayed, 0u);
  EXPECT_EQ(stray, 0u);
}

struct StallCase {
  const char* name;
  bool hostSide;
  int milliseconds;
};

class Stall : public Healing, public testing::WithParamInterface<StallCase> {};

// One side stops for longer than the latency (46 ms): the host's audio
// thread, or the whole pd process (SIGSTOP). Both legs realign by themselves.
TEST_P(Stall, LongerThanTheLatencyOnEitherSide) {
  const StallCase c = GetParam();
  startHost(10.0);
  run_->start();
  startPd(patch());
  sleepFrames(static_cast<std::size_t>(3.0 * kRate));
  std::size_t resumed = 0;
  if (c.hostSide) {
    resumed = run_->pauseFor(c.milliseconds);
  } else {
    pd_->pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.milliseconds));
    pd_->resume();
    resumed = run_->framesDone();
  }
  sleepFrames(static_cast<std::size_t>(3.0 * kRate));
  expectLegsAtLatency();
  run_->stop();
  const EchoTrace trace(*run_);
  const auto r = trace.recovery(resumed, run_->framesDone());
  report(c.name, -1, r);
  expectRecovered(r);
}

INSTANTIATE_TEST_SUITE_P(Healing, Stall,
                         testing::Values(StallCase{"HostStall300ms", true, 300}, StallCase{"PdStall300ms", false, 300}),
                         [](const auto& p) { return std::string(p.param.name); });

// NaN and infinities written into both rings: the host's input carries them
// into the send ring, an expr~ pair into the receive ring. Nothing
// non-finite leaves either reader.
TEST_F(Healing, NonFiniteSamplesOnBothRings) {
  recording_ = folder_.path() + "/tap.wav";
  startHost(8.0);
  const auto from = static_cast<std::size_t>(3.0 * kRate), to = static_cast<std::size_t>(3.5 * kRate);
  run_->poison(from, to);
  run_->start();
  startPd(patch());
  sleepFrames(static_cast<std::size_t>(4.0 * kRate));
  control_->send("nan 1");
  sleepFrames(static_cast<std::size_t>(0.5 * kRate));
  control_->send("nan 0");
  sleepFrames(static_cast<std::size_t>(1.5 * kRate));
  control_->send("rec stop");
  run_->stop();
  std::this_thread::sleep_for(300ms);

  std::size_t nonFinite = 0, silentWhilePdPoisons = 0;
  for (std::size_t t = 0; t < run_->framesDone(); ++t) {
    // dry is 0, but 0 x NaN from the host's own input is the host's: only
    // frames whose input is finite are judged.
    if (!std::isfinite(run_->in(1)[t]) || !std::isfinite(run_->in(2)[t])) continue;
    nonFinite += !std::isfinite(run_->out(1)[t]) || !std::isfinite(run_->out(2)[t]);
    silentWhilePdPoisons += run_->out(1)[t] == 0.0f && run_->out(2)[t] == 0.0f;
  }
  const std::vector<float> tap = readFloatWave(recording_);
  ASSERT_GT(tap.size(), static_cast<std::size_t>(2 * 4 * kRate)) << pd_->console();
  const auto tapNonFinite = std::count_if(tap.begin(), tap.end(), [](float v) { return !std::isfinite(v); });
  const auto tapZero = std::count(tap.begin(), tap.end(), 0.0f);
  std::printf(
      "non-finite: plug-in outputs %zu, keltap~ outlets %zd; silent output frames %zu, zero keltap~ samples %zd\n",
      nonFinite, tapNonFinite, silentWhilePdPoisons, tapZero);
  EXPECT_EQ(nonFinite, 0u);
  EXPECT_EQ(tapNonFinite, 0);
  // The poisoned stretches arrive as zeros: the host's 0.5 s on keltap~'s
  // outlets, pd's 0.5 s in the plug-in's outputs.
  EXPECT_GE(tapZero, static_cast<std::ptrdiff_t>(2 * (to - from)) - 2 * kSlack);
  EXPECT_GE(silentWhilePdPoisons, static_cast<std::size_t>(0.5 * kRate) - kSlack);
}

}  // namespace
}  // namespace pdtest
