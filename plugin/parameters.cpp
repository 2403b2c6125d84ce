/*
 * Maps a stored latency choice to frames; a missing or out-of-range truncated index answers
 * nothing.
 */
#include "plugin/parameters.h"

#include "channel/channel_layout.h"
#include "vst/float_conversion.h"

std::optional<std::int32_t> latencyChoiceToFrames(float choice) noexcept {
  const auto index = truncateToInt32(choice);
  if (!index || *index < 0 || *index > 5) return std::nullopt;
  return channel::kLatencyChoices[*index];
}
