// SPDX-License-Identifier: GPL-3.0-or-later
// Channel holds for the Pd objects, over the plug-in's own shared-memory code.
#include "externals/common/channel_hold.h"

#include <new>

#include "channel/channel_layout.h"

namespace externals {
namespace {

// A hold and its place in the list of live holds. The list is plain pointers
// with static storage, so it is still intact when the exit hook runs, whatever
// order the library's other static objects go in.
struct Hold : platform::SharedMemory {
  Hold* previous = nullptr;
  Hold* next = nullptr;
};

Hold* liveHolds = nullptr;

void enlist(Hold* hold) noexcept {
  hold->next = liveHolds;
  if (liveHolds) liveHolds->previous = hold;
  liveHolds = hold;
}

void delist(Hold* hold) noexcept {
  if (hold->previous) hold->previous->next = hold->next;
  if (hold->next) hold->next->previous = hold->previous;
  if (liveHolds == hold) liveHolds = hold->next;
  hold->previous = hold->next = nullptr;
}

// Runs when Pd exits (or the library is unloaded).
struct ExitHook {
  ~ExitHook() { releaseAllHolds(); }
} exitHook;

}  // namespace

OpenResult openChannel(const char* id, platform::SharedMemory*& mapping, void*& base, std::string* cause) noexcept {
  mapping = nullptr;
  base = nullptr;
  if (cause) cause->clear();
  auto* hold = new (std::nothrow) Hold();
  if (!hold) return OpenResult::noChannel;
  if (!id || !platform::SharedMemory::openExisting(id, channel::kChannelBytes, *hold)) {
    const auto why = hold->failure();
    if (cause && why != platform::SharedMemory::Failure::absent && why != platform::SharedMemory::Failure::badName) {
      try {
        *cause = hold->reason();
      } catch (...) {
        cause->clear();  // no memory even for the text
      }
    }
    delete hold;
    return OpenResult::noChannel;
  }
  void* address = hold->map();
  if (!address) {
    delete hold;  // closes the handle
    return OpenResult::cannotMap;
  }
  enlist(hold);
  mapping = hold;
  base = address;
  return OpenResult::opened;
}

void releaseChannel(platform::SharedMemory*& mapping, void*& base) noexcept {
  if (mapping) {
    // Every non-null mapping came from openChannel.
    auto* hold = static_cast<Hold*>(mapping);
    delist(hold);
    hold->unmap();
    delete hold;  // closes the handle
  }
  mapping = nullptr;
  base = nullptr;
}

int releaseAllHolds() noexcept {
  int released = 0;
  for (Hold* hold = liveHolds; hold; hold = hold->next) {
    if (hold->isOpen()) {
      hold->releaseHold();
      ++released;
    }
  }
  return released;
}

}  // namespace externals
