// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: a host session as a small program of operations on up to two
// instances, all through the effect record.
//
// Input: operations, each an operation byte (taken modulo 7) and its operands,
// read front to back (ByteReader: bytes and little-endian integers; a float
// is a selector byte and its bits, a text a length byte and its bytes):
//   0 dispatch   opcode (int8), index (int8; -128: an int32 follows), value
//                (byte: below 10 a table entry, else an int64 follows), opt
//                (float); then a text for effSetProgramName, effCanDo and
//                effString2Parameter, or the chunk bytes for effSetChunk.
//                Every argument has the kind its opcode documents: exact-size
//                text buffers, records, pointers for the speaker requests.
//   1 parameter  index (byte modulo 11, minus 2), value (float): NaN, inf,
//                huge or any bits
//   2 process    frames (byte: below 25 a table entry such as 0, 1, 17, 4099,
//                16385 or negative, else uint16 modulo 5021 minus 20), flags
//                (bit 0: in place), special samples per 256 (byte), seed
//                (uint32); buffers hold exactly the frames asked for
//   3 connect    text: this process's prefix plus these bytes
//   4 switch     to the other instance (made on first use)
//   5 reopen     effClose the current instance and make a new one
//   6 texts      every text request
//
// Properties: the program stays 0 and the chunk 80 bytes with magic 1000;
// setParameter for 0..2 is read back unchanged; effCanDo answers -1; a set
// program name comes back cut to 24 characters; processing writes exactly the
// frames asked for (nothing for counts below 1), each output being the dry
// input plus the receive ring (silent here) at the gains read back; a connect
// succeeds unless the other instance holds the identifier; text answers as
// in the chunk target; when the session ends every channel object is gone.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugin/program_record.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/plugin_instance.h"
#include "tests/fuzz/text_requests.h"
#include "vst/host_text.h"

namespace {

using fuzzing::ByteReader;
using fuzzing::Instance;

enum Operation : int { kDispatch, kParameter, kProcess, kConnect, kSwitch, kReopen, kTexts, kOperations };

// clang-format off
constexpr std::int32_t kFrameCounts[] = {
    0, 1, 2, 3, 7, 16, 17, 63, 64, 65, 255, 256, 511, 1000, 1024, 2047, 4096, 4099, 8191, 8192, 16385,
    -1, -17, -512, INT32_MIN};
// clang-format on
constexpr std::int32_t kMaxBufferedFrames = 16385;

struct Session {
  std::unique_ptr<Instance> instances[2];
  int current = 0;
  std::set<std::string> identifiers;  // every identifier a connect or chunk may have used, as kept

