// SPDX-License-Identifier: GPL-3.0-or-later
// The latencies a writer may start ahead of its reader, chosen by index (the
// plug-in's latency parameter and its editor's buffer menu). Real-time safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace channel {

// Frames that each writer runs ahead of its reader after a reset, by choice index.
inline constexpr std::int32_t kLatencyChoices[] = {256, 512, 1024, 2048, 4096, 8192};
inline constexpr int kLatencyChoiceCount = static_cast<int>(sizeof kLatencyChoices / sizeof kLatencyChoices[0]);

// Frames of the choice at `index`, or 0 when there is no such choice.
constexpr std::int32_t latencyFramesAt(int index) noexcept {
  return index >= 0 && index < kLatencyChoiceCount ? kLatencyChoices[index] : 0;
}

// Index of the choice of exactly `frames`, or -1 when it is not one.
constexpr int latencyChoiceIndex(std::int32_t frames) noexcept {
  for (int i = 0; i < kLatencyChoiceCount; ++i) {
    if (kLatencyChoices[i] == frames) return i;
  }
  return -1;
}

}  // namespace channel
