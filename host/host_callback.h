// SPDX-License-Identifier: GPL-3.0-or-later
// The host's side of the VST 2.4 callback: one Host answers the requests of
// the plug-in instances created with it. Subclasses may look at every call
// (the tests record them) by overriding handle().
//
// Threads: the plug-in may call from any thread (its audio thread, the thread
// that sets a parameter); callback() and handle() are safe from any thread as
// long as `answer` is set before the first instance is created.
// NOT real-time safe: callback() takes a lock to find the Host of a record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vst/vst2_abi.h"

namespace vsthost {

// One call the plug-in made to its host.
struct HostCall {
  std::int32_t opcode;
  std::int32_t index;
  std::intptr_t value;
  float opt;
  std::string text;  // the ptr argument as text, for the requests that carry one
};

class Host {
 public:
  Host();
  virtual ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The answer to audioMasterVersion (0 makes a plug-in refuse to start).
  std::intptr_t versionAnswer = vst::kVstVersion;
  // Optional answer for any other request; without it the host answers 0,
  // and 1 to audioMasterAutomate / BeginEdit / EndEdit.
  std::function<std::intptr_t(const HostCall&, void* ptr)> answer;

  // The callback every instance is created with; finds the Host that created
  // the calling instance and lets it handle the call.
  static std::intptr_t callback(vst::AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                void* ptr, float opt);

 protected:
  // Answers one call: versionAnswer, else `answer`, else the defaults above.
  virtual std::intptr_t handle(const HostCall& call, void* ptr);

 private:
  friend class Instance;
  // Routes the calls of `effect` to this Host (the record exists only after
  // the entry point returns), or stops routing them.
  void route(vst::AEffect* effect);
  static void unroute(vst::AEffect* effect);
  // The Host whose Instance is calling the entry point on this thread: the
  // version request arrives before there is a record to route by.
  static void setCreating(Host* host);
};

}  // namespace vsthost