  Instance& now() {
    if (!instances[current]) instances[current] = std::make_unique<Instance>();
    return *instances[current];
  }
  Instance* other() { return instances[1 - current].get(); }
};

std::intptr_t anyValue(ByteReader& in) {
  static constexpr std::intptr_t kValues[] = {0,         1,         -1,         2,          80,
                                              INT32_MAX, INT32_MIN, INTPTR_MAX, INTPTR_MIN, std::intptr_t{1} << 32};
  const std::uint8_t selector = in.byte();
  return selector < std::size(kValues) ? kValues[selector] : in.take<std::intptr_t>();
}

// A zero-terminated text of any bytes, on the heap at its exact length.
std::unique_ptr<char[]> anyText(ByteReader& in, std::size_t maxLength, std::string& text) {
  text = in.text(maxLength);
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  text.resize(std::strlen(text.c_str()));
  return buffer;
}

void checkRecord(Instance& instance) {
  const std::vector<unsigned char> chunk = instance.chunk();
  std::int32_t magic;
  std::memcpy(&magic, chunk.data(), sizeof magic);
  FUZZ_CHECK(magic == kProgramMagic, "the program record's magic became %d", magic);
  FUZZ_CHECK(instance.dispatch(vst::effGetProgram) == 0, "the program became %ld",
             static_cast<long>(instance.dispatch(vst::effGetProgram)));
}

void dispatchOne(ByteReader& in, Session& session) {
  Instance& instance = session.now();
  const std::int32_t opcode = in.take<std::int8_t>();
  const std::int8_t shortIndex = in.take<std::int8_t>();
  const std::int32_t index = shortIndex == INT8_MIN ? in.take<std::int32_t>() : shortIndex;
  const std::intptr_t value = anyValue(in);
  const float opt = in.anyFloat();
  FUZZ_TRACE("dispatch opcode %d index %d value %ld opt %a", opcode, index, static_cast<long>(value),
             static_cast<double>(opt));

  if (const fuzzing::TextRequest* request = fuzzing::findTextRequest(opcode)) {
    fuzzing::checkTextAnswer(instance.effect, *request, index, value);
    return;
  }
  switch (opcode) {
    case vst::effClose:
      instance.close();
      session.instances[session.current].reset();
      return;
    case vst::effSetProgramName: {
      std::string text;
      auto buffer = anyText(in, 64, text);
      instance.dispatch(opcode, index, value, buffer.get(), opt);
      const fuzzing::TextAnswer name =
          fuzzing::askText(instance.effect, *fuzzing::findTextRequest(vst::effGetProgramName), 0, 0);
      FUZZ_CHECK(name.text == text.substr(0, kProgramNameChars), "program name \"%s\" came back as \"%s\"",
                 text.c_str(), name.text.c_str());
      return;
    }
    case vst::effCanDo:
    case vst::effString2Parameter: {
      std::string text;
      auto buffer = anyText(in, 64, text);
      const std::intptr_t answer = instance.dispatch(opcode, index, value, buffer.get(), opt);
      if (opcode == vst::effCanDo)
        FUZZ_CHECK(answer == -1, "effCanDo(\"%s\") answered %ld", text.c_str(), static_cast<long>(answer));
      return;
    }
    case vst::effSetChunk: {
      const std::string text = in.text(96);
      std::vector<unsigned char> bytes(text.begin(), text.end());
      constexpr std::size_t kIdentifierOffset = offsetof(ProgramRecord, identifier);
      if (bytes.size() > kIdentifierOffset && bytes[kIdentifierOffset] != 0) {
        const std::string& prefix = fuzzing::identifierPrefix();
        bytes.resize(std::max(bytes.size(), kIdentifierOffset + prefix.size()));
        std::memcpy(bytes.data() + kIdentifierOffset, prefix.data(), prefix.size());
        if (bytes.size() == sizeof(ProgramRecord)) {
          session.identifiers.emplace(
              boundedText(reinterpret_cast<const char*>(bytes.data()) + kIdentifierOffset, kIdentifierChars));
        }
      }
      auto chunk = std::make_unique<unsigned char[]>(bytes.size() + 1);
      if (!bytes.empty()) std::memcpy(chunk.get(), bytes.data(), bytes.size());
      instance.dispatch(opcode, index, static_cast<std::intptr_t>(bytes.size()), chunk.get(), opt);
      return;
    }
    case vst::effGetChunk: {
      void* data = nullptr;
      const std::intptr_t size = instance.dispatch(opcode, index, value, &data, opt);
      FUZZ_CHECK(size == static_cast<std::intptr_t>(sizeof(ProgramRecord)) && data, "effGetChunk answered %ld",
                 static_cast<long>(size));
      std::vector<unsigned char> copy(static_cast<const unsigned char*>(data),
                                      static_cast<const unsigned char*>(data) + size);
      return;
    }
    case vst::effSetProgram: instance.dispatch(opcode, index, value, nullptr, opt); return;
    case vst::effEditGetRect: {
      vst::ERect* rect = reinterpret_cast<vst::ERect*>(1);
      instance.dispatch(opcode, index, value, &rect, opt);
      return;
    }
    case vst::effSetSpeakerArrangement: {
      auto input = std::make_unique<vst::VstSpeakerArrangement>();
      auto output = std::make_unique<vst::VstSpeakerArrangement>();
      instance.dispatch(opcode, index, reinterpret_cast<std::intptr_t>(input.get()), output.get(), opt);
      return;
    }
    case vst::effGetSpeakerArrangement: {
      vst::VstSpeakerArrangement* input = nullptr;
      vst::VstSpeakerArrangement* output = nullptr;
      instance.dispatch(opcode, index, reinterpret_cast<std::intptr_t>(&input), &output, opt);
      return;
    }
    case vst::effEditOpen: instance.dispatch(opcode, index, value, nullptr, opt); return;
    default: {
      // Records the plug-in may read or fill: a zeroed block larger than any
      // of them.
      auto record = std::make_unique<unsigned char[]>(1024);
      instance.dispatch(opcode, index, value, record.get(), opt);
      return;
    }
  }
}

void setParameterOne(ByteReader& in, Session& session) {
  Instance& instance = session.now();
  const std::int32_t index = in.byte() % 11 - 2;
  const float value = in.anyFloat();
  FUZZ_TRACE("setParameter %d %a", index, static_cast<double>(value));
  instance.effect->setParameter(instance.effect, index, value);
  if (index >= 0 && index <= 2) {
    const float back = instance.effect->getParameter(instance.effect, index);
    FUZZ_CHECK(fuzzing::sameValue(back, value), "setParameter(%d, %a) reads back %a", index, static_cast<double>(value),
               static_cast<double>(back));
  } else if (index < 0 || index > 3) {
    FUZZ_CHECK(instance.effect->getParameter(instance.effect, index) == 0.0f, "getParameter(%d) is not 0", index);
  }
}

void processOne(ByteReader& in, Session& session) {
  Instance& instance = session.now();
  const std::uint8_t frameSelector = in.byte();
  const std::int32_t frames = frameSelector < std::size(kFrameCounts)
                                  ? kFrameCounts[frameSelector]
                                  : static_cast<std::int32_t>(in.take<std::uint16_t>() % 5021) - 20;
  const bool inPlace = in.byte() & 1;
  const int specialPer256 = in.byte();
  fuzzing::SampleSource source(in.take<std::uint32_t>(), specialPer256, /*unitOnly=*/false);
  FUZZ_TRACE("process %d frames%s, %d special per 256", frames, inPlace ? " in place" : "", specialPer256);
  // Exactly the frames asked for; one guard sample for counts below 1.
  const std::size_t length = static_cast<std::size_t>(std::clamp(frames, 1, kMaxBufferedFrames));
  auto [in1, in2, out1, out2] = fuzzing::processBuffers(length, source, inPlace);
  const std::vector<float> before1 = out1, before2 = out2;
  float* ins[2] = {inPlace ? out1.data() : in1.data(), inPlace ? out2.data() : in2.data()};
  float* outs[2] = {out1.data(), out2.data()};
  const float receive = instance.effect->getParameter(instance.effect, 1);
  const float dry = instance.effect->getParameter(instance.effect, 2);
  const bool connected = instance.plugin->isConnected();

  instance.effect->processReplacing(instance.effect, ins, outs, frames);

  if (frames < 1) {
    const bool untouched = std::memcmp(out1.data(), before1.data(), length * sizeof(float)) == 0 &&
                           std::memcmp(out2.data(), before2.data(), length * sizeof(float)) == 0;
    FUZZ_CHECK(untouched, "%d frames wrote output", frames);
    return;
  }
  // The receive ring holds zeros: nobody feeds it in this session.
  for (std::size_t i = 0; i < length; ++i) {
    const float inputs[2] = {in1[i], in2[i]};
    const float outputs[2] = {out1[i], out2[i]};
    for (int c = 0; c < 2; ++c) {
      const float expected = connected ? dry * inputs[c] + receive * 0.0f : dry * inputs[c];
      if (!std::isfinite(inputs[c]) || !std::isfinite(dry) || !std::isfinite(receive) || !std::isfinite(expected)) {
        continue;
      }
      FUZZ_CHECK(fuzzing::sameValue(outputs[c], expected),
                 "frame %zu/%d channel %d: %a from input %a, dry %a, receive %a (connected %d)", i, frames, c + 1,
                 static_cast<double>(outputs[c]), static_cast<double>(inputs[c]), static_cast<double>(dry),
                 static_cast<double>(receive), connected);
    }
  }
}

void connectOne(ByteReader& in, Session& session) {
  Instance& instance = session.now();
  std::string tail;
  auto tailText = anyText(in, 40, tail);
  const std::string text = fuzzing::identifierPrefix() + tail;
  const std::string kept = text.substr(0, kIdentifierChars);
  FUZZ_TRACE("connect \"%s\"", text.c_str());
  session.identifiers.insert(kept);
  Instance* other = session.other();
  const bool taken = other && other->plugin->connectionId() == kept;
  instance.plugin->setConnectionId(text.c_str());
  FUZZ_CHECK(instance.plugin->isConnected() == !taken, "\"%s\" (held by the other instance: %d): connected %d",
             kept.c_str(), taken, instance.plugin->isConnected());
  FUZZ_CHECK(instance.plugin->connectionId() == (taken ? std::string() : kept), "connection id \"%s\", asked \"%s\"",
             instance.plugin->connectionId().c_str(), kept.c_str());
  if (other && taken) FUZZ_CHECK(other->plugin->isConnected(), "a refused identifier disconnected its holder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  {
    Session session;
    for (int step = 0; step < 64 && !in.empty(); ++step) {
      switch (in.byte() % kOperations) {
        case kDispatch: dispatchOne(in, session); break;
        case kParameter: setParameterOne(in, session); break;
        case kProcess: processOne(in, session); break;
        case kConnect: connectOne(in, session); break;
        case kSwitch:
          session.current = 1 - session.current;
          FUZZ_TRACE("switch to instance %d", session.current);
          break;
        case kReopen:
          FUZZ_TRACE("reopen");
          session.now().close();
          session.instances[session.current] = std::make_unique<Instance>();
          break;
        case kTexts:
          FUZZ_TRACE("text requests");
          fuzzing::checkAllTextAnswers(session.now().effect);
          break;
        default: break;
      }
      if (session.instances[session.current]) checkRecord(*session.instances[session.current]);
    }
    std::set<std::string> identifiers = std::move(session.identifiers);
    session.instances[0].reset();
    session.instances[1].reset();
    for (const std::string& id : identifiers) {
      FUZZ_CHECK(!fuzzing::channelObjectExists(id), "channel \"%s\" outlived every instance", id.c_str());
    }
  }
  return 0;
}
