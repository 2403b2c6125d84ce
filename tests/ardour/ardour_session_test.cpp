// SPDX-License-Identifier: GPL-3.0-or-later
// kelbra.so inside Debian's ardour, headless (ardour7-lua on the dummy
// backend): a session saved with identifiers and levels opens again in a fresh
// ardour process connected to each identifier's channel, with the saved values.
//
// ardour restores a plug-in by setting the parameter values it stored itself,
// then effSetProgram(0), then effSetChunk; nothing after. The chunk is the
// plug-in's own state, so it has to take effect on its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "channel/channel_layout.h"
#include "platform/shared_memory.h"
#include "plugin/program_record.h"
#include "tests/ardour/ardour_home.h"
#include "tests/ardour/session_chunk.h"
#include "tests/support/child_process.h"
#include "vst/vst2_abi.h"

namespace {

using namespace std::chrono_literals;
using ardourtest::Bytes;
using Clock = std::chrono::steady_clock;

// Startup of ardour7-lua took 1 to 3 s here; the bound is for a loaded machine.
constexpr auto kArdourTimeout = 120s;

const std::string kUniqueId = std::to_string(vst::fourCharCode('k', 'e', 'l', 'b'));
const std::string kSessionName = "roundtrip";

struct SavedInstance {
  const char* track;
  float hostLevels[3];   // send, recieve, dry set through ardour's controls
  bool chunkDiffers;     // the saved chunk carries other levels than ardour's copy
  float chunkLevels[3];  // those levels
  float chunkLatency;    // and this buffer choice
};

// An instance as the user leaves it (levels from the host, the identifier
// typed into the editor); and one whose chunk differs from the values ardour
// stored, as when the plug-in changed its state without telling the host:
// the chunk must win, since ardour sends its own copy before it.
const SavedInstance kInstances[] = {
    {"as-saved", {0.25f, 0.5f, 0.75f}, false, {}, 0.0f},
    {"chunk-wins", {0.875f, 0.125f, 0.5f}, true, {0.375f, 0.625f, 0.0625f}, 1.0f},
};

std::string identifierFor(const SavedInstance& instance) {
  return "ardour-" + std::to_string(getpid()) + "-" + instance.track;
}

std::string script(const char* name) { return std::string(KELBRA_ARDOUR_SCRIPTS) + "/" + name; }

// "TAG TRACK INDEX VALUE" lines of a script's output.
std::map<std::pair<std::string, int>, double> taggedValues(const std::string& output, const std::string& tag) {
  std::map<std::pair<std::string, int>, double> values;
  std::stringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string first;
    std::string track;
    int index = -1;
    double value = 0;
    if (fields >> first >> track >> index >> value && first == tag) values[{track, index}] = value;
  }
  return values;
}

