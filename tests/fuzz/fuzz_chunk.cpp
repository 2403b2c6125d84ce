// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the state chunk a host hands back from its project file.
//
// Input: one byte of flags, then the chunk's bytes (any number).
//   bit 0     isPreset (the request's index)
//   bits 1-2  how the host states the size: 0 the true size, 1 negative,
//             2 the true size plus 2^32 (a value that wraps to the true size
//             if cut to 32 bits), 3 the true size with no data pointer
//   bit 3     select program 0 after the chunk, as some hosts do
// A non-empty identifier in an 80-byte chunk gets this process's prefix, so
// that a chunk that connects never meets another process's channel.
//
// Properties: the chunk is taken exactly when it has 80 bytes, the magic 1000
// and a truthful size; a taken chunk comes back from effGetChunk byte for
// byte and takes effect at once (gains, latency choice, connection), a
// refused one changes nothing; selecting the program afterwards keeps every
// byte but a canonical identifier and gives the same result; every text request
// fits its exact-size buffer, and the program name is the stored one cut to
// 24 characters; what effGetChunk hands out is taken back as is;
// closing the instance releases the channel it connected to.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/parameters.h"
#include "plugin/program_record.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/plugin_instance.h"
#include "tests/fuzz/text_requests.h"
#include "vst/host_text.h"

namespace {

using fuzzing::Instance;

constexpr std::size_t kChunkBytes = sizeof(ProgramRecord);
constexpr std::size_t kIdentifierOffset = offsetof(ProgramRecord, identifier);
constexpr std::size_t kIdentifierEnd = kIdentifierOffset + kIdentifierChars + 1;

std::string identifierIn(const std::vector<unsigned char>& chunk) {
  return std::string(boundedText(reinterpret_cast<const char*>(chunk.data()) + kIdentifierOffset, kIdentifierChars));
}

// "byte N: XX became YY" for the first byte in which two chunks differ.
std::string firstDifference(const std::vector<unsigned char>& want, const std::vector<unsigned char>& got) {
  if (want.size() != got.size()) return std::to_string(want.size()) + " bytes became " + std::to_string(got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != got[i]) {
      char text[48];
      std::snprintf(text, sizeof text, "byte %zu: %02x became %02x", i, want[i], got[i]);
      return text;
    }
  }
  return "no difference";
}

float floatAt(const std::vector<unsigned char>& chunk, std::size_t offset) {
  float value;
  std::memcpy(&value, chunk.data() + offset, sizeof value);
  return value;
}

