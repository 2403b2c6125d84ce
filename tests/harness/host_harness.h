// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' host: the project's host library, with a Host that records every
// call the plug-in makes, and the path of the built kelbra.so.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_callback.h"
#include "host/plugin_instance.h"
#include "host/plugin_library.h"

namespace harness {

using HostCall = vsthost::HostCall;
using Library = vsthost::Library;
using Instance = vsthost::Instance;

// Answers as the host library does and records the calls. One Host may serve
// several instances; the record is safe to read from any thread.
class Host : public vsthost::Host {
 public:
  std::vector<HostCall> calls() const;
  std::vector<HostCall> callsOf(std::int32_t opcode) const;
  void clearCalls();

 protected:
  std::intptr_t handle(const HostCall& call, void* ptr) override;

 private:
  mutable std::mutex mutex_;
  std::vector<HostCall> calls_;
};

// Path of the built kelbra.so: $KELBRA_PLUGIN, else the path compiled in.
std::string pluginPath();

}  // namespace harness