bool channelExists(const std::string& id) {
  platform::SharedMemory probe;
  return platform::SharedMemory::openExisting(id, channel::kChannelBytes, probe);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

ProgramRecord recordOf(const Bytes& chunk) {
  ProgramRecord record{};
  std::memcpy(&record, chunk.data(), sizeof record);
  return record;
}

TEST(ArdourSession, ReopensConnectedToTheSavedIdentifierWithTheSavedValues) {
  const auto start = Clock::now();
  const std::string lua = ardourtest::findArdourLua();
  ASSERT_FALSE(lua.empty());
  ardourtest::ArdourHome home(KELBRA_PLUGIN_FILE);
  ASSERT_EQ(home.error(), "");
  std::string scanLog;
  ASSERT_EQ(home.scanPlugin(scanLog), 0) << scanLog;
  ASSERT_NE(home.cachedScans().find("id=\"" + kUniqueId + "\""), std::string::npos) << "the scanner cached no kelbra:\n"
                                                                                    << home.cachedScans() << scanLog;
  const double scanSeconds = secondsSince(start);

  // Save: levels through ardour's controls, the state in the session file.
  const std::string sessionDir = home.path() + "/" + kSessionName;
  std::vector<std::string> saveArgs = {lua, script("save_session.lua"), sessionDir, kSessionName, kUniqueId};
  for (const auto& instance : kInstances) {
    char levels[96];
    std::snprintf(levels, sizeof levels, "%s=%.9g,%.9g,%.9g", instance.track, instance.hostLevels[0],
                  instance.hostLevels[1], instance.hostLevels[2]);
    saveArgs.push_back(levels);
  }
  auto phase = Clock::now();
  {
    testsupport::ChildProcess save(saveArgs, home.environment());
    ASSERT_EQ(save.waitExit(kArdourTimeout), 0) << save.output();
    const auto levels = taggedValues(save.output(), "kelbra-level");
    for (const auto& instance : kInstances) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(levels.count({instance.track, k})) << save.output();
        EXPECT_FLOAT_EQ(levels.at({instance.track, k}), instance.hostLevels[k]) << instance.track << " " << k;
      }
    }
  }
  const double saveSeconds = secondsSince(phase);

  // The chunks ardour asked for hold the levels; the identifier goes in as
  // the editor would have put it.
  const std::string sessionFile = sessionDir + "/" + kSessionName + ".ardour";
  std::string session = ardourtest::readFile(sessionFile);
  std::map<std::string, Bytes> written;
  for (const auto& instance : kInstances) {
    SCOPED_TRACE(instance.track);
    const auto chunk = ardourtest::routeChunk(session, instance.track);
    ASSERT_TRUE(chunk.has_value()) << session;
    ASSERT_EQ(chunk->size(), sizeof(ProgramRecord));
    ProgramRecord record = recordOf(*chunk);
    EXPECT_EQ(record.programMagic, kProgramMagic);
    EXPECT_FLOAT_EQ(record.send, instance.hostLevels[0]);
    EXPECT_FLOAT_EQ(record.receive, instance.hostLevels[1]);
    EXPECT_FLOAT_EQ(record.dry, instance.hostLevels[2]);
    EXPECT_EQ(std::string(record.identifier, strnlen(record.identifier, sizeof record.identifier)), "");
    EXPECT_EQ(std::string(record.name, strnlen(record.name, sizeof record.name)), "kelbra");
    const std::string id = identifierFor(instance);
    ASSERT_LE(id.size(), kIdentifierChars);
    std::memset(record.identifier, 0, sizeof record.identifier);
    std::memcpy(record.identifier, id.data(), id.size());
    if (instance.chunkDiffers) {
      record.send = instance.chunkLevels[0];
      record.receive = instance.chunkLevels[1];
      record.dry = instance.chunkLevels[2];
      record.latency = instance.chunkLatency;
    }
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    ASSERT_TRUE(ardourtest::replaceRouteChunk(session, instance.track, bytes));
    written[instance.track] = bytes;
    EXPECT_FALSE(channelExists(id)) << "a channel named " << id << " exists before ardour runs";
  }
  ASSERT_TRUE(ardourtest::writeFile(sessionFile, session));

  // Reopen in a fresh process; while it runs, look from outside.
  phase = Clock::now();
  {
    testsupport::ChildProcess reopen(
        {lua, script("reopen_session.lua"), sessionDir, kSessionName, kUniqueId, "reopened"}, home.environment());
    ASSERT_TRUE(reopen.waitFor("kelbra-ready", kArdourTimeout)) << reopen.output();
    const double openSeconds = secondsSince(phase);
    const auto values = taggedValues(reopen.output(), "kelbra-param");
    for (const auto& instance : kInstances) {
      SCOPED_TRACE(instance.track);
      const float* expected = instance.chunkDiffers ? instance.chunkLevels : instance.hostLevels;
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(values.count({instance.track, k})) << reopen.output();
        EXPECT_FLOAT_EQ(values.at({instance.track, k}), expected[k]) << "parameter " << k;
      }
    }
    for (const auto& instance : kInstances) {
      SCOPED_TRACE(instance.track);
      const std::string id = identifierFor(instance);
      platform::SharedMemory shared;
      if (!platform::SharedMemory::openExisting(id, channel::kChannelBytes, shared)) {
        ADD_FAILURE() << "no channel named " << id << " while ardour runs the session";
        continue;
      }
      channel::ChannelLayout* layout = channel::layoutAt(shared.map());
      ASSERT_NE(layout, nullptr);
      const float latencyChoice = recordOf(written[instance.track]).latency;
      EXPECT_EQ(channel::loadLatency(layout->sendHeader.latency),
                channel::kLatencyChoices[static_cast<int>(latencyChoice)]);
      // ardour's engine runs the plug-in, and its frames go into this
      // channel: wait for a tenth of a second of audio at 48 kHz.
      const std::uint32_t first = channel::loadWord(layout->sendHeader.writeCount);
      std::uint32_t writtenFrames = 0;
      const auto deadline = Clock::now() + 10s;
      while (Clock::now() < deadline) {
        writtenFrames = channel::loadWord(layout->sendHeader.writeCount) - first;
        if (writtenFrames >= 4800) break;
        std::this_thread::sleep_for(10ms);
      }
      EXPECT_GE(writtenFrames, 4800u) << "ardour wrote no audio into " << id;
      shared.close();  // ours must not keep the name alive past ardour
    }

    ASSERT_TRUE(reopen.writeLine("save"));
    ASSERT_EQ(reopen.waitExit(kArdourTimeout), 0) << reopen.output();
    for (const auto& instance : kInstances)
      EXPECT_FALSE(channelExists(identifierFor(instance))) << "the channel outlived ardour: " << instance.track;
    std::printf("ardour timings: scan %.2f s, save run %.2f s, reopen to ready %.2f s, reopen run %.2f s\n",
                scanSeconds, saveSeconds, openSeconds, secondsSince(phase));
  }

  // Saved again by the reopened session: the same chunk, byte for byte.
  const std::string resaved = ardourtest::readFile(sessionDir + "/reopened.ardour");
  for (const auto& instance : kInstances) {
    SCOPED_TRACE(instance.track);
    const auto chunk = ardourtest::routeChunk(resaved, instance.track);
    ASSERT_TRUE(chunk.has_value()) << resaved;
    EXPECT_EQ(*chunk, written[instance.track]);
  }
  std::printf("ardour round trip: %.2f s in all\n", secondsSince(start));
}

// The codec that reads and writes ardour's chunk text (RFC 4648 vectors).
TEST(ArdourSessionChunk, Base64MatchesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    const Bytes bytes(plain, plain + std::strlen(plain));
    EXPECT_EQ(ardourtest::encodeBase64(bytes), encoded);
    EXPECT_EQ(ardourtest::decodeBase64(encoded), bytes) << encoded;
  }
  const Bytes high = {0xff, 0xfe, 0x00, 0x80};
  EXPECT_EQ(ardourtest::decodeBase64(ardourtest::encodeBase64(high)), high);
  for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "=Zg="})
    EXPECT_FALSE(ardourtest::decodeBase64(bad).has_value()) << bad;
}

}  // namespace
