// SPDX-License-Identifier: GPL-3.0-or-later
// Test channels, created through the same platform code as the plug-in.
#include "tests/externals/test_channel.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

namespace pdtest {

// The pid separates processes and the atomic counter separates calls within one. For example, stem
// "feed" gives feed_<pid>_0, then feed_<pid>_1.
std::string uniqueId(const std::string& stem) {
  static std::atomic<int> next{0};
  return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(next++);
}

// A failed create-or-join or a failed map returns early with layout_ still null, which ok()
// reports. The header writes and zeroing below run only on a mapped channel.
TestChannel::TestChannel(const std::string& id, std::int32_t latency) : id_(id) {
  if (platform::SharedMemory::createOrJoin(id, channel::kChannelBytes, memory_) ==
      platform::SharedMemory::Outcome::failed)
    return;
  void* base = memory_.map();
  if (!base) return;
  layout_ = channel::layoutAt(base);
  // Both headers get the same latency word and reset counters before the samples are zeroed.
  channel::storeLatency(layout_->sendHeader.latency, latency);
  channel::storeLatency(layout_->receiveHeader.latency, latency);
  channel::resetCounters(layout_->sendHeader);
  channel::resetCounters(layout_->receiveHeader);
  std::memset(layout_, 0, channel::kSampleAreaBytes);
}

// After this, ok() is false and layout() must not be called, since it would dereference null.
void TestChannel::release() {
  memory_.close();
  layout_ = nullptr;
}

// Each candidate name is tried under /dev/shm, and empty names are skipped. A filesystem error
// leaves exists() false, so it counts as absent.
bool channelObjectExists(const std::string& id) {
  std::error_code ignored;
  for (unsigned k = 0; k < platform::SharedMemory::kCandidates; ++k) {
    const std::string name = platform::SharedMemory::objectName(id, k);
    if (!name.empty() && std::filesystem::exists("/dev/shm" + name, ignored)) return true;
  }
  return false;
}

}  // namespace pdtest
