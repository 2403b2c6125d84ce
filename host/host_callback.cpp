// SPDX-License-Identifier: GPL-3.0-or-later
// Routing the plug-in's calls to the Host that created its instance.
#include "host/host_callback.h"

#include <map>
#include <mutex>

namespace vsthost {
namespace {

std::mutex gRoutesMutex;
// Maps each effect record to the Host that created it. route() fills it, and unroute() and ~Host()
// empty it. Every access holds gRoutesMutex.
std::map<vst::AEffect*, Host*> gRoutes;
// Thread-local, so a Host that is creating an instance on one thread cannot receive calls made
// during another thread's entry-point call.
thread_local Host* tCreatingHost = nullptr;

// Only these requests have their ptr read as a C string. Any other ptr goes to handle() untouched.
bool carriesText(std::int32_t opcode) {
  return opcode == vst::audioMasterCanDo || opcode == vst::audioMasterGetChunkFile;
}

}  // namespace

Host::Host() = default;

Host::~Host() {
  std::lock_guard lock(gRoutesMutex);
  // Drops every entry that still names this Host, so callback() can never reach a destroyed Host.
  // erase() returns the next iterator, which keeps the walk valid.
  for (auto it = gRoutes.begin(); it != gRoutes.end();) {
    it = it->second == this ? gRoutes.erase(it) : std::next(it);
  }
}

std::intptr_t Host::callback(vst::AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                             void* ptr, float opt) {
  Host* host = nullptr;
  if (effect) {
    std::lock_guard lock(gRoutesMutex);
    const auto it = gRoutes.find(effect);
    if (it != gRoutes.end()) host = it->second;
  }
  // Covers calls made inside the entry point, before route() has seen the record.
  if (!host) host = tCreatingHost;
  // With no Host at all, the version request still gets kVstVersion so the plug-in can start, and
  // everything else gets 0.
  if (!host) return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
  HostCall call{opcode, index, value, opt, {}};
  if (ptr && carriesText(opcode)) call.text = static_cast<const char*>(ptr);
  return host->handle(call, ptr);
}

std::intptr_t Host::handle(const HostCall& call, void* ptr) {
  // versionAnswer wins even when answer is set, so answer never sees audioMasterVersion.
  if (call.opcode == vst::audioMasterVersion) return versionAnswer;
  if (answer) return answer(call, ptr);
  switch (call.opcode) {
    case vst::audioMasterAutomate:
    case vst::audioMasterBeginEdit:
    case vst::audioMasterEndEdit: return 1;
    default: return 0;
  }
}

void Host::route(vst::AEffect* effect) {
  std::lock_guard lock(gRoutesMutex);
  gRoutes[effect] = this;
}

void Host::unroute(vst::AEffect* effect) {
  std::lock_guard lock(gRoutesMutex);
  gRoutes.erase(effect);
}

void Host::setCreating(Host* host) { tCreatingHost = host; }

}  // namespace vsthost