// The program a chunk holds, in effect: its three gains read back as stored,
// the latency at the choice its stored index selects (the previous one when
// the index is not 0..5), and a connection exactly when it has an identifier.
void expectApplied(Instance& instance, const std::vector<unsigned char>& chunk, float latencyBefore, const char* when) {
  for (std::int32_t index = 0; index < 3; ++index) {
    const float stored = floatAt(chunk, offsetof(ProgramRecord, send) + 4 * static_cast<std::size_t>(index));
    const float now = instance.effect->getParameter(instance.effect, index);
    FUZZ_CHECK(fuzzing::sameValue(now, stored), "%s: parameter %d is %a, the chunk holds %a", when, index,
               static_cast<double>(now), static_cast<double>(stored));
  }
  const float storedIndex = floatAt(chunk, offsetof(ProgramRecord, latency));
  const auto choice = latencyChoiceFromStoredIndex(storedIndex);
  const float latency = instance.effect->getParameter(instance.effect, kParamLatency);
  FUZZ_CHECK(latency == (choice ? latencyHostValue(*choice) : latencyBefore),
             "%s: the latency parameter is %g, the chunk's index %a (before %g)", when, static_cast<double>(latency),
             static_cast<double>(storedIndex), static_cast<double>(latencyBefore));
  const std::string identifier = identifierIn(chunk);
  FUZZ_CHECK(instance.plugin->isConnected() == !identifier.empty(), "%s: identifier \"%s\", connected %d", when,
             identifier.c_str(), instance.plugin->isConnected());
  FUZZ_CHECK(instance.plugin->connectionId() == identifier, "%s: connection id \"%s\", the chunk's \"%s\"", when,
             instance.plugin->connectionId().c_str(), identifier.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const bool isPreset = flags & 1;
  const int sizeMode = (flags >> 1) & 3;
  const bool selectProgram = flags & 8;

  // Exactly the bytes the host has, on the heap: a read past them is caught.
  const std::size_t length = size - 1;
  std::vector<unsigned char> bytes(data + 1, data + size);
  if (length == kChunkBytes && bytes[kIdentifierOffset] != 0) {
    const std::string& prefix = fuzzing::identifierPrefix();
    std::memcpy(bytes.data() + kIdentifierOffset, prefix.data(), prefix.size());
  }
  auto chunk = std::make_unique<unsigned char[]>(length == 0 ? 1 : length);
  if (length) std::memcpy(chunk.get(), bytes.data(), length);

  std::intptr_t statedSize = static_cast<std::intptr_t>(length);
  void* pointer = chunk.get();
  switch (sizeMode) {
    case 1: statedSize = length == 0 ? -1 : -statedSize; break;
    case 2: statedSize += std::intptr_t{1} << 32; break;
    case 3: pointer = nullptr; break;
    default: break;
  }

  std::string identifier;
  {
    Instance instance;
    const std::vector<unsigned char> before = instance.chunk();
    const float latencyBefore = instance.effect->getParameter(instance.effect, kParamLatency);
    const std::intptr_t taken = instance.dispatch(vst::effSetChunk, isPreset ? 1 : 0, statedSize, pointer);

    std::int32_t magic = 0;
    if (length >= sizeof magic) std::memcpy(&magic, bytes.data(), sizeof magic);
    const bool acceptable = sizeMode == 0 && length == kChunkBytes && magic == kProgramMagic;
    FUZZ_CHECK(taken == (acceptable ? 1 : 0), "effSetChunk of %zu bytes (size mode %d, magic %d) answered %ld", length,
               sizeMode, magic, static_cast<long>(taken));
    const std::vector<unsigned char> after = instance.chunk();
    if (acceptable) {
      FUZZ_CHECK(after == bytes, "a taken chunk does not come back byte for byte: %s",
                 firstDifference(bytes, after).c_str());
      identifier = identifierIn(bytes);
      // Hosts restore a project with the chunk alone: it takes effect at once.
      expectApplied(instance, bytes, latencyBefore, "chunk taken");
    } else {
      FUZZ_CHECK(after == before, "a refused chunk changed the program record: %s",
                 firstDifference(before, after).c_str());
      FUZZ_CHECK(!instance.plugin->isConnected(), "a refused chunk connected the instance");
    }

    if (acceptable && selectProgram) {
      instance.dispatch(vst::effSetProgram, 0, 0);
      const std::vector<unsigned char> selected = instance.chunk();
      FUZZ_CHECK(std::memcmp(selected.data(), bytes.data(), kIdentifierOffset) == 0 &&
                     std::memcmp(selected.data() + kIdentifierEnd, bytes.data() + kIdentifierEnd,
                                 kChunkBytes - kIdentifierEnd) == 0,
                 "selecting the program changed the record outside its identifier");
      FUZZ_CHECK(identifierIn(selected) == identifier, "selecting the program changed the identifier");
      expectApplied(instance, bytes, latencyBefore, "program selected after the chunk");
    }

    fuzzing::checkAllTextAnswers(instance.effect);
    const std::vector<unsigned char> record = instance.chunk();
    const std::string_view storedName =
        boundedText(reinterpret_cast<const char*>(record.data()) + offsetof(ProgramRecord, name), kProgramNameChars);
    const fuzzing::TextAnswer name =
        fuzzing::askText(instance.effect, *fuzzing::findTextRequest(vst::effGetProgramName), 0, 0);
    FUZZ_CHECK(name.text == storedName, "effGetProgramName answered \"%s\" for the stored name \"%.*s\"",
               name.text.c_str(), static_cast<int>(storedName.size()), storedName.data());

    // What effGetChunk hands out, given back from the host's own copy.
    std::vector<unsigned char> saved = instance.chunk();
    FUZZ_CHECK(instance.dispatch(vst::effSetChunk, isPreset ? 0 : 1, static_cast<std::intptr_t>(saved.size()),
                                 saved.data()) == 1,
               "the plug-in's own chunk was refused");
    const std::vector<unsigned char> again = instance.chunk();
    FUZZ_CHECK(again == saved, "the plug-in's own chunk did not come back byte for byte: %s",
               firstDifference(saved, again).c_str());
  }
  if (!identifier.empty()) {
    FUZZ_CHECK(!fuzzing::channelObjectExists(identifier), "channel \"%s\" outlived its only instance",
               identifier.c_str());
  }
  return 0;
}
