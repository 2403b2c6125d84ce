// SPDX-License-Identifier: GPL-3.0-or-later
// kelbra.so as a host sees it: dlopen, the entry point, and nothing but the
// effect record from then on.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "channel/channel_layout.h"
#include "tests/harness/host_harness.h"
#include "tests/plugin/test_support.h"
#include "vst/vst2_abi.h"

namespace {

using harness::Host;
using harness::Instance;
using harness::Library;
using testing_support::ChannelProbe;
using testing_support::uniqueId;

// Every test of this fixture and of the fixtures derived from it shares one library load. Each
// test gets its own recording Host, so call counts such as the version query start from zero.
class EffectRecord : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library = new Library(harness::pluginPath()); }
  static void TearDownTestSuite() {
    delete library;
    library = nullptr;
  }
  // A failed load stops each test here and reports the loader's error, before any entry point is
  // used.
  void SetUp() override { ASSERT_TRUE(library->loaded()) << library->error(); }
  static Library* library;
  Host host;
};
// The static member is defined out of class and stays null until SetUpTestSuite runs.
Library* EffectRecord::library = nullptr;

// Checks the record's fixed fields as a host reads them right after the entry point, the four
// default parameter values, and that construction asked the host's version exactly once.
TEST_F(EffectRecord, FreshInstanceDescribesItself) {
  Instance fx(*library, host);
  ASSERT_TRUE(fx.ok());
  const vst::AEffect& e = *fx.effect();
  EXPECT_EQ(e.magic, 0x56737450);
  EXPECT_EQ(e.numInputs, 2);
  EXPECT_EQ(e.numOutputs, 2);
  EXPECT_EQ(e.numPrograms, 1);
  EXPECT_EQ(e.numParams, 4);
  EXPECT_EQ(e.uniqueID, 0x6b656c62);
  EXPECT_EQ(e.version, 1);
  // 49 with the editor; a build without the GUI has none and offers no window.
  EXPECT_EQ(e.flags,
            (KELBRA_HAS_EDITOR ? vst::effFlagsHasEditor : 0) | vst::effFlagsCanReplacing | vst::effFlagsProgramChunks);
  EXPECT_EQ(e.ioRatio, 1.0f);
  EXPECT_EQ(e.initialDelay, 0);
  EXPECT_EQ(e.resvd1, 0);
  EXPECT_EQ(e.user, nullptr);
  EXPECT_NE(e.object, nullptr);
  EXPECT_NE(e.processReplacing, nullptr);
  EXPECT_NE(e.processDoubleReplacing, nullptr);
  for (char c : e.future) EXPECT_EQ(c, 0);
  const float expected[] = {1.0f, 1.0f, 1.0f, 0.6f};  // the latency as a host value: 2048 frames
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fx.getParameter(i), expected[i]);
  // The Host records from construction on, so this count includes the entry point's own query.
  const auto versionCalls = host.callsOf(vst::audioMasterVersion);
  EXPECT_EQ(versionCalls.size(), 1u) << "the entry point asks the host's version once";
}

// Looks symbols up by name in the loaded library. Both exported names must give one address, and
// the three mangled internal names must not resolve at all.
TEST_F(EffectRecord, ExportsOnlyTheTwoEntryPointsAndTheyAreOneFunction) {
  ASSERT_NE(library->entry("VSTPluginMain"), nullptr);
  EXPECT_EQ(library->entry("main"), library->entry("VSTPluginMain"));
  for (const char* hidden :
       {"_ZN6Kelbra15processReplacingEPPfS1_i", "_Z18makeDefaultProgramv", "_Z12createEditorP6Kelbra"}) {
    EXPECT_EQ(library->entry(hidden), nullptr) << hidden;
  }
  // Building an instance through the second name shows that this address yields a working instance
  // too.
  Instance viaMain(*library, host, "main");
  EXPECT_TRUE(viaMain.ok());
}

