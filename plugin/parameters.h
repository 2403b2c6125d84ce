// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter indices (also the editor's control tags) and the conversions of
// the latency parameter between its three forms:
//  - the host value: 0..1 at the VST boundary, the choice index / 5;
//  - the choice index 0..5, which the program record and the chunk store as a
//    float and the editor's buffer menu uses as its value;
//  - the frame count the channel works with (256 x 2^index).
// Header-only and real-time safe, so kelbra-host and the tests use the very
// same rules.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "channel/channel_layout.h"

enum ParameterIndex : std::int32_t {
  kParamSend = 0,
  kParamReceive = 1,
  kParamDry = 2,
  kParamLatency = 3,
  kNumParams = 4,
  kTagIdentifier = 5,  // editor tag only
  kParamResync = 6,    // accepted by setParameter only: restarts the rings
};

inline constexpr std::int32_t kLatencyChoiceCount = 6;
inline constexpr std::int32_t kLatencyHighestChoice = kLatencyChoiceCount - 1;

// The host value of a choice index: 0, 0.2, 0.4, 0.6, 0.8 or 1.0.
constexpr float latencyHostValue(std::int32_t choice) noexcept {
  return static_cast<float>(choice) / static_cast<float>(kLatencyHighestChoice);
}

// The choice nearest to a host value; values below 0 or above 1 are clamped
// first, a value halfway between two choices takes the larger one. Nothing
// for NaN, which keeps the current choice.
inline std::optional<std::int32_t> latencyChoiceFromHostValue(float value) noexcept {
  if (std::isnan(value)) return std::nullopt;
  const double clamped = value < 0.0f ? 0.0 : value > 1.0f ? 1.0 : static_cast<double>(value);
  return static_cast<std::int32_t>(std::floor(clamped * kLatencyHighestChoice + 0.5));
}

// The choice a stored record value (an index as a float) selects: truncated
// toward zero, nothing when that is not 0..5 (NaN, infinities and huge values
// included), so the frames stay as they are.
inline std::optional<std::int32_t> latencyChoiceFromStoredIndex(float stored) noexcept {
  const double v = stored;                                                               // exact for every float
  if (!(v > -1.0 && v < static_cast<double>(kLatencyChoiceCount))) return std::nullopt;  // also NaN
  return static_cast<std::int32_t>(v);
}

// The record value of a choice: the index as a float.
constexpr float latencyStoredIndex(std::int32_t choice) noexcept { return static_cast<float>(choice); }

// Frames of latency for a choice index 0..5.
constexpr std::int32_t latencyChoiceFrames(std::int32_t choice) noexcept { return channel::kLatencyChoices[choice]; }

// The choice index of a frame count, or nothing when it is not one of the six.
constexpr std::optional<std::int32_t> latencyChoiceFromFrames(std::int32_t frames) noexcept {
  for (std::int32_t i = 0; i < kLatencyChoiceCount; ++i) {
    if (channel::kLatencyChoices[i] == frames) return i;
  }
  return std::nullopt;
}
