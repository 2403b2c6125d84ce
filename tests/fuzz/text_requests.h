// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in's text answers, each asked into a heap buffer of exactly the
// width the host interface documents plus one byte for the terminator, so
// that AddressSanitizer reports any byte written past what a host provides.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "vst/vst2_abi.h"

namespace fuzzing {

struct TextRequest {
  std::int32_t opcode;
  int width;  // characters; the buffer holds width + 1 bytes
  const char* name;
};

inline constexpr TextRequest kTextRequests[] = {
    {vst::effGetProgramName, vst::kVstMaxProgNameLen, "effGetProgramName"},
    {vst::effGetParamLabel, vst::kVstMaxParamStrLen, "effGetParamLabel"},
    {vst::effGetParamDisplay, vst::kVstMaxParamStrLen, "effGetParamDisplay"},
    {vst::effGetParamName, vst::kVstMaxParamStrLen, "effGetParamName"},
    {vst::effGetProgramNameIndexed, vst::kVstMaxProgNameLen, "effGetProgramNameIndexed"},
    {vst::effGetEffectName, vst::kVstMaxEffectNameLen, "effGetEffectName"},
    {vst::effGetVendorString, vst::kVstMaxVendorStrLen, "effGetVendorString"},
    {vst::effGetProductString, vst::kVstMaxProductStrLen, "effGetProductString"},
    {vst::effShellGetNextPlugin, vst::kVstMaxProductStrLen, "effShellGetNextPlugin"},
};

inline const TextRequest* findTextRequest(std::int32_t opcode) {
  for (const TextRequest& r : kTextRequests) {
    if (r.opcode == opcode) return &r;
  }
  return nullptr;
}

struct TextAnswer {
  std::intptr_t result;
  bool terminated;   // a zero byte inside the buffer
  bool zeroPadded;   // every byte after the text is zero, up to the last
  std::string text;  // up to the terminator
};

inline constexpr char kFill = '\x7f';

inline TextAnswer askText(vst::AEffect* effect, const TextRequest& request, std::int32_t index, std::intptr_t value) {
  const std::size_t bytes = static_cast<std::size_t>(request.width) + 1;
  auto buffer = std::make_unique<char[]>(bytes);
  std::memset(buffer.get(), kFill, bytes);
  TextAnswer answer{};
  answer.result = effect->dispatcher(effect, request.opcode, index, value, buffer.get(), 0.0f);
  const char* end = static_cast<const char*>(std::memchr(buffer.get(), 0, bytes));
  answer.terminated = end != nullptr;
  if (end) {
    answer.text.assign(buffer.get(), static_cast<std::size_t>(end - buffer.get()));
    answer.zeroPadded = true;
    for (const char* p = end; p < buffer.get() + bytes; ++p) answer.zeroPadded = answer.zeroPadded && *p == 0;
  }
  return answer;
}

// Checks one text request against what the plug-in documents for it. Every
// request stays inside its buffer (AddressSanitizer sees to that); these are
// the answers on top.
inline void checkTextAnswer(vst::AEffect* effect, const TextRequest& request, std::int32_t index, std::intptr_t value) {
  static constexpr const char* kParamNames[] = {"send", "recieve", "dry", "latency"};
  const TextAnswer a = askText(effect, request, index, value);
  switch (request.opcode) {
    case vst::effGetProgramName:
      FUZZ_CHECK(a.terminated && a.zeroPadded, "%s: unterminated or unpadded", request.name);
      break;
    case vst::effGetParamLabel:
    case vst::effGetParamDisplay:
      FUZZ_CHECK(a.terminated, "%s(%d): unterminated", request.name, index);
      if (request.opcode == vst::effGetParamLabel || index < 0 || index > 2) {
        FUZZ_CHECK(a.text.empty(), "%s(%d) answered \"%s\", not an empty text", request.name, index, a.text.c_str());
      } else {
        FUZZ_CHECK(!a.text.empty(), "%s(%d) answered an empty text", request.name, index);
      }
      break;
    case vst::effGetParamName:
      if (index >= 0 && index < 4) {
        FUZZ_CHECK(a.terminated && a.zeroPadded && a.text == kParamNames[index], "%s(%d) answered \"%s\"", request.name,
                   index, a.text.c_str());
      } else {
        // A host prints whatever it asked for.
        FUZZ_CHECK(a.terminated && a.text.empty(), "%s(%d): no empty text", request.name, index);
      }
      break;
    case vst::effGetEffectName:
    case vst::effGetProductString:
      FUZZ_CHECK(a.result == 1 && a.terminated && a.zeroPadded && a.text == "kelbra", "%s answered %ld \"%s\"",
                 request.name, static_cast<long>(a.result), a.text.c_str());
      break;
    case vst::effGetVendorString:
      FUZZ_CHECK(a.result == 1 && a.terminated && a.zeroPadded && a.text == "tessel-works", "%s answered %ld \"%s\"",
                 request.name, static_cast<long>(a.result), a.text.c_str());
      break;
    default:
      // Requests the plug-in does not serve: a text only with a non-zero answer.
      FUZZ_CHECK(a.result == 0 || a.terminated, "%s answered %ld without a text", request.name,
                 static_cast<long>(a.result));
      break;
  }
}

// Every text request, the parameter ones for indices -2 to 8.
inline void checkAllTextAnswers(vst::AEffect* effect) {
  for (const TextRequest& request : kTextRequests) {
    const bool perParameter = request.opcode == vst::effGetParamLabel || request.opcode == vst::effGetParamDisplay ||
                              request.opcode == vst::effGetParamName;
    if (perParameter) {
      for (std::int32_t index = -2; index <= 8; ++index) checkTextAnswer(effect, request, index, 0);
    } else {
      checkTextAnswer(effect, request, 0, 0);
    }
  }
}

}  // namespace fuzzing
