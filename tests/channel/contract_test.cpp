// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the channel contract every party shares: the latency choices
// and the identifier cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "channel/channel_layout.h"
#include "channel/identifier.h"
#include "channel/latency_choices.h"

namespace {

// Checks the shared latency table both ways and copyIdentifier's cut. Index cases map to frames
// with 0 for an index outside the table, frame values outside it map back to -1, and every choice
// must be shorter than the ring. Identifier fields start filled with 'z', so a missing terminator
// shows up as trailing z's in the compared string.
struct ChoiceCase {
  int index;
  std::int32_t frames;  // 0: no such choice
};

class LatencyChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LatencyChoice, MapsIndexAndFramesBothWays) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(channel::latencyFramesAt(c.index), c.frames);
  // The reverse map is checked only for real choices, since 0 frames is itself refused.
  if (c.frames != 0) {
    EXPECT_EQ(channel::latencyChoiceIndex(c.frames), c.index);
  }
}

INSTANTIATE_TEST_SUITE_P(Choices, LatencyChoice,
                         ::testing::Values(ChoiceCase{0, 256}, ChoiceCase{1, 512}, ChoiceCase{2, 1024},
                                           ChoiceCase{3, 2048}, ChoiceCase{4, 4096}, ChoiceCase{5, 8192},
                                           ChoiceCase{-1, 0}, ChoiceCase{6, 0}, ChoiceCase{1 << 30, 0}));

TEST(LatencyChoice, RefusesFramesThatAreNoChoice) {
  // Neighbours of the smallest choice, the next doubling past the largest, negatives and both
  // extremes.
  for (const std::int32_t frames : {0, -256, 255, 257, 300, 16384, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(channel::latencyChoiceIndex(frames), -1) << frames;
  }
}

TEST(LatencyChoice, EveryChoiceStaysInsideTheRing) {
  // A writer a whole ring ahead would write over the frames its reader is due to read.
  for (const std::int32_t frames : channel::kLatencyChoices) {
    // The unsigned cast turns a negative choice into a huge value, so it fails here too.
    EXPECT_LT(static_cast<std::uint32_t>(frames), channel::kRingFrames);
  }
}

struct CutCase {
  const char* name;
  std::string text;
  std::string kept;
};

class IdentifierCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(IdentifierCut, KeepsTheFirstCharactersAndTerminates) {
  // One place beyond kIdentifierChars for the terminator.
  char field[channel::kIdentifierChars + 1];
  std::memset(field, 'z', sizeof field);
  channel::copyIdentifier(field, GetParam().text.c_str());
  EXPECT_EQ(std::string(field), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Texts, IdentifierCut,
                         ::testing::Values(CutCase{"Empty", "", ""}, CutCase{"Short", "track-1", "track-1"},
                                           CutCase{"Exactly32", std::string(32, 'a'), std::string(32, 'a')},
                                           CutCase{"Longer", std::string(32, 'b') + "tail", std::string(32, 'b')}),
                         [](const ::testing::TestParamInfo<CutCase>& cut) { return std::string(cut.param.name); });

// Only the first character is checked; a null source must still leave a terminated, empty field.
TEST(IdentifierCut, TakesNullAsEmpty) {
  char field[channel::kIdentifierChars + 1];
  std::memset(field, 'z', sizeof field);
  channel::copyIdentifier(field, nullptr);
  EXPECT_EQ(field[0], '\0');
}

}  // namespace
