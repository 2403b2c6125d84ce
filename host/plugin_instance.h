// SPDX-License-Identifier: GPL-3.0-or-later
// One plug-in instance, driven only through its effect record, as a host
// drives it; closed with effClose when destroyed.
//
// Threads: the host's rules apply. dispatch() and the editor requests on one
// (UI) thread, process() on one audio thread, setParameter()/getParameter()
// from any thread. process() is as real-time safe as the plug-in's own
// processReplacing; everything else is NOT real-time safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_callback.h"
#include "host/plugin_library.h"
#include "vst/vst2_abi.h"

namespace vsthost {

class Instance {
 public:
  // Calls the library's entry point `entryName` with the callback of `host`;
  // ok() tells whether it gave a record with the VST 2.4 magic.
  Instance(const Library& library, Host& host, const char* entryName = "VSTPluginMain");
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool ok() const { return effect_ != nullptr; }
  vst::AEffect* effect() const { return effect_; }

  std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0, void* ptr = nullptr,
                         float opt = 0.0f);
  // A text answer (names, displays, strings) read from a guarded 256-byte buffer.
  std::string text(std::int32_t opcode, std::int32_t index = 0);
  void setParameter(std::int32_t index, float value);
  float getParameter(std::int32_t index);
  // processReplacing on two channels; inputs and outputs may be the same arrays.
  void process(const float* in1, const float* in2, float* out1, float* out2, std::int32_t frames);
  std::vector<unsigned char> chunk();
  bool setChunk(const std::vector<unsigned char>& bytes);
  // What a host restoring a kelbra project does: the chunk with the
  // connection identifier, then the program selection.
  void restoreIdentifier(const std::string& id);
  // effClose now (the destructor then does nothing).
  std::intptr_t close();

 private:
  vst::AEffect* effect_ = nullptr;
};

}  // namespace vsthost
