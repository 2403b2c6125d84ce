// SPDX-License-Identifier: GPL-3.0-or-later
// The threads a host runs at once, under ThreadSanitizer: audio processing,
// automation setting parameters, and the user-interface thread connecting,
// naming the program, taking the chunk and reading it through the pointer it
// got, and handing chunks back; and instances created and deleted on two
// threads while they compete for one identifier.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin/kelbra.h"
#include "plugin/parameters.h"
#include "tests/plugin/test_support.h"

namespace {

using testing_support::ChannelProbe;
using testing_support::uniqueId;

// Every chunk a host can read is a record some sequence of the calls below
// could have left: values from the sets the threads use, texts whole.
struct Vocabulary {
  std::set<float> gains{1.0f, 0.25f, 0.5f, 0.75f, 0.125f};
  std::set<std::string> identifiers;
  std::set<std::string> names{"kelbra", "first take", "a rather longer name xyz"};
};

::testing::AssertionResult isPlausible(const unsigned char* bytes, const Vocabulary& v) {
  ProgramRecord r;
  std::memcpy(&r, bytes, sizeof r);
  if (r.programMagic != kProgramMagic) return ::testing::AssertionFailure() << "magic " << r.programMagic;
  for (float gain : {r.send, r.receive, r.dry}) {
    if (!v.gains.count(gain)) return ::testing::AssertionFailure() << "gain " << gain;
  }
  if (!(r.latency >= 0.0f && r.latency <= 5.0f && r.latency == static_cast<float>(static_cast<int>(r.latency))))
    return ::testing::AssertionFailure() << "latency " << r.latency;
  if (r.identifier[kIdentifierChars] != 0 || r.name[kProgramNameChars] != 0)
    return ::testing::AssertionFailure() << "a text lost its terminator";
  const std::string id(r.identifier);
  if (!v.identifiers.count(id)) return ::testing::AssertionFailure() << "identifier '" << id << "'";
  for (std::size_t i = id.size(); i < kIdentifierChars; ++i) {
    if (r.identifier[i] != 0) return ::testing::AssertionFailure() << "identifier tail at " << i;
  }
  if (!v.names.count(r.name)) return ::testing::AssertionFailure() << "name '" << r.name << "'";
  if (r.reserved[0] != 0 || r.reserved[1] != 0) return ::testing::AssertionFailure() << "reserved bytes";
  return ::testing::AssertionSuccess();
}

TEST(HostThreads, ChunkReadsAndRestoresMeetAutomationAndAudioSafely) {
  Kelbra plugin(nullptr);
  vst::AEffect* record = plugin.getEffectRecord();
  const std::string idA = uniqueId("threads-a");
  const std::string idB = uniqueId("threads-b");
  Vocabulary vocabulary;
  vocabulary.identifiers = {"", idA, idB};
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0}, settings{0};