// A version answer of 0 must make the entry point refuse. Calling the default entry directly with
// no host callback at all must give null as well.
TEST_F(EffectRecord, RefusesToStartWithoutAUsableHost) {
  host.versionAnswer = 0;
  Instance fx(*library, host);
  EXPECT_FALSE(fx.ok());
  EXPECT_EQ(library->entry()(nullptr), nullptr);
}

// One dispatcher call per row: its arguments and the answer expected. text is null for opcodes
// that take no text.
struct OpcodeCase {
  const char* name;
  std::int32_t opcode;
  std::int32_t index;
  std::intptr_t value;
  const char* text;  // ptr argument, when the opcode takes a text
  std::intptr_t answer;
};

// Deriving from EffectRecord lets each row share the suite's single library load.
class Dispatcher : public EffectRecord, public ::testing::WithParamInterface<OpcodeCase> {};

TEST_P(Dispatcher, AnswersAsTheHostExpects) {
  Instance fx(*library, host);
  const OpcodeCase& c = GetParam();
  // Copied into a std::string so ptr points at writable memory. A null text stays a null ptr, not
  // an empty string.
  std::string text = c.text ? c.text : "";
  EXPECT_EQ(fx.dispatch(c.opcode, c.index, c.value, c.text ? text.data() : nullptr), c.answer) << c.name;
}

