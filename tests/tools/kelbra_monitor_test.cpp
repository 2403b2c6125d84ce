// SPDX-License-Identifier: GPL-3.0-or-later
// kelbra-monitor: its rate and drift figures on counters with known clocks,
// and the program as a user runs it against a channel that this test holds
// with known header words: one line with the right figures, a clear refusal
// when no channel exists, never a channel made or kept alive, and a plot of
// the promised size.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "channel/channel_layout.h"
#include "platform/shared_memory.h"
#include "tools/channel_watch.h"
#include "tools/recent_rate.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kelbramonitor::RecentRate;
using kelbramonitor::RingWatch;

// A side that advances its counter by `block` frames at `rate` frames per
// second of the monitor's clock, as a host or pd does.
struct Side {
  double rate;
  std::uint32_t block;
  std::uint32_t at(double seconds) const {
    return static_cast<std::uint32_t>(std::floor(seconds * rate / block)) * block;
  }
};

struct RateCase {
  const char* name;
  double rate;
  std::uint32_t block;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class RecentRateTest : public testing::TestWithParam<RateCase> {};

// After a start-up stretch at another pace (a link settling), the figure is
// the pace of the last few seconds; a line through everything from the start
// would still be off by the transient.
TEST_P(RecentRateTest, ShowsThePaceOfTheLastSecondsNotTheStart) {
  const RateCase c = GetParam();
  RecentRate rate;
  // Three seconds 2 % slow, then twelve at the case's rate.
  for (std::int64_t micros = 0; micros < 15000000; micros += 1000) {
    const double t = 1e-6 * static_cast<double>(micros);
    const double pace = t < 3 ? 0.98 * c.rate : c.rate;
    const double frames = t < 3 ? pace * t : 0.98 * c.rate * 3 + pace * (t - 3);
    rate.observe(micros, static_cast<std::uint32_t>(std::floor(frames / c.block)) * c.block);
  }
  const RecentRate::Estimate e = rate.estimate();
  ASSERT_TRUE(e.valid);
  EXPECT_NEAR(e.spanSeconds, 5.0, 0.05);
  // Moves are seen up to a poll (1 ms) late: a few ppm over 5 s.
  std::printf("[figures] %s: %.2f Hz over the last %.2f s, %+.1f ppm off\n", c.name, e.perSecond, e.spanSeconds,
              1e6 * (e.perSecond / c.rate - 1));
  EXPECT_NEAR(e.perSecond / c.rate - 1, 0, 30e-6) << e.perSecond;
}

INSTANTIATE_TEST_SUITE_P(Clocks, RecentRateTest,
                         testing::Values(RateCase{"Host44100Block256", 44100.0 * 1.005, 256},
                                         RateCase{"Pd44100Block64", 44100, 64},
                                         RateCase{"Host48000Block1024", 48000 * 0.9997, 1024},
                                         RateCase{"Host96000Block8192", 96000.0 * 0.995, 8192}),
                         [](const auto& p) { return std::string(p.param.name); });

// A counter that steps back (its side reset the ring) starts the window
// again; one that stops keeps no figure alive in the watch (see below).
TEST(RecentRate, StartsAgainAfterACounterReset) {
  RecentRate rate;
  for (int ms = 0; ms < 4000; ++ms)
    rate.observe(ms * 1000, static_cast<std::uint32_t>(std::floor(ms * 44.1 / 256)) * 256 + 900000);
  for (int ms = 4000; ms < 5000; ++ms)
    rate.observe(ms * 1000, static_cast<std::uint32_t>(std::floor((ms - 4000) * 48.0 / 256)) * 256);
  const RecentRate::Estimate e = rate.estimate();
  ASSERT_TRUE(e.valid);
  EXPECT_LT(e.spanSeconds, 1.0);
  EXPECT_NEAR(e.perSecond, 48000, 480);
}

struct DriftCase {
  const char* name;
  Side writer, reader;    // once settled
  double writerStartPpm;  // the writer's pace during the first 3 s, against its settled pace
  double expectedPpm;
};

void PrintTo(const DriftCase& c, std::ostream* os) { *os << c.name; }

class RingWatchDrift : public testing::TestWithParam<DriftCase> {};

// The drift of a ring's writer against its reader, as the monitor shows it
// after 12 s: that of the settled link, the start-up transient gone.
TEST_P(RingWatchDrift, ShowsTheSettledDrift) {
  const DriftCase c = GetParam();
  channel::RingHeader header{};
  channel::storeLatency(header.latency, 1024);
  RingWatch watch;
  const double startFactor = 1 + 1e-6 * c.writerStartPpm;
  for (std::int64_t micros = 0; micros < 12000000; micros += 1000) {
    const double t = 1e-6 * static_cast<double>(micros);
    const double written =
        t < 3 ? c.writer.rate * startFactor * t : c.writer.rate * startFactor * 3 + c.writer.rate * (t - 3);
    const auto w = static_cast<std::uint32_t>(std::floor(written / c.writer.block)) * c.writer.block;
    channel::storeWord(header.writeCount, w);
    channel::storeWord(header.readCount, c.reader.at(t));
    watch.poll(header, micros);
  }
  const kelbramonitor::RingView& v = watch.view();
  std::printf("[figures] %s: drift %+.1f ppm (expected %+.0f), writer %.1f Hz, reader %.1f Hz\n", c.name, v.driftPpm,
              c.expectedPpm, v.writerRate, v.readerRate);
  ASSERT_TRUE(v.driftKnown);
  EXPECT_TRUE(v.writerAdvances && v.readerAdvances);
  EXPECT_NEAR(v.driftPpm, c.expectedPpm, 20);
  EXPECT_NEAR(v.writerRate, c.writer.rate, 1);
  EXPECT_NEAR(v.readerRate, c.reader.rate, 1);
}

INSTANTIATE_TEST_SUITE_P(Links, RingWatchDrift,
                         testing::Values(
                             // -adapt holding a host 5000 ppm fast: both sides move at the host's
                             // pace once settled, after a start 4000 ppm apart.
                             DriftCase{"SettledAdaptiveLink", {44100 * 1.005, 256}, {44100 * 1.005, 64}, -4000, 0},
                             // A plain link between two clocks: the drift stays.
                             DriftCase{"PlainLinkDrifting", {44100 * 1.005, 256}, {44100, 64}, 0, 5000},
                             // A host at 48000 Hz, 100 ppm fast, against -adapt settling from 2000
                             // ppm off (ring frames on both sides).
                             DriftCase{"Host48kAdaptSettling", {48000 * 1.0001, 512}, {48000, 64}, 2000, 100}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the program

struct Result {
  bool exited = false;
  int code = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether /dev/shm holds an object under any name the identifier may use.
bool objectExists(const std::string& id) {
  for (unsigned k = 0; k < platform::SharedMemory::kCandidates; ++k) {
    const std::string name = platform::SharedMemory::objectName(id, k);
    if (!name.empty() && fs::exists("/dev/shm" + name)) return true;
  }
  return false;
}

// A channel as a plug-in holds one, with header words the test sets.
class HeldChannel {
 public:
  explicit HeldChannel(const std::string& id) {
    if (platform::SharedMemory::createOrJoin(id, channel::kChannelBytes, memory_) !=
        platform::SharedMemory::Outcome::failed)
      layout_ = channel::layoutAt(memory_.map());
  }
  ~HeldChannel() { release(); }
  bool ok() const { return layout_ != nullptr; }
  channel::ChannelLayout& layout() { return *layout_; }
  void release() {
    stop_ = true;
    if (mover_.joinable()) mover_.join();
    layout_ = nullptr;
    memory_.close();
  }
  // Moves the send ring's counters together, as a host writing 256-frame
  // blocks at 44100 Hz and a reader keeping pace: the distance stays.
  void run() {
    mover_ = std::thread([this] {
      auto& h = layout_->sendHeader;
      const auto begin = std::chrono::steady_clock::now();
      for (int block = 1; !stop_; ++block) {
        std::this_thread::sleep_until(begin + std::chrono::microseconds(block * 5805));
        channel::advanceWord(h.writeCount, 256);
        channel::advanceWord(h.readCount, 256);
      }
    });
  }

 private:
  platform::SharedMemory memory_;
  channel::ChannelLayout* layout_ = nullptr;
  std::thread mover_;
  std::atomic<bool> stop_{false};
};

class MonitorProgram : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelbra-monitor-test-" + std::to_string(getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    id_ = "monitor-test-" + std::to_string(getpid()) + "-" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    if (pid_ > 0) finish();
    fs::remove_all(dir_);
    EXPECT_FALSE(objectExists(id_)) << "a channel was left behind";
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void start(const std::vector<std::string>& args) {
    pid_ = fork();
    if (pid_ == 0) {
      const int o = open(path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<std::string> copy = args;
      std::string program = KELBRA_MONITOR;
      std::vector<char*> argv{program.data()};
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  bool running() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }
  Result finish() {
    Result r;
    if (pid_ > 0) {
      if (waitpid(pid_, &status_, WNOHANG) == 0) waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
    r.exited = WIFEXITED(status_);
    r.code = r.exited ? WEXITSTATUS(status_) : -1;
    r.out = slurp(path("stdout.txt"));
    r.err = slurp(path("stderr.txt"));
    return r;
  }
  Result run(const std::vector<std::string>& args) {
    start(args);
    return finish();
  }

  fs::path dir_;
  std::string id_;
  pid_t pid_ = -1;
  int status_ = 0;
};

// One line with what the header words say: the send ring moving at 44100 Hz
// a fixed distance apart, the receive ring standing.
TEST_F(MonitorProgram, OnceTellsTheHeaderWords) {
  HeldChannel held(id_);
  ASSERT_TRUE(held.ok());
  auto& c = held.layout();
  channel::storeLatency(c.sendHeader.latency, 1024);
  channel::storeWord(c.sendHeader.writeCount, 40000);
  channel::storeWord(c.sendHeader.readCount, 40000 - 300);  // distance 1324, give or take a block
  channel::storeLatency(c.receiveHeader.latency, 512);
  channel::storeWord(c.receiveHeader.writeCount, 7000);
  channel::storeWord(c.receiveHeader.readCount, 7300);  // distance 212
  held.run();
  const Result r = run({id_, "--once"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::smatch m;
  const std::regex line(
      "send: latency 1024, distance (-?[0-9]+), writer runs ([0-9]+) Hz, reader runs ([0-9]+) Hz, drift \\?, "
      "under 0, over 0 \\| receive: latency 512, distance 212, writer still 0 Hz, reader still 0 Hz, drift \\?, "
      "under 0, over 0\n");
  ASSERT_TRUE(std::regex_match(r.out, m, line)) << r.out;
  EXPECT_NEAR(std::stoi(m[1]), 1324, 256);
  // Half a second of 256-frame steps on a loaded machine: within 3 %.
  EXPECT_NEAR(std::stod(m[2]), 44100, 1300);
  EXPECT_NEAR(std::stod(m[3]), 44100, 1300);
}

TEST_F(MonitorProgram, NoChannelIsOneLineAndExitOne) {
  ASSERT_FALSE(objectExists(id_));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{id_, "--once"}, std::vector<std::string>{id_, "--seconds", "1"}}) {
    const Result r = run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kelbra-monitor: no channel named " + id_ + " (no kelbra plug-in holds it)\n");
    EXPECT_FALSE(objectExists(id_)) << "the monitor made a channel";
  }
}

// The monitor holds no part of the channel: once the holder lets go, the
// name is gone while the monitor still runs, and a new holder gets a fresh
// block.
TEST_F(MonitorProgram, NeverKeepsAChannelAlive) {
  auto held = std::make_unique<HeldChannel>(id_);
  ASSERT_TRUE(held->ok());
  channel::storeLatency(held->layout().sendHeader.latency, 2048);
  start({id_, "--seconds", "3"});
  // Watching: it prints a line every tenth of a second.
  for (int i = 0; i < 200 && slurp(path("stdout.txt")).empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_NE(slurp(path("stdout.txt")), "") << slurp(path("stderr.txt"));
  held.reset();
  EXPECT_TRUE(running()) << "the monitor should still be watching";
  EXPECT_FALSE(objectExists(id_)) << "the monitor kept the channel alive";
  platform::SharedMemory fresh;
  EXPECT_EQ(platform::SharedMemory::createOrJoin(id_, channel::kChannelBytes, fresh),
            platform::SharedMemory::Outcome::created);
  fresh.close();
  EXPECT_TRUE(running());
  const Result r = finish();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("send: latency 2048, "), std::string::npos) << r.out;
}

// The recorded figures as a picture: a PNG of 900 x 560 pixels on white,
// with both distance lines drawn in their colours.
TEST_F(MonitorProgram, PlotIsAPngOfTheExpectedSize) {
  HeldChannel held(id_);
  ASSERT_TRUE(held.ok());
  channel::storeLatency(held.layout().sendHeader.latency, 1024);
  channel::storeLatency(held.layout().receiveHeader.latency, 1024);
  channel::storeWord(held.layout().receiveHeader.readCount, 5000);
  held.run();
  const std::string png = path("drift.png");
  const Result r = run({id_, "--seconds", "1.5", "--plot", png});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string bytes = slurp(png);
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  EXPECT_EQ(be32(16), 900u);
  EXPECT_EQ(be32(20), 560u);

  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(image);
  const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  auto pixel = [&](int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, data + y * stride + 4 * x, 4);
    return v & 0xffffff;
  };
  // Lines are drawn smooth: count pixels of each line's hue, not its exact colour.
  int blue = 0, red = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int pr = static_cast<int>(pixel(x, y) >> 16), pg = static_cast<int>(pixel(x, y) >> 8 & 0xff),
                pb = static_cast<int>(pixel(x, y) & 0xff);
      blue += pb > pr + 60 && pb > pg + 20;
      red += pr > pg + 80 && pr > pb + 80;
    }
  EXPECT_EQ(pixel(0, 0), 0xffffffu) << "the background";
  EXPECT_EQ(pixel(width - 1, height - 1), 0xffffffu);
  // Each line runs across the panel (more than a legend's worth of pixels).
  EXPECT_GT(blue, 400) << "the send ring's distance";
  EXPECT_GT(red, 400) << "the receive ring's distance";
  cairo_surface_destroy(image);
}

}  // namespace
