// SPDX-License-Identifier: GPL-3.0-or-later
// A plug-in instance for editor tests: an AudioEffectX with a recording host
// callback whose answers the test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vst/audio_effect_x.h"

namespace toolkit_test {

// Records every call the effect makes to its host callback, and lets a test choose the answers
// through `answer`.
struct HostLog {
  struct Call {
    std::int32_t opcode;
    std::int32_t index;
    std::intptr_t value;
    std::string text;
  };
  std::vector<Call> calls;
  // Asked for the result of each call except audioMasterVersion; when it is empty, recordingHost
  // answers 0.
  std::function<std::intptr_t(const Call&)> answer;
  int count(std::int32_t opcode) const {
    int n = 0;
    for (const Call& c : calls) n += c.opcode == opcode ? 1 : 0;
    return n;
  }
};

// recordingHost ignores its AEffect argument, so this global is where calls are logged. While it
// is null, calls are neither logged nor answered with anything but 0.
inline HostLog* currentHost = nullptr;

inline std::intptr_t recordingHost(vst::AEffect*, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                   void* ptr, float) {
  if (!currentHost) return 0;
  HostLog::Call call{opcode, index, value, ""};
  // Only canDo calls have their text copied, into a std::string that the log owns; the text of
  // other opcodes stays empty.
  if (opcode == vst::audioMasterCanDo && ptr) call.text = static_cast<const char*>(ptr);
  currentHost->calls.push_back(call);
  // The version query is still logged, but it always gets kVstVersion and never reaches `answer`.
  if (opcode == vst::audioMasterVersion) return vst::kVstVersion;
  return currentHost->answer ? currentHost->answer(call) : 0;
}

class TestEffect : public AudioEffectX {
 public:
  // Every call the base class makes to its host goes through recordingHost and so into
  // *currentHost.
  TestEffect() : AudioEffectX(recordingHost, 1, 1) {}
  void processReplacing(float**, float**, std::int32_t) override {}
};

}  // namespace toolkit_test
