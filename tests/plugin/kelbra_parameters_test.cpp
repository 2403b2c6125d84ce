// SPDX-License-Identifier: GPL-3.0-or-later
// Parameters, displays, program name and the editor notifications, tested on
// the plug-in class below the host wrapper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "plugin/kelbra.h"
#include "plugin/parameters.h"
#include "tests/plugin/exact_percent.h"
#include "tests/plugin/test_support.h"

namespace {

using testing_support::RecordingEditor;
// Quiet NaN and infinity, used where a case must cover non-finite host values and stored fields.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One host value for the latency parameter with the frame count and host value it should leave,
// starting from the default 2048 frames.
struct LatencyCase {
  float value;          // the host value handed to setParameter
  std::int32_t frames;  // expected frames after starting from 2048
  float answered;       // what getParameter then answers
};

class LatencyChoice : public ::testing::TestWithParam<LatencyCase> {};

// Host values step in fifths, one per choice, and frames are 256 << choice: 0.71 lies nearest 0.8,
// choice 4, 4096 frames. The record stores the choice, not the frames: log2(4096 / 256) = 4.
TEST_P(LatencyChoice, HostValueSelectsTheNearestChoiceAndTheRecordKeepsItsIndex) {
  Kelbra plugin(nullptr);
  ASSERT_EQ(plugin.latencyInFrames(), 2048);
  plugin.setParameter(kParamLatency, GetParam().value);
  EXPECT_EQ(plugin.latencyInFrames(), GetParam().frames);
  EXPECT_EQ(plugin.getParameter(kParamLatency), GetParam().answered);
  void* data = nullptr;
  ASSERT_EQ(plugin.getChunk(&data, false), 80);
  const float stored = static_cast<const ProgramRecord*>(data)->latency;
  const float index = static_cast<float>(std::log2(GetParam().frames / 256));
  EXPECT_EQ(stored, index) << "the record keeps the choice index";
}

// Halfway, 0.5 is 2.5 fifths and takes choice 3; values outside 0..1, infinities included, are
// clamped to an end; NaN leaves the 2048 frames the instance started with.
INSTANTIATE_TEST_SUITE_P(
    Values, LatencyChoice,
    ::testing::Values(LatencyCase{0.0f, 256, 0.0f}, LatencyCase{0.2f, 512, 0.2f}, LatencyCase{0.4f, 1024, 0.4f},
                      LatencyCase{0.6f, 2048, 0.6f}, LatencyCase{0.8f, 4096, 0.8f}, LatencyCase{1.0f, 8192, 1.0f},
                      // nearest choice; halfway takes the larger one
                      LatencyCase{0.09f, 256, 0.0f}, LatencyCase{0.11f, 512, 0.2f}, LatencyCase{0.5f, 2048, 0.6f},
                      LatencyCase{0.71f, 4096, 0.8f}, LatencyCase{0.999f, 8192, 1.0f},
                      LatencyCase{0.7f, 2048, 0.6f},  // 0.7f lies just below the halfway point
                      // clamped first
                      LatencyCase{-0.5f, 256, 0.0f}, LatencyCase{3.0f, 8192, 1.0f}, LatencyCase{7.0f, 8192, 1.0f},
                      LatencyCase{kInf, 8192, 1.0f}, LatencyCase{-kInf, 256, 0.0f}, LatencyCase{3e9f, 8192, 1.0f},
                      // NaN keeps the current choice
                      LatencyCase{kNaN, 2048, 0.6f}));

// A raw latency field for a record and the frames applying it should leave, starting from 512
// frames set by host value 0.2.
struct StoredIndexCase {
  float stored;         // the record's latency field
  std::int32_t frames;  // after the record is applied, starting from 512
};

class StoredLatencyIndex : public ::testing::TestWithParam<StoredIndexCase> {};

// The stored field is truncated toward zero to a choice index, so 2.5 gives 2, 1024 frames, and
// -0.5 gives 0; anything that truncates outside 0..5, NaN and infinity too, leaves the 512 frames
// set before. Either way the record is kept as the host gave it.
TEST_P(StoredLatencyIndex, SelectsFramesByTruncationAndStaysInTheRecordByteForByte) {
  Kelbra plugin(nullptr);
  plugin.setParameter(kParamLatency, 0.2f);
  ProgramRecord record = makeDefaultProgram();
  record.latency = GetParam().stored;
  ASSERT_EQ(plugin.setChunk(&record, 80, false), 1);
  EXPECT_EQ(plugin.latencyInFrames(), GetParam().frames);
  // Selecting the program applies the same record again and must reach the same frames.
  plugin.setProgram(0);
  EXPECT_EQ(plugin.latencyInFrames(), GetParam().frames);
  // The host value answered is that of the choice now in effect, not one derived from the raw
  // field.
  EXPECT_EQ(plugin.getParameter(kParamLatency), latencyHostValue(*latencyChoiceFromFrames(GetParam().frames)));
  void* data = nullptr;
  ASSERT_EQ(plugin.getChunk(&data, false), 80);
  EXPECT_EQ(std::memcmp(data, &record, 80), 0) << "stored chunks come back unchanged";
}

INSTANTIATE_TEST_SUITE_P(Values, StoredLatencyIndex,
                         ::testing::Values(StoredIndexCase{0.0f, 256}, StoredIndexCase{0.999f, 256},
                                           StoredIndexCase{1.0f, 512}, StoredIndexCase{2.5f, 1024},
                                           StoredIndexCase{3.0f, 2048}, StoredIndexCase{5.0f, 8192},
                                           StoredIndexCase{5.99f, 8192}, StoredIndexCase{-0.5f, 256},
                                           StoredIndexCase{6.0f, 512}, StoredIndexCase{7.0f, 512},
                                           StoredIndexCase{-1.0f, 512}, StoredIndexCase{kNaN, 512},
                                           StoredIndexCase{kInf, 512}, StoredIndexCase{-3e9f, 512}));

// Each conversion between choice, host value, stored index and frames inverts its partner for
// every choice; 300 frames is no choice and converts to nothing.
TEST(LatencyConversions, EveryChoiceSurvivesTheTripThroughTheHost) {
  for (std::int32_t choice = 0; choice < kLatencyChoiceCount; ++choice) {
    EXPECT_EQ(latencyChoiceFromHostValue(latencyHostValue(choice)), choice);
    EXPECT_EQ(latencyChoiceFromStoredIndex(latencyStoredIndex(choice)), choice);
    EXPECT_EQ(latencyChoiceFromFrames(latencyChoiceFrames(choice)), choice);
    EXPECT_EQ(latencyChoiceFrames(choice), 256 << choice);
  }
  EXPECT_EQ(latencyChoiceFromFrames(300), std::nullopt);
}

// A gain value and the display text all three gain parameters must show for it.
struct DisplayCase {
  float value;
  const char* text;
};

class ParamDisplay : public ::testing::TestWithParam<DisplayCase> {};

// The 0x7f fill marks every byte the display leaves unwritten, which the check on byte 9 relies
// on.
TEST_P(ParamDisplay, ShowsTheTruncatedPercentageWithinEightCharacters) {
  Kelbra plugin(nullptr);
  for (int index : {kParamSend, kParamReceive, kParamDry}) {
    plugin.setParameter(index, GetParam().value);
    char text[64];
    std::memset(text, 0x7f, sizeof text);
    plugin.getParamDisplay(index, text);
    EXPECT_STREQ(text, GetParam().text) << "index " << index;
    EXPECT_EQ(text[9], 0x7f) << "never more than eight characters and a terminator";
  }
}

// 0.29f is stored a little below 0.29, so its product 28.99... truncates to 28; 99999.99f still
// shows seven nines, while 1e6, 100000000 in nine digits, shows Huge!, as do -1e6 and the
// infinities.
INSTANTIATE_TEST_SUITE_P(Values, ParamDisplay,
                         ::testing::Values(DisplayCase{0.5f, "50"}, DisplayCase{1.0f, "100"}, DisplayCase{1.5f, "150"},
                                           DisplayCase{0.2899999f, "28"},
                                           // stored just below the written value: no rounding up
                                           DisplayCase{0.29f, "28"}, DisplayCase{0.01f, "0"}, DisplayCase{0.57f, "56"},
                                           DisplayCase{1.13f, "112"}, DisplayCase{-0.29f, "-28"},
                                           DisplayCase{0.0f, "0"}, DisplayCase{-0.5f, "-50"}, DisplayCase{0.555f, "55"},
                                           DisplayCase{99999.99f, "9999999"}, DisplayCase{1e6f, "Huge!"},
                                           DisplayCase{-1e6f, "Huge!"}, DisplayCase{kInf, "Huge!"},
                                           DisplayCase{-kInf, "Huge!"}, DisplayCase{3e30f, "Huge!"},
                                           DisplayCase{kNaN, "NaN"}));

// Compares each display with the exact integer truncation of the float's product, computed without
// floating point; belowWritten counts the hundredths whose nearest float lies below k / 100, so
// that the text drops to k - 1.
TEST(ParamDisplay, EveryHundredthUpToTwoShowsItsExactProductTruncated) {
  Kelbra plugin(nullptr);
  int belowWritten = 0;
  for (int k = 0; k <= 200; ++k) {
    const float value = static_cast<float>(k) / 100.0f;  // the float nearest to k / 100
    plugin.setParameter(kParamDry, value);
    char text[64];
    plugin.getParamDisplay(kParamDry, text);
    const auto exact = testing_support::exactTruncatedPercent(value);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(std::string(text), std::to_string(*exact)) << "k = " << k;
    belowWritten += *exact != k ? 1 : 0;
  }
  // The table would pass a computation that always answered k if no float
  // lay below its hundredth; many do.
  EXPECT_GT(belowWritten, 50);
}

// Each buffer starts as junk, so an empty result shows the call writes an empty text for these
// indices instead of leaving the buffer alone.
TEST(ParamDisplay, LatencyAndOtherIndicesShowNothing) {
  Kelbra plugin(nullptr);
  for (int index : {3, 4, 6, -1, 1000}) {
    char text[16] = "junk";
    plugin.getParamDisplay(index, text);
    EXPECT_STREQ(text, "") << index;
  }
}

TEST(Parameters, FreshInstanceHoldsTheDefaultProgram) {
  Kelbra plugin(nullptr);
  EXPECT_EQ(plugin.getParameter(kParamSend), 1.0f);
  EXPECT_EQ(plugin.getParameter(kParamReceive), 1.0f);
  EXPECT_EQ(plugin.getParameter(kParamDry), 1.0f);
  EXPECT_EQ(plugin.getParameter(kParamLatency), 0.6f) << "2048 frames, choice 3 of 0..5";
  EXPECT_EQ(plugin.latencyInFrames(), 2048);
  EXPECT_EQ(plugin.getParameter(kParamResync), 0.0f);
  EXPECT_EQ(plugin.getParameter(-1), 0.0f);
}

// Gains pass through without clamping: out-of-range and infinite values come back the same from
// getParameter and from the record fields.
TEST(Parameters, GainsAreStoredUnclampedInMemberAndRecord) {
  Kelbra plugin(nullptr);
  plugin.setParameter(kParamSend, 7.5f);
  plugin.setParameter(kParamReceive, -2.0f);
  plugin.setParameter(kParamDry, kInf);
  EXPECT_EQ(plugin.getParameter(kParamSend), 7.5f);
  EXPECT_EQ(plugin.getParameter(kParamReceive), -2.0f);
  EXPECT_EQ(plugin.getParameter(kParamDry), kInf);
  void* data = nullptr;
  ASSERT_EQ(plugin.getChunk(&data, false), 80);
  const auto* record = static_cast<const ProgramRecord*>(data);
  EXPECT_EQ(record->send, 7.5f);
  EXPECT_EQ(record->receive, -2.0f);
  EXPECT_EQ(record->dry, kInf);
}

// Indices that store nothing still reach the editor, in call order and negative ones included, yet
// read back as 0.
TEST(Parameters, ResyncAndUnknownIndicesStoreNothingButReachTheEditor) {
  Kelbra plugin(nullptr);
  auto* editor = new RecordingEditor(&plugin);
  plugin.attachEditor(editor);
  plugin.setParameter(kParamResync, 1.0f);
  plugin.setParameter(4, 9.0f);
  plugin.setParameter(-3, 9.0f);
  EXPECT_EQ(plugin.getParameter(kParamResync), 0.0f);
  EXPECT_EQ(plugin.getParameter(4), 0.0f);
  ASSERT_EQ(editor->parameters.size(), 3u);
  EXPECT_EQ(editor->parameters[0].index, kParamResync);
  EXPECT_EQ(editor->parameters[1].index, 4);
  EXPECT_EQ(editor->parameters[2].index, -3);
}

// A 30-character name is cut to 24, so getProgramName writes at most those 24 characters and their
// terminator, checked by the untouched 0x7f fill.
TEST(Program, NameKeepsItsFirst24Characters) {
  Kelbra plugin(nullptr);
  char name[] = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
  plugin.setProgramName(name);
  char out[64];
  std::memset(out, 0x7f, sizeof out);
  plugin.getProgramName(out);
  EXPECT_STREQ(out, "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(out[25], 0x7f) << "25 bytes in all";
}

// Round 0 applies the record through setChunk, round 1 through setProgram(0); both must give the
// same values and the same four editor notifications, indices 0 to 3. Stored latency index 1
// becomes 512 frames and reaches the editor as host value 0.2.
TEST(Program, AnAcceptedChunkAppliesAtOnceAndALaterSelectionGivesTheSameResult) {
  Kelbra plugin(nullptr);
  auto* editor = new RecordingEditor(&plugin);
  plugin.attachEditor(editor);
  ProgramRecord record = makeDefaultProgram();
  record.send = 0.25f;
  record.receive = 0.5f;
  record.dry = 0.75f;
  record.latency = 1.0f;  // the choice index: 512 frames
  for (int round = 0; round < 2; ++round) {
    // Cleared each round so the count of four reflects only that round's application.
    editor->parameters.clear();
    if (round == 0) {
      ASSERT_EQ(plugin.setChunk(&record, 80, true), 1);
    } else {
      plugin.setProgram(0);
    }
    EXPECT_EQ(plugin.getParameter(kParamSend), 0.25f) << round;
    EXPECT_EQ(plugin.getParameter(kParamReceive), 0.5f) << round;
    EXPECT_EQ(plugin.getParameter(kParamDry), 0.75f) << round;
    EXPECT_EQ(plugin.getParameter(kParamLatency), 0.2f) << round;
    EXPECT_EQ(plugin.latencyInFrames(), 512) << round;
    ASSERT_EQ(editor->parameters.size(), 4u) << "the editor is told of each value";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(editor->parameters[static_cast<std::size_t>(i)].index, i);
    EXPECT_EQ(editor->parameters[3].value, 0.2f) << "as a host value";
    EXPECT_TRUE(editor->statuses.empty()) << "an empty identifier makes no connection";
  }
}

}  // namespace
