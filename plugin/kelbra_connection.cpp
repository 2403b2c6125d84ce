// SPDX-License-Identifier: GPL-3.0-or-later
// Making and breaking the connection to the shared audio channel.
#include <cstdio>
#include <cstring>

#include "channel/channel_layout.h"
#include "plugin/identifier_registry.h"
#include "plugin/kelbra.h"
#include "vst/aeff_editor.h"

void Kelbra::setConnectionId(const char* text) {
  if (!text) text = "";
  {
    std::lock_guard conn(connectionMutex);
    connect(text);
  }
  // The field of an open editor follows at its next idle, whoever connected.
  if (editor) editor->identifierChanged();
}

void Kelbra::connect(const char* text) {
  releaseChannel(/*resetCounters=*/false);
  auto registry = IdentifierRegistry::instance().access();
  // Only an entry this instance made is removed: an identifier it kept after
  // a failed creation may be another instance's entry by now.
  if (identifierRegistered) registry.erase(connectionId_);
  identifierRegistered = false;
  // The registry holds identifiers as they are kept (32 characters), so the
  // check compares the kept form: two texts that share their first 32
  // characters would otherwise end up on one channel inside one process.
  const std::string_view whole(text);
  const std::string kept(whole.substr(0, kIdentifierChars));
  if (kept.empty() || registry.contains(kept)) {
    showStatus("Invalid ID");
    connectionId_.clear();
    return;
  }
  storeConnectionId(whole);
  if (openChannel()) {
    mapChannel();
    registry.insert(connectionId_);  // registered even when mapping failed
    identifierRegistered = true;
  }
}

std::string Kelbra::connectionId() {
  std::lock_guard conn(connectionMutex);
  return connectionId_;
}

void Kelbra::storeConnectionId(std::string_view text) {
  // `text` may come from the record itself (a program being selected); the
  // record hands out copies, so nothing here aliases it.
  connectionId_.assign(text.substr(0, kIdentifierChars));
  currentProgram().storeIdentifier(connectionId_);
}

bool Kelbra::openChannel() {
  mapping.close();
  // Creating and joining are one step here: the handle we get is already a
  // hold on the existing channel, so there is no separate reopen by name.
  if (platform::SharedMemory::createOrJoin(connectionId_, channel::kChannelBytes, mapping) ==
      platform::SharedMemory::Outcome::failed) {
    showStatus("Filed CreateFileMapping()");
    // The status line keeps its fixed text; the cause goes to the host's log.
    std::fprintf(stderr, "kelbra %s: %s\n", connectionId_.c_str(), mapping.reason().c_str());
    return false;
  }
  return true;
}

bool Kelbra::mapChannel() {
  if (!mapping.isOpen()) return false;
  void* base = mapping.map();
  if (!base) {
    mapping.close();
    showStatus("Failed MapViewOfFile()");
    return false;
  }
  channel::ChannelLayout* layout = channel::layoutAt(base);
  const std::int32_t latency = latencyInFrames();
  channel::storeLatency(layout->sendHeader.latency, latency);
  channel::storeLatency(layout->receiveHeader.latency, latency);
  channel::resetCounters(layout->sendHeader);
  channel::resetCounters(layout->receiveHeader);
  std::memset(base, 0, channel::kSampleAreaBytes);
  channelBase.publish(base);
  showStatus("All succeeded");
  return true;
}

void Kelbra::releaseChannel(bool resetCounters) {
  if (void* base = channelBase.withdraw()) {
    channel::ChannelLayout* layout = channel::layoutAt(base);
    if (resetCounters) {
      channel::resetCounters(layout->sendHeader);
      channel::resetCounters(layout->receiveHeader);
    }
    std::memset(base, 0, channel::kSampleAreaBytes);
  }
  mapping.close();
}

void Kelbra::showStatus(const char* text) {
  if (editor) editor->showStatus(text);
}