// Rows cover fixed answers, the unknown opcodes 80 and -1 (both 0), and capability texts that are
// all refused with -1, the empty one included. totalSamples echoes its value, 12345. automatable
// answers 1 even for index 7. Null pointers to both chunk calls must answer 0.
INSTANTIATE_TEST_SUITE_P(
    Opcodes, Dispatcher,
    ::testing::Values(OpcodeCase{"identify", vst::effIdentify, 0, 0, nullptr, 0x4e764566},
                      OpcodeCase{"vstVersion", vst::effGetVstVersion, 0, 0, nullptr, 2400},
                      OpcodeCase{"vendorVersion", vst::effGetVendorVersion, 0, 0, nullptr, 1000},
                      OpcodeCase{"canDoSize", vst::effCanDo, 0, 0, "sizeWindow", -1},
                      OpcodeCase{"canDoMidi", vst::effCanDo, 0, 0, "receiveVstMidiEvent", -1},
                      OpcodeCase{"canDoEmpty", vst::effCanDo, 0, 0, "", -1},
                      OpcodeCase{"opcode80", 80, 0, 0, nullptr, 0}, OpcodeCase{"opcodeMinus1", -1, 0, 0, nullptr, 0},
                      OpcodeCase{"category", vst::effGetPlugCategory, 0, 0, nullptr, 0},
                      OpcodeCase{"events", vst::effProcessEvents, 0, 0, nullptr, 1},
                      OpcodeCase{"automatable", vst::effCanBeAutomated, 7, 0, nullptr, 1},
                      OpcodeCase{"midiProgram", vst::effGetCurrentMidiProgram, 0, 0, nullptr, -1},
                      OpcodeCase{"totalSamples", vst::effSetTotalSampleToProcess, 0, 12345, nullptr, 12345},
                      OpcodeCase{"tail", vst::effGetTailSize, 0, 0, nullptr, 0},
                      OpcodeCase{"program", vst::effGetProgram, 0, 0, nullptr, 0},
                      OpcodeCase{"errorText", vst::effGetErrorText, 0, 0, nullptr, 0},
                      OpcodeCase{"keysRequired", vst::effKeysRequired, 0, 0, nullptr, 0},
                      OpcodeCase{"midiIn", vst::effGetNumMidiInputChannels, 0, 0, nullptr, 0},
                      OpcodeCase{"string2Parameter", vst::effString2Parameter, 0, 0, "0.5", 0},
                      OpcodeCase{"bypass", vst::effSetBypass, 0, 1, nullptr, 0},
                      OpcodeCase{"nullChunk", vst::effGetChunk, 0, 0, nullptr, 0},
                      OpcodeCase{"nullSetChunk", vst::effSetChunk, 0, 80, nullptr, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The buffer is filled with 0x7f so that untouched bytes differ from written zeros. Each identity
// text must be followed by zeros through index width, and the byte at width + 1 must still hold
// the fill.
TEST_F(EffectRecord, IdentityTextsArePaddedToTheirWidth) {
  Instance fx(*library, host);
  struct {
    std::int32_t opcode;
    const char* text;
    int width;
  } rows[] = {{vst::effGetEffectName, "kelbra", 32},
              {vst::effGetProductString, "kelbra", 64},
              {vst::effGetVendorString, "tessel-works", 64}};
  for (const auto& row : rows) {
    char buffer[128];
    std::memset(buffer, 0x7f, sizeof buffer);
    EXPECT_EQ(fx.dispatch(row.opcode, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, row.text);
    // For a 6-character text and width 32, bytes 6 through 32 must be zero.
    for (int i = static_cast<int>(std::strlen(row.text)); i <= row.width; ++i) EXPECT_EQ(buffer[i], 0);
    EXPECT_EQ(buffer[row.width + 1], 0x7f) << "width + 1 bytes written";
  }
}

// Displays show the value times 100, truncated: 1.0 gives "100" and 0.5 gives "50". Latency has no
// display, and labels are empty.
TEST_F(EffectRecord, ParameterNamesAndDisplays) {
  Instance fx(*library, host);
  const char* names[] = {"send", "recieve", "dry", "latency"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fx.text(vst::effGetParamName, i), names[i]);
  EXPECT_EQ(fx.text(vst::effGetParamDisplay, 0), "100");
  EXPECT_EQ(fx.text(vst::effGetParamDisplay, 3), "");
  EXPECT_EQ(fx.text(vst::effGetParamLabel, 0), "");
  fx.setParameter(1, 0.5f);
  EXPECT_EQ(fx.text(vst::effGetParamDisplay, 1), "50");
  // A NaN value set through the record must still produce a printable display text.
  fx.setParameter(1, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(fx.text(vst::effGetParamDisplay, 1), "NaN");
}

// The marker written into the shared send header's writeCount tells which program selections
// restart the channel: a restart sets it back to 0.
TEST_F(EffectRecord, ProgramSelectionOutsideTheOneProgramChangesNothing) {
  const std::string id = uniqueId("programs");
  Instance fx(*library, host);
  fx.restoreIdentifier(id);
  fx.setParameter(0, 0.3f);
  ChannelProbe probe(id);
  ASSERT_TRUE(probe.ok());
  channel::storeWord(probe->sendHeader.writeCount, 77);
  const std::vector<unsigned char> before = fx.chunk();
  // 1 and -1 lie outside the single program. Selecting them must change neither the current
  // program, nor a chunk byte, nor the marker.
  fx.dispatch(vst::effSetProgram, 0, 1);
  fx.dispatch(vst::effSetProgram, 0, -1);
  EXPECT_EQ(fx.dispatch(vst::effGetProgram), 0);
  EXPECT_EQ(fx.chunk(), before);
  EXPECT_EQ(probe->sendHeader.writeCount, 77u) << "programs 1 and -1 neither reconnect nor restart";
  // Program 0 reapplies the current record. The channel restarts, but the parameter value set
  // earlier stays.
  fx.dispatch(vst::effSetProgram, 0, 0);
  EXPECT_EQ(probe->sendHeader.writeCount, 0u) << "program 0 does";
  EXPECT_EQ(fx.getParameter(0), 0.3f);
}

// Every request that fills a text of the host's: a terminated text within the
// width the host sized its buffer for, whatever the index, and not a byte
// beyond the width and its terminator.
struct TextRequest {
  const char* name;
  std::int32_t opcode;
  std::int32_t index;
  // Characters the host sized its buffer for. The terminator makes width + 1 bytes.
  std::size_t width;
  const char* text;
};

// Deriving from EffectRecord lets each row share the suite's single library load.
class TextRequests : public EffectRecord, public ::testing::WithParamInterface<TextRequest> {};

// A terminator must appear within the first width + 1 bytes. Every later byte of the 128-byte
// buffer must keep the fill, so a write past the width is caught even when it ends in a terminator
// further on.
TEST_P(TextRequests, AnswerATerminatedTextWithinTheirWidth) {
  const TextRequest& c = GetParam();
  Instance fx(*library, host);
  char buffer[128];
  std::memset(buffer, 0x7f, sizeof buffer);
  fx.dispatch(c.opcode, c.index, 0, buffer);
  const void* end = std::memchr(buffer, 0, c.width + 1);
  ASSERT_NE(end, nullptr) << "no terminator within " << c.width + 1 << " bytes";
  EXPECT_STREQ(buffer, c.text);
  for (std::size_t i = c.width + 1; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7f) << "byte " << i;
  // The same request with a null buffer must answer exactly what it answers with one.
  EXPECT_EQ(fx.dispatch(c.opcode, c.index, 0, nullptr), fx.dispatch(c.opcode, c.index, 0, buffer))
      << "a missing buffer is no fault";
}

// Out-of-range indices (4, 6, 9, negatives, 1 << 30) must give empty texts. Widths are 8 for
// parameter texts, 24 for program names, 32 for the effect name and 64 for vendor, product and
// shell.
INSTANTIATE_TEST_SUITE_P(Requests, TextRequests,
                         ::testing::Values(TextRequest{"nameSend", vst::effGetParamName, 0, 8, "send"},
                                           TextRequest{"nameLatency", vst::effGetParamName, 3, 8, "latency"},
                                           TextRequest{"nameIndex4", vst::effGetParamName, 4, 8, ""},
                                           TextRequest{"nameResync", vst::effGetParamName, 6, 8, ""},
                                           TextRequest{"nameNegative", vst::effGetParamName, -1, 8, ""},
                                           TextRequest{"nameHuge", vst::effGetParamName, 1 << 30, 8, ""},
                                           TextRequest{"displayDry", vst::effGetParamDisplay, 2, 8, "100"},
                                           TextRequest{"displayLatency", vst::effGetParamDisplay, 3, 8, ""},
                                           TextRequest{"displayIndex4", vst::effGetParamDisplay, 4, 8, ""},
                                           TextRequest{"displayNegative", vst::effGetParamDisplay, -1, 8, ""},
                                           TextRequest{"labelSend", vst::effGetParamLabel, 0, 8, ""},
                                           TextRequest{"labelIndex9", vst::effGetParamLabel, 9, 8, ""},
                                           TextRequest{"labelNegative", vst::effGetParamLabel, -7, 8, ""},
                                           TextRequest{"programName", vst::effGetProgramName, 0, 24, "kelbra"},
                                           TextRequest{"programNameIndexed0", vst::effGetProgramNameIndexed, 0, 24, ""},
                                           TextRequest{"programNameIndexed5", vst::effGetProgramNameIndexed, 5, 24, ""},
                                           TextRequest{"programNameIndexedNegative", vst::effGetProgramNameIndexed, -1,
                                                       24, ""},
                                           TextRequest{"effectName", vst::effGetEffectName, 0, 32, "kelbra"},
                                           TextRequest{"vendor", vst::effGetVendorString, 0, 64, "tessel-works"},
                                           TextRequest{"product", vst::effGetProductString, 0, 64, "kelbra"},
                                           TextRequest{"shellNext", vst::effShellGetNextPlugin, 0, 64, ""}),
                         [](const auto& row) { return std::string(row.param.name); });

// A 30-character name is cut to the 24-character program name width, keeping "a name of exactly
// thirty".
TEST_F(EffectRecord, ProgramNameRoundTrip) {
  Instance fx(*library, host);
  EXPECT_EQ(fx.text(vst::effGetProgramName), "kelbra");
  char name[] = "a name of exactly thirty chars";
  fx.dispatch(vst::effSetProgramName, 0, 0, name);
  EXPECT_EQ(fx.text(vst::effGetProgramName), "a name of exactly thirty");
}

// Both pointers start at a dummy, so a null afterwards proves the plug-in cleared them. The input
// pointer's address travels in value as an integer, the output's in ptr.
TEST_F(EffectRecord, SpeakerArrangementQueryClearsBothPointers) {
  Instance fx(*library, host);
  vst::VstSpeakerArrangement dummy{};
  vst::VstSpeakerArrangement* input = &dummy;
  vst::VstSpeakerArrangement* output = &dummy;
  EXPECT_EQ(fx.dispatch(vst::effGetSpeakerArrangement, 0, reinterpret_cast<std::intptr_t>(&input), &output), 0);
  EXPECT_EQ(input, nullptr);
  EXPECT_EQ(output, nullptr);
}

// effClose answers 1, and afterwards the Instance holds no effect.
TEST_F(EffectRecord, CloseAnswersOne) {
  Instance fx(*library, host);
  EXPECT_EQ(fx.close(), 1);
  EXPECT_FALSE(fx.ok());
}

// With no editor window open, the rect query, idle, close and key events with odd opt values (a
// NaN, 2.9) must simply return; key up answers 0.
TEST_F(EffectRecord, EditorRequestsWithoutAWindowAreSafe) {
  Instance fx(*library, host);
  vst::ERect* rect = nullptr;
  fx.dispatch(vst::effEditGetRect, 0, 0, &rect);
  fx.dispatch(vst::effEditIdle);
  fx.dispatch(vst::effEditClose);
  fx.dispatch(vst::effEditKeyDown, 'a', 0, nullptr, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(fx.dispatch(vst::effEditKeyUp, 'a', 0, nullptr, 2.9f), 0);
}

// --- the state chunk -------------------------------------------------------

TEST_F(EffectRecord, ChunkIsThe80ByteRecord) {
  Instance fx(*library, host);
  const std::vector<unsigned char> chunk = fx.chunk();
  ASSERT_EQ(chunk.size(), 80u);
  // The exact byte image of a fresh instance's 80-byte record. Any change in layout, defaults or
  // byte order fails the comparison.
  const unsigned char golden[80] = {0xe8, 0x03, 0,    0,    0, 0,   0x80, 0x3f, 0,   0,   0x80, 0x3f, 0, 0, 0x80, 0x3f,
                                    0,    0,    0x40, 0x40, 0, 0,   0,    0,    0,   0,   0,    0,    0, 0, 0,    0,
                                    0,    0,    0,    0,    0, 0,   0,    0,    0,   0,   0,    0,    0, 0, 0,    0,
                                    0,    0,    0,    0,    0, 'k', 'e',  'l',  'b', 'r', 'a',  0,    0, 0, 0,    0,
                                    0,    0,    0,    0,    0, 0,   0,    0,    0,   0,   0,    0,    0, 0, 0,    0};
  EXPECT_EQ(std::memcmp(chunk.data(), golden, 80), 0);
}

// A chunk taken from one instance and applied to another must bring back its parameters and name.
// The chunk is compared byte for byte both right after setting it and after selecting program 0.
TEST_F(EffectRecord, ChunkRoundTripsIntoASecondInstance) {
  Instance a(*library, host), b(*library, host);
  a.setParameter(0, 0.25f);
  a.setParameter(3, 0.2f);  // 512 frames
  char name[] = "live set";
  a.dispatch(vst::effSetProgramName, 0, 0, name);
  std::vector<unsigned char> chunk = a.chunk();
  float storedLatency = 0.0f;
  // Offset 16 holds the latency. The host value 0.2 set above reads back there as 1.0.
  std::memcpy(&storedLatency, chunk.data() + 16, 4);
  EXPECT_EQ(storedLatency, 1.0f) << "the record keeps the choice index";
  chunk[78] = 0xab;  // reserved bytes travel unchanged
  ASSERT_TRUE(b.setChunk(chunk));
  EXPECT_EQ(b.getParameter(0), 0.25f) << "the chunk applies at once";
  EXPECT_EQ(b.getParameter(3), 0.2f);
  EXPECT_EQ(b.chunk(), chunk);
  // Selecting program 0 after the chunk must keep the applied values and the name, and leave every
  // byte of the record as set.
  b.dispatch(vst::effSetProgram, 0, 0);
  EXPECT_EQ(b.getParameter(0), 0.25f);
  EXPECT_EQ(b.getParameter(3), 0.2f);
  EXPECT_EQ(b.text(vst::effGetProgramName), "live set");
  EXPECT_EQ(b.chunk(), chunk);
}

// Each malformed chunk must be refused and leave the record unchanged: a wrong first byte, one
// byte short, one byte long, and an oversized length passed straight to the dispatcher.
TEST_F(EffectRecord, BadChunksAreRefusedAndChangeNothing) {
  Instance fx(*library, host);
  const std::vector<unsigned char> before = fx.chunk();
  std::vector<unsigned char> wrongMagic = before;
  wrongMagic[0] = 0xe7;  // 999
  EXPECT_FALSE(fx.setChunk(wrongMagic));
  std::vector<unsigned char> shorter(before.begin(), before.end() - 1);
  EXPECT_FALSE(fx.setChunk(shorter));
  std::vector<unsigned char> longer = before;
  longer.push_back(0);
  EXPECT_FALSE(fx.setChunk(longer));
  std::vector<unsigned char> copy = before;
  // A size that only looks like 80 in its low 32 bits.
  EXPECT_EQ(fx.dispatch(vst::effSetChunk, 0, static_cast<std::intptr_t>(0x100000050LL), copy.data()), 0);
  EXPECT_EQ(fx.chunk(), before);
}

// Index 0 asks for the bank and 1 for the preset. Both must answer 80 bytes, and setting with
// index 1 must answer 1.
TEST_F(EffectRecord, PresetAndBankChunksAreTheSame) {
  Instance fx(*library, host);
  void* bank = nullptr;
  void* preset = nullptr;
  EXPECT_EQ(fx.dispatch(vst::effGetChunk, 0, 0, &bank), 80);
  EXPECT_EQ(fx.dispatch(vst::effGetChunk, 1, 0, &preset), 80);
  EXPECT_EQ(bank, preset) << "an unchanged record is answered from the same bytes";
  std::vector<unsigned char> chunk = fx.chunk();
  EXPECT_EQ(fx.dispatch(vst::effSetChunk, 1, 80, chunk.data()), 1);
}

// The pointer handed out first must keep its 80 bytes through a parameter change and a second get.
// The second get returns a new address, whose offset 8 holds the new receive value 0.125.
TEST_F(EffectRecord, AHandedOutChunkStaysAsItWasWhileTheRecordChanges) {
  Instance fx(*library, host);
  void* first = nullptr;
  ASSERT_EQ(fx.dispatch(vst::effGetChunk, 0, 0, &first), 80);
  std::vector<unsigned char> kept(static_cast<unsigned char*>(first), static_cast<unsigned char*>(first) + 80);
  fx.setParameter(1, 0.125f);
  EXPECT_EQ(std::memcmp(first, kept.data(), 80), 0) << "the host may still be reading it";
  void* second = nullptr;
  ASSERT_EQ(fx.dispatch(vst::effGetChunk, 0, 0, &second), 80);
  EXPECT_NE(second, first);
  EXPECT_EQ(std::memcmp(first, kept.data(), 80), 0);
  float receive = 0.0f;
  std::memcpy(&receive, static_cast<unsigned char*>(second) + 8, 4);
  EXPECT_EQ(receive, 0.125f);
}

// --- processing and connection through the record ----------------------------

TEST_F(EffectRecord, ProcessesDryWithoutAChannel) {
  // Without a channel the output is the input times dry, so 4 × 0.5 = 2 and -1 × 0.5 = -0.5. The
  // second call passes the inputs as outputs to check in-place processing.
  Instance fx(*library, host);
  fx.setParameter(2, 0.5f);
  float in1[4] = {1, 2, 3, 4}, in2[4] = {-1, -2, -3, -4}, out1[4], out2[4];
  fx.process(in1, in2, out1, out2, 4);
  EXPECT_EQ(out1[3], 2.0f);
  EXPECT_EQ(out2[0], -0.5f);
  fx.process(in1, in2, in1, in2, 4);  // in place
  EXPECT_EQ(in1[3], 2.0f);
}

// The parent sends 64 frames of 0.5 at the default 2048-frame latency, so the first sample lands
// at send ring index 2 × 2048 = 4096. A forked child opens the channel by identifier and exits 0
// only if it sees that sample and a count of 64. It leaves with _exit, so no exit handlers or
// static destructors run in the copy.
TEST_F(EffectRecord, RestoredIdentifierConnectsAndAnotherProcessSeesTheRings) {
  const std::string id = uniqueId("record");
  Instance fx(*library, host);
  fx.restoreIdentifier(id);
  float in[64], out1[64], out2[64];
  for (int i = 0; i < 64; ++i) in[i] = 0.5f;
  fx.process(in, in, out1, out2, 64);
  const pid_t child = fork();
  if (child == 0) {
    ChannelProbe probe(id);
    const bool seen = probe.ok() && probe->sendHeader.writeCount == 64 && probe->sendRing[4096] == 0.5f;
    _exit(seen ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process opens the same rings";
}

TEST_F(EffectRecord, TwoInstancesOfOneProcessCannotShareAnIdentifier) {
  const std::string id = uniqueId("pair");
  Instance a(*library, host), b(*library, host);
  a.restoreIdentifier(id);
  b.restoreIdentifier(id);
  ChannelProbe probe(id);
  ASSERT_TRUE(probe.ok());
  probe->receiveRing[0] = 1.0f;
  float in[1] = {0.0f}, out1[1], out2[1];
  b.process(in, in, out1, out2, 1);
  EXPECT_EQ(out1[0], 0.0f) << "the refused instance is not connected";
  a.process(in, in, out1, out2, 1);
  EXPECT_EQ(out1[0], 1.0f) << "the first holder still is";
}

// --- hosts reopening a saved project ---------------------------------------------
//
// What each host does when it reopens a project, as their sources and traces
// show: ardour 7.3 sets the parameters it keeps, switches processing on,
// selects program 0, hands over the chunk and switches processing on again;
// qtractor 0.9.31 hands over the chunk and then sets its own copies of the
// parameters, clamped to 0..1; MusE 4.1 hands over the chunk and then sets its
// copies unchanged. None of them selects the program after the chunk.

struct SavedProject {
  // The chunk alone has to reconnect a new instance to this identifier, since reopening never
  // restores it separately.
  std::string id;
  std::vector<unsigned char> chunk;
  float values[4];  // what getParameter answered at saving: the hosts' copies
};

using Reopen = void (*)(Instance& fx, const SavedProject& saved);

// Only the order matters: parameters, processing on, then program 0. The caller then sets the
// chunk and switches processing on again.
void reopenLikeArdour(Instance& fx, const SavedProject&) {
  // ardour's own stored values need not match the chunk (automation, an
  // older save); the chunk that follows wins.
  const float stale[4] = {1.0f, 0.9f, 0.1f, 0.2f};
  for (int i = 0; i < 4; ++i) fx.setParameter(i, stale[i]);
  fx.dispatch(vst::effMainsChanged, 0, 1);
  fx.dispatch(vst::effSetProgram, 0, 0);
}

// Only the latency copy (index 3) is clamped to 0..1; the saved 0.8 passes unchanged. The other
// copies are set as saved.
void clampedCopies(Instance& fx, const SavedProject& saved) {
  for (int i = 0; i < 4; ++i) {
    const float v = saved.values[i];
    fx.setParameter(i, i == 3 ? (v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) : v);
  }
}

void plainCopies(Instance& fx, const SavedProject& saved) {
  for (int i = 0; i < 4; ++i) fx.setParameter(i, saved.values[i]);
}

// beforeChunk runs on the new instance before the chunk is set, afterChunk after it. mainsOnAfter
// then switches processing on last.
struct HostSequence {
  const char* name;
  Reopen beforeChunk;  // may be null
  Reopen afterChunk;   // may be null
  bool mainsOnAfter;
};

class HostReopens : public EffectRecord, public ::testing::WithParamInterface<HostSequence> {
 protected:
  // A session with an identifier, levels and 4096 frames, saved and closed.
  SavedProject save(const std::string& tag) {
    SavedProject saved;
    saved.id = uniqueId(tag);
    Instance fx(*library, host);
    // Processing is switched on first, then the identifier is restored and the four values are
    // set. The chunk taken afterwards therefore holds the identifier and the 4096-frame latency
    // that the host value 0.8 selects.
    fx.dispatch(vst::effMainsChanged, 0, 1);
    fx.restoreIdentifier(saved.id);  // stands in for typing it into the editor
    fx.setParameter(0, 0.3f);
    fx.setParameter(1, 0.45f);
    fx.setParameter(2, 0.6f);
    fx.setParameter(3, 0.8f);
    saved.chunk = fx.chunk();
    // Read after the chunk, as a host reads its own copies when saving.
    for (int i = 0; i < 4; ++i) saved.values[i] = fx.getParameter(i);
    return saved;  // the instance closes: the channel goes with it
  }
};

// Each host sequence must end connected under the saved identifier, with latency 4096 in both
// headers and the saved values, and must give back the saved chunk.
TEST_P(HostReopens, TheProjectComesBackConnectedWithItsValues) {
  const HostSequence& seq = GetParam();
  const SavedProject saved = save(std::string("reopen-") + seq.name);
  ASSERT_EQ(saved.chunk.size(), 80u);
  EXPECT_EQ(saved.values[3], 0.8f);
  // If the channel were still present here, the later probe would pass even if the reopened
  // instance never connected.
  ASSERT_FALSE(ChannelProbe(saved.id).ok()) << "closing the saved instance released the channel";

  Instance fx(*library, host);
  if (seq.beforeChunk) seq.beforeChunk(fx, saved);
  std::vector<unsigned char> chunk = saved.chunk;
  // Set with size 80 through the dispatcher, as each of these hosts does. It must answer 1
  // whatever ran before it.
  EXPECT_EQ(fx.dispatch(vst::effSetChunk, 0, 80, chunk.data()), 1);
  if (seq.afterChunk) seq.afterChunk(fx, saved);
  if (seq.mainsOnAfter) fx.dispatch(vst::effMainsChanged, 0, 1);

  ChannelProbe probe(saved.id);
  ASSERT_TRUE(probe.ok()) << "no channel under the saved identifier";
  EXPECT_EQ(probe->sendHeader.latency, 4096);
  EXPECT_EQ(probe->receiveHeader.latency, 4096);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fx.getParameter(i), saved.values[i]) << "parameter " << i;
  EXPECT_EQ(fx.chunk(), saved.chunk) << "the state saved next time is the state loaded";
  EXPECT_EQ(fx.text(vst::effGetParamDisplay, 1), "44") << "0.45f lies below 0.45; the display truncates";

  // The instance itself is on the channel: its send ring fills, 4096 frames
  // ahead of the ring's reader.
  channel::storeWord(probe->sendHeader.writeCount, 0);
  float in[32], out1[32], out2[32];
  for (float& x : in) x = 1.0f;
  // Input 1.0 times send 0.3 puts 0.3 at send ring index 2 × 4096. With nothing received yet, the
  // output is the dry part alone.
  fx.process(in, in, out1, out2, 32);
  EXPECT_EQ(probe->sendHeader.writeCount, 32u);
  EXPECT_EQ(probe->sendRing[2 * 4096], 0.3f);
  EXPECT_EQ(out1[0], 0.6f) << "dry 0.6, nothing received yet";
}

// Each row's name is also used in the identifier tag, so the rows' saved sessions use different
// channels.
INSTANTIATE_TEST_SUITE_P(Hosts, HostReopens,
                         ::testing::Values(HostSequence{"ardour", reopenLikeArdour, nullptr, true},
                                           HostSequence{"qtractor", nullptr, clampedCopies, false},
                                           HostSequence{"muse", nullptr, plainCopies, false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