  std::thread audio([&] {
    std::vector<float> in(512, 0.5f), out1(512), out2(512);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out1.data(), out2.data()};
    for (long n = 0; !stop.load(std::memory_order_relaxed); ++n) {
      record->processReplacing(record, ins, outs, 32 + static_cast<int>(n % 480));
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::thread automation([&] {
    const float gains[] = {0.25f, 0.5f, 0.75f};
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      record->setParameter(record, i % 3, gains[(i / 3) % 3]);
      if (i % 7 == 0) record->setParameter(record, kParamLatency, latencyHostValue(i % 6));
      settings.fetch_add(1, std::memory_order_relaxed);
    }
  });

  // The user-interface thread: this one.
  ProgramRecord saved = makeDefaultProgram();
  saved.send = saved.receive = saved.dry = 0.125f;
  saved.latency = 4.0f;
  std::memcpy(saved.identifier, idB.data(), idB.size());
  std::memcpy(saved.name, "first take", 10);
  const char* names[] = {"first take", "a rather longer name xyz", "kelbra"};
  int chunksRead = 0;
  int restores = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int i = 0; std::chrono::steady_clock::now() < deadline || i < 200; ++i) {
    void* data = nullptr;
    ASSERT_EQ(record->dispatcher(record, vst::effGetChunk, 0, 0, &data, 0.0f), 80);
    switch (i % 5) {
      case 0: plugin.setConnectionId(i % 10 ? idA.c_str() : ""); break;
      case 1: {
        char name[32];
        std::strcpy(name, names[i % 3]);
        record->dispatcher(record, vst::effSetProgramName, 0, 0, name, 0.0f);
        break;
      }
      case 2: {
        ProgramRecord copy = saved;  // the host's own memory
        ASSERT_EQ(record->dispatcher(record, vst::effSetChunk, 0, 80, &copy, 0.0f), 1);
        ++restores;
        break;
      }
      case 3: record->dispatcher(record, vst::effSetProgram, 0, 0, nullptr, 0.0f); break;
      default: {
        char name[32];
        record->dispatcher(record, vst::effGetProgramName, 0, 0, name, 0.0f);
        ASSERT_TRUE(vocabulary.names.count(name)) << name;
      }
    }
    // The host reads the chunk after the calls it made since taking it.
    unsigned char bytes[80];
    std::memcpy(bytes, data, sizeof bytes);
    ASSERT_TRUE(isPlausible(bytes, vocabulary));
    ++chunksRead;
  }
  stop = true;
  audio.join();
  automation.join();

  // Quiet again: the chunk is exactly the state the last calls left.
  ProgramRecord last = saved;
  ASSERT_EQ(plugin.setChunk(&last, 80, false), 1);
  void* data = nullptr;
  ASSERT_EQ(plugin.getChunk(&data, false), 80);
  EXPECT_EQ(std::memcmp(data, &saved, 80), 0);
  EXPECT_TRUE(plugin.isConnected());
  EXPECT_EQ(plugin.connectionId(), idB);
  EXPECT_GT(blocks.load(), 100);
  EXPECT_GT(settings.load(), 1000);
  std::printf("%d chunks read and %d restored against %ld blocks and %ld parameter settings\n", chunksRead, restores,
              blocks.load(), settings.load());
}

// An instance is deleted on one thread while another thread makes a new one
// and asks for the same identifier. The new one may have it only once the old
// one is completely gone: its channel then stays as it left it, and it keeps
// the identifier against a third instance.
TEST(HostThreads, AnIdentifierPassesOnOnlyOnceItsHolderIsGone) {
  constexpr int kRounds = 100;
  int takenOver = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string id = uniqueId("handover-" + std::to_string(round));
    auto holder = std::make_unique<Kelbra>(nullptr);
    holder->setConnectionId(id.c_str());
    ASSERT_TRUE(holder->isConnected());
    std::atomic<bool> go{false};
    std::atomic<bool> holderGone{false};
    std::thread deleter([&] {
      while (!go.load()) std::this_thread::yield();
      holder.reset();
      holderGone = true;
    });
    std::unique_ptr<Kelbra> successor;
    go = true;
    successor = std::make_unique<Kelbra>(nullptr);
    bool connected = false;
    for (;;) {
      const bool gone = holderGone.load();
      successor->setConnectionId(id.c_str());
      if ((connected = successor->isConnected())) break;
      if (gone) break;
    }
    deleter.join();
    ASSERT_TRUE(connected) << "round " << round << ": the freed identifier was refused";
    ++takenOver;
    std::vector<float> in(64, 1.0f), out(64);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    successor->processReplacing(ins, outs, 64);
    ChannelProbe probe(id);
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(channel::loadWord(probe->sendHeader.writeCount), 64u) << "round " << round;
    EXPECT_EQ(probe->sendRing[2 * 2048], 1.0f) << "round " << round << ": the old holder cleared the new one's ring";
    Kelbra third(nullptr);
    third.setConnectionId(id.c_str());
    EXPECT_FALSE(third.isConnected()) << "round " << round << ": two instances of one process share a channel";
  }
  EXPECT_EQ(takenOver, kRounds);
}

}  // namespace
