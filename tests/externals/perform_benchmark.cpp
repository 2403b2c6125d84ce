// SPDX-License-Identifier: GPL-3.0-or-later
// The externals' per-block work against a plain copy of the same bytes, in
// nanoseconds per frame. Figures only: nothing fails on timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "channel/channel_layout.h"
#include "externals/common/adaptive_link.h"
#include "externals/common/ring_blocks.h"

namespace {

struct Bench {
  explicit Bench(int frames) : left(frames, 0.25f), right(frames, -0.25f), stereo(2 * frames) {
    layout = std::make_unique<channel::ChannelLayout>();
    std::memset(layout.get(), 0, sizeof(channel::ChannelLayout));
    channel::storeLatency(layout->receiveHeader.latency, 2048);
  }
  std::unique_ptr<channel::ChannelLayout> layout;
  std::vector<float> left, right, stereo;
};

void perFrame(benchmark::State& state, int frames) {
  // Printed as seconds per frame with an SI prefix ("800p" is 0.8 ns).
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frames * 2 * sizeof(float));
}

void BM_KelfeedPerform(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench b(n);
  for (auto _ : state) {
    externals::feedBlock(b.layout->receiveRing, b.layout->receiveHeader, b.left.data(), b.right.data(), n);
    benchmark::ClobberMemory();
  }
  perFrame(state, n);
}

void BM_KeltapPerform(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench b(n);
  channel::storeLatency(b.layout->sendHeader.latency, 2048);
  channel::RingReader reader;
  std::uint32_t written = 0;
  for (auto _ : state) {
    // The plug-in's part: its writeCount keeps a latency ahead, so every
    // frame is fresh.
    channel::storeWord(b.layout->sendHeader.writeCount, written += static_cast<std::uint32_t>(n));
    externals::tapBlock(b.layout->sendRing, b.layout->sendHeader, reader, b.left.data(), b.right.data(), n);
    benchmark::DoNotOptimize(b.left.data());
    benchmark::ClobberMemory();
  }
  perFrame(state, n);
}

// The floor: the same number of bytes copied by memcpy between two buffers.
void BM_PlainCopy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench b(n);
  for (auto _ : state) {
    std::memcpy(b.stereo.data(), b.layout->sendRing, 2 * sizeof(float) * static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(b.stereo.data());
    benchmark::ClobberMemory();
  }
  perFrame(state, n);
}

// The -adapt paths, locked onto a writer 5000 ppm fast: resampling and the
// loop's update. The simulated other side advances its counter by exactly
// what a host at that rate would between two Pd blocks.
template <bool kTap>
void adaptivePerform(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench b(n);
  channel::RingHeader& header = kTap ? b.layout->sendHeader : b.layout->receiveHeader;
  channel::storeLatency(header.latency, 2048);
  externals::AdaptiveTap tap;
  externals::AdaptiveFeed feed;
  externals::AdaptiveLink& link = kTap ? static_cast<externals::AdaptiveLink&>(tap) : feed;
  if (!link.prepare(44100, n)) {
    state.SkipWithError("prepare failed");
    return;
  }
  double other = 0;
  auto block = [&] {
    other += n * 1.005;
    if (kTap) {
      channel::storeWord(header.writeCount, static_cast<std::uint32_t>(other));
      tap.process(b.layout->sendRing, header, b.left.data(), b.right.data(), n);
    } else {
      channel::storeWord(header.readCount, static_cast<std::uint32_t>(other));
      feed.process(b.layout->receiveRing, header, b.left.data(), b.right.data(), n);
    }
  };
  for (int i = 0; i < 4 * 44100 / n; ++i) block();  // past the measurement: locked
  if (!link.locked()) state.SkipWithError("did not lock");
  for (auto _ : state) {
    block();
    benchmark::DoNotOptimize(b.left.data());
    benchmark::ClobberMemory();
  }
  perFrame(state, n);
}

void BM_KeltapAdaptivePerform(benchmark::State& state) { adaptivePerform<true>(state); }
void BM_KelfeedAdaptivePerform(benchmark::State& state) { adaptivePerform<false>(state); }

BENCHMARK(BM_KelfeedPerform)->Arg(64)->Arg(1024);
BENCHMARK(BM_KeltapPerform)->Arg(64)->Arg(1024);
BENCHMARK(BM_PlainCopy)->Arg(64)->Arg(1024);
BENCHMARK(BM_KeltapAdaptivePerform)->Arg(64)->Arg(1024);
BENCHMARK(BM_KelfeedAdaptivePerform)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
