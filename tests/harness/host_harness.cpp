// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/harness/host_harness.h"

#include <cstdlib>

namespace harness {

// Records the call under the lock, then answers as the base host does. The lock is released before
// delegating, so it is never held while the base host computes its answer.
std::intptr_t Host::handle(const HostCall& call, void* ptr) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  return vsthost::Host::handle(call, ptr);
}

std::vector<HostCall> Host::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Filters a copy taken through calls(), so the lock is held only while copying, not during the
// loop.
std::vector<HostCall> Host::callsOf(std::int32_t opcode) const {
  std::vector<HostCall> out;
  for (const HostCall& c : calls()) {
    if (c.opcode == opcode) out.push_back(c);
  }
  return out;
}

void Host::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// The environment variable wins over the compiled-in path; with neither, the bare file name is
// returned as is.
std::string pluginPath() {
  if (const char* path = std::getenv("KELBRA_PLUGIN")) return path;
#ifdef KELBRA_PLUGIN_PATH
  return KELBRA_PLUGIN_PATH;
#else
  return "kelbra.so";
#endif
}

}  // namespace harness
