// SPDX-License-Identifier: GPL-3.0-or-later
// A plug-in instance driven the way a host drives it, through its effect
// record, with the helpers the fuzz targets share: shared-memory identifiers
// that no other process uses, the state chunk as bytes, and the check that an
// identifier's channel object is gone once nobody holds it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shared_memory.h"
#include "plugin/kelbra.h"
#include "plugin/program_record.h"
#include "tests/fuzz/fuzz_check.h"
#include "vst/vst2_abi.h"

namespace fuzzing {

inline std::intptr_t hostCallback(vst::AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float) {
  return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

// "z<pid>-": starts every identifier a fuzz process connects with, so that
// parallel runs and other test processes never meet on a channel.
inline const std::string& identifierPrefix() {
  static const std::string prefix = "z" + std::to_string(getpid()) + "-";
  return prefix;
}

struct Instance {
  Instance() : plugin(new Kelbra(hostCallback)), effect(plugin->getEffectRecord()) {}
  ~Instance() { close(); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // effClose: the plug-in deletes itself.
  void close() {
    if (effect) effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
    plugin = nullptr;
  }

  std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0, void* ptr = nullptr,
                         float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }

  std::vector<unsigned char> chunk() {
    void* data = nullptr;
    const std::intptr_t size = dispatch(vst::effGetChunk, 0, 0, &data);
    FUZZ_CHECK(size == static_cast<std::intptr_t>(sizeof(ProgramRecord)) && data != nullptr,
               "effGetChunk answered %ld bytes at %p", static_cast<long>(size), data);
    const auto* bytes = static_cast<const unsigned char*>(data);
    return {bytes, bytes + size};
  }

  Kelbra* plugin;
  vst::AEffect* effect;
};

// Whether a channel object of an identifier still exists (held or left
// behind), under its primary name or any spare one.
inline bool channelObjectExists(const std::string& id) {
  for (unsigned candidate = 0; candidate < platform::SharedMemory::kCandidates; ++candidate) {
    const std::string name = platform::SharedMemory::objectName(id, candidate);
    struct stat st {};
    if (!name.empty() && ::stat(("/dev/shm" + name).c_str(), &st) == 0) return true;
  }
  return false;
}

}  // namespace fuzzing
