// SPDX-License-Identifier: GPL-3.0-or-later
// Making and breaking connections: status texts, the per-process identifier
// registry and the channel state a Pd object attached to it sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <string>

#include "plugin/kelbra.h"
#include "plugin/parameters.h"
#include "tests/plugin/test_support.h"

namespace {

using testing_support::ChannelProbe;
using testing_support::RecordingEditor;
using testing_support::uniqueId;

// Pairs a plug-in with a RecordingEditor it owns, so a test can read every status text the plug-in
// reported; the editor is built after the plug-in because its constructor takes the plug-in's
// pointer.
struct Instance {
  Instance() : plugin(std::make_unique<Kelbra>(nullptr)), editor(new RecordingEditor(plugin.get())) {
    plugin->attachEditor(editor);
  }
  // Answers an empty string when nothing was reported yet, so a test expecting a status fails by
  // comparison instead of reading an empty vector.
  std::string lastStatus() const { return editor->statuses.empty() ? "" : editor->statuses.back(); }
  // Reads the identifier field of the record getChunk hands out; the string stops at the first
  // zero byte, so bytes after the terminator are not compared.
  std::string chunkIdentifier() {
    void* data = nullptr;
    plugin->getChunk(&data, false);
    return static_cast<ProgramRecord*>(data)->identifier;
  }
  std::unique_ptr<Kelbra> plugin;
  RecordingEditor* editor;  // owned by the plug-in
};

// Latency is chosen before connecting: the connection copies the current frame count into both
// ring headers and starts the send write count and the receive read count at zero.
TEST(Connection, ConnectsMapsAndRestartsTheRings) {
  const std::string id = uniqueId("connect");
  Instance a;
  a.plugin->setParameter(kParamLatency, 0.8f);  // 4096
  a.plugin->setConnectionId(id.c_str());
  EXPECT_EQ(a.lastStatus(), "All succeeded");
  EXPECT_TRUE(a.plugin->isConnected());
  EXPECT_EQ(a.plugin->connectionId(), id);
  EXPECT_EQ(a.chunkIdentifier(), id);
  ChannelProbe probe(id);
  ASSERT_TRUE(probe.ok());
  EXPECT_EQ(probe->sendHeader.latency, 4096);
  EXPECT_EQ(probe->receiveHeader.latency, 4096);
  EXPECT_EQ(probe->sendHeader.writeCount, 0u);
  EXPECT_EQ(probe->receiveHeader.readCount, 0u);
}

// A refused text still drops the channel held before: connectionId reads empty, yet the record's
// identifier keeps the old text, and no block remains under the old name for a probe to open.
TEST(Connection, EmptyTextIsRefusedAndReleasesTheChannelHeldBefore) {
  const std::string id = uniqueId("empty");
  Instance a;
  a.plugin->setConnectionId(id.c_str());
  ASSERT_TRUE(a.plugin->isConnected());
  a.plugin->setConnectionId("");
  EXPECT_EQ(a.lastStatus(), "Invalid ID");
  EXPECT_FALSE(a.plugin->isConnected());
  EXPECT_EQ(a.plugin->connectionId(), "");
  EXPECT_EQ(a.chunkIdentifier(), id) << "a refused text leaves the record as it was";
  EXPECT_FALSE(ChannelProbe(id).ok()) << "no holder is left";
  a.plugin->setConnectionId(nullptr);
  EXPECT_EQ(a.lastStatus(), "Invalid ID");
}

// The per-process registry lets only one instance hold an identifier; the refused one is left
// unconnected with an empty identifier, and the holder is untouched.
TEST(Connection, SecondInstanceInTheProcessIsRefusedTheSameIdentifier) {
  const std::string id = uniqueId("dup");
  Instance a, b;
  a.plugin->setConnectionId(id.c_str());
  b.plugin->setConnectionId(id.c_str());
  EXPECT_EQ(b.lastStatus(), "Invalid ID");
  EXPECT_FALSE(b.plugin->isConnected());
  EXPECT_EQ(b.plugin->connectionId(), "");
  EXPECT_TRUE(a.plugin->isConnected()) << "the holder stays connected";

  // Moving the holder to another identifier removes its entry, so the same text now succeeds for
  // b.
  a.plugin->setConnectionId((id + "-other").c_str());
  b.plugin->setConnectionId(id.c_str());
  EXPECT_EQ(b.lastStatus(), "All succeeded") << "a freed identifier can be taken";
}

TEST(Connection, DestroyedHolderFreesItsIdentifierForOthers) {
  const std::string id = uniqueId("freed");
  auto a = std::make_unique<Instance>();
  Instance b;
  a->plugin->setConnectionId(id.c_str());
  a.reset();
  b.plugin->setConnectionId(id.c_str());
  EXPECT_EQ(b.lastStatus(), "All succeeded");
}

// The text is padded with 'x' to exactly 40 characters, of which the first 32 are kept for the
// identifier, the record and the name of the shared block.
TEST(Connection, LongTextIsKeptAsItsFirst32CharactersEverywhere) {
  const std::string base = uniqueId("long");
  const std::string text = base + std::string(40 - base.size(), 'x');
  ASSERT_EQ(text.size(), 40u);
  Instance a;
  a.plugin->setConnectionId(text.c_str());
  EXPECT_EQ(a.lastStatus(), "All succeeded");
  EXPECT_EQ(a.plugin->connectionId(), text.substr(0, 32));
  EXPECT_EQ(a.chunkIdentifier(), text.substr(0, 32));
  EXPECT_TRUE(ChannelProbe(text.substr(0, 32)).ok()) << "the channel is named by the kept characters";
}

// Because only 32 characters are kept, texts that differ only after them reduce to one registry
// key, and the second is refused while the first stays connected.
TEST(Connection, TextsSharingTheirKept32CharactersCannotShareAChannelInOneProcess) {
  const std::string base = uniqueId("prefix");
  const std::string kept = base + std::string(32 - base.size(), 'y');
  Instance a, b;
  a.plugin->setConnectionId((kept + "AAAA").c_str());
  b.plugin->setConnectionId((kept + "BBBB").c_str());
  EXPECT_EQ(b.lastStatus(), "Invalid ID");
  EXPECT_TRUE(a.plugin->isConnected());
}

// Reconnecting to the identifier already held is not skipped: the ring sample and both write
// counts poked through the probe are cleared again.
TEST(Connection, SettingTheSameIdentifierAgainIsAFullReconnect) {
  const std::string id = uniqueId("again");
  Instance a;
  a.plugin->setConnectionId(id.c_str());
  ChannelProbe probe(id);
  ASSERT_TRUE(probe.ok());
  probe->sendRing[10] = 0.5f;
  channel::storeWord(probe->sendHeader.writeCount, 999);
  channel::storeWord(probe->receiveHeader.writeCount, 999);
  a.plugin->setConnectionId(id.c_str());
  EXPECT_EQ(a.lastStatus(), "All succeeded");
  EXPECT_EQ(probe->sendRing[10], 0.0f);
  EXPECT_EQ(probe->sendHeader.writeCount, 0u);
  EXPECT_EQ(probe->receiveHeader.writeCount, 0u);
}

// The probe plays a Pd object that keeps the block mapped after the plug-in is gone; the values it
// writes afterwards show that a second instance reuses that same block and restarts it.
TEST(Connection, JoinsAChannelThatAPdObjectStillHolds) {
  const std::string id = uniqueId("join");
  std::unique_ptr<ChannelProbe> pdSide;
  {
    Instance first;
    first.plugin->setConnectionId(id.c_str());
    pdSide = std::make_unique<ChannelProbe>(id);
    ASSERT_TRUE(pdSide->ok());
  }
  // The plug-in is gone; the Pd side keeps the block and sees it cleared.
  EXPECT_EQ((*pdSide)->sendHeader.writeCount, 0u);
  channel::storeWord((*pdSide)->receiveHeader.writeCount, 300);
  (*pdSide)->receiveRing[0] = 0.75f;
  Instance second;
  second.plugin->setConnectionId(id.c_str());
  EXPECT_EQ(second.lastStatus(), "All succeeded");
  EXPECT_EQ((*pdSide)->receiveHeader.writeCount, 0u) << "the same block, restarted";
  EXPECT_EQ((*pdSide)->receiveRing[0], 0.0f);
}

// Destruction resets all four counters and the samples, but leaves the latency words. With 8192
// frames of latency the test expects the first written sample at ring index 2 x 8192 = 16384, so
// that slot must be non-zero before the reset.
TEST(Connection, DestructionClearsCountersAndSamplesForPdObjectsStillAttached) {
  const std::string id = uniqueId("destroy");
  auto a = std::make_unique<Instance>();
  a->plugin->setParameter(kParamLatency, 1.0f);  // 8192
  a->plugin->setConnectionId(id.c_str());
  ChannelProbe probe(id);
  ASSERT_TRUE(probe.ok());
  std::vector<float> in(300, 0.5f), out(300);
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {out.data(), out.data()};
  a->plugin->processReplacing(ins, outs, 300);
  channel::storeWord(probe->receiveHeader.writeCount, 77);
  ASSERT_NE(probe->sendRing[16384], 0.0f);
  a.reset();
  EXPECT_EQ(probe->sendHeader.writeCount, 0u);
  EXPECT_EQ(probe->sendHeader.readCount, 0u);
  EXPECT_EQ(probe->receiveHeader.writeCount, 0u);
  EXPECT_EQ(probe->receiveHeader.readCount, 0u);
  EXPECT_EQ(probe->sendHeader.latency, 8192) << "latency words stay";
  EXPECT_EQ(probe->sendRing[16384], 0.0f);
}

// With no editor attached, connecting still succeeds; there is no recorder to check, only the
// connection itself.
TEST(Connection, WithoutAnOpenEditorNothingIsShown) {
  Kelbra plugin(nullptr);  // no editor at all
  plugin.setConnectionId(uniqueId("quiet").c_str());
  EXPECT_TRUE(plugin.isConnected());
}

// Accepting a chunk connects to the identifier it carries, and setProgram(0) applies the record
// again, which reconnects and so zeroes the write count of 99 set through the probe.
TEST(Connection, AcceptedChunkAndProgramSelectionConnectToTheRecordsIdentifier) {
  const std::string id = uniqueId("program");
  Instance a;
  ProgramRecord record = makeDefaultProgram();
  std::memcpy(record.identifier, id.data(), id.size());
  ASSERT_EQ(a.plugin->setChunk(&record, 80, false), 1);
  EXPECT_TRUE(a.plugin->isConnected()) << "the chunk alone connects";
  EXPECT_EQ(a.plugin->connectionId(), id);
  EXPECT_EQ(a.lastStatus(), "All succeeded");
  ChannelProbe probe(id);
  ASSERT_TRUE(probe.ok());
  channel::storeWord(probe->sendHeader.writeCount, 99);
  a.plugin->setProgram(0);
  EXPECT_TRUE(a.plugin->isConnected());
  EXPECT_EQ(probe->sendHeader.writeCount, 0u) << "selecting the program reconnects as well";

  // An empty identifier in a later chunk keeps the connection, now and at the
  // next selection.
  record = makeDefaultProgram();
  ASSERT_EQ(a.plugin->setChunk(&record, 80, false), 1);
  EXPECT_TRUE(a.plugin->isConnected());
  EXPECT_EQ(a.plugin->connectionId(), id);
  a.plugin->setProgram(0);
  EXPECT_TRUE(a.plugin->isConnected());
}

// Every identifier byte is 'z' apart from the unique prefix, so there is no terminator: the
// plug-in reads 32 characters from it, and a name field holding no zero reads as 24 characters.
TEST(Connection, ChunkIdentifierWithoutTerminatorIsReadAs32Characters) {
  const std::string base = uniqueId("noterm");
  Instance a;
  ProgramRecord record = makeDefaultProgram();
  std::memset(record.identifier, 'z', sizeof record.identifier);  // 33 bytes, no zero
  std::memcpy(record.identifier, base.data(), base.size());
  std::memset(record.name, 'n', sizeof record.name);
  ASSERT_EQ(a.plugin->setChunk(&record, 80, false), 1);
  EXPECT_EQ(a.plugin->connectionId().size(), 32u);
  EXPECT_EQ(a.lastStatus(), "All succeeded");
  char name[64];
  a.plugin->getProgramName(name);
  EXPECT_EQ(std::string(name), std::string(24, 'n'));
  // Connecting to it leaves the field as the host stored it: the chunk comes
  // back byte for byte.
  void* back = nullptr;
  ASSERT_EQ(a.plugin->getChunk(&back, false), 80);
  EXPECT_EQ(std::memcmp(back, &record, 80), 0);
}

// A non-zero byte one past the terminator is ignored for the connection but kept in the record, as
// the byte comparison of the returned chunk shows.
TEST(Connection, ChunkIdentifierWithBytesPastItsTerminatorComesBackUnchanged) {
  const std::string id = uniqueId("pastterm");
  Instance a;
  ProgramRecord record = makeDefaultProgram();
  std::memcpy(record.identifier, id.data(), id.size());
  record.identifier[id.size() + 1] = 3;  // after the terminator: not part of the text
  ASSERT_EQ(a.plugin->setChunk(&record, 80, false), 1);
  EXPECT_EQ(a.plugin->connectionId(), id);
  void* back = nullptr;
  ASSERT_EQ(a.plugin->getChunk(&back, false), 80);
  EXPECT_EQ(std::memcmp(back, &record, 80), 0);
}

// Creating the shared block fails while a's call runs under a 4096-byte file-size limit. a keeps
// the identifier without registering it, so b can connect; a moving on and then being destroyed
// must leave b's entry, which c's refusal proves.
TEST(Connection, FailureToCreateTheChannelIsReportedAndLeavesNoRegistration) {
  const std::string id = uniqueId("nocreate");
  Instance a, b;
  // The kernel refuses to size the block beyond this file-size limit.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Exceeding the file-size limit raises SIGXFSZ, which by default ends the process; ignoring it
  // turns the overflow into a failed call.
  signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  a.plugin->setConnectionId(id.c_str());
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(a.lastStatus(), "Filed CreateFileMapping()");
  EXPECT_FALSE(a.plugin->isConnected());
  EXPECT_EQ(a.plugin->connectionId(), id) << "the identifier is kept, unregistered";
  b.plugin->setConnectionId(id.c_str());
  EXPECT_EQ(b.lastStatus(), "All succeeded");
  // The identifier a kept without registering it is b's entry now: a leaving
  // it, for another identifier or for good, must not take b's entry along.
  a.plugin->setConnectionId((id + "-next").c_str());
  a.plugin.reset();
  Instance c;
  c.plugin->setConnectionId(id.c_str());
  EXPECT_EQ(c.lastStatus(), "Invalid ID") << "b still holds it";
  EXPECT_TRUE(b.plugin->isConnected());
}

}  // namespace
