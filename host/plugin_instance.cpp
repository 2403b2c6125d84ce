// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/plugin_instance.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "plugin/program_record.h"

namespace vsthost {

Instance::Instance(const Library& library, Host& host, const char* entryName) {
  const Library::Entry entry = library.entry(entryName);
  if (!entry) return;
  // Brackets the entry-point call so its requests reach this host. The slot is cleared right
  // after, so later unrouted calls on this thread are not routed to it.
  Host::setCreating(&host);
  vst::AEffect* effect = entry(&Host::callback);
  Host::setCreating(nullptr);
  // A record without the magic is neither routed nor kept, so ok() stays false.
  if (!effect || effect->magic != vst::kEffectMagic) return;
  host.route(effect);
  effect_ = effect;
}

Instance::~Instance() { close(); }

std::intptr_t Instance::close() {
  if (!effect_) return 0;
  const std::intptr_t answer = effect_->dispatcher(effect_, vst::effClose, 0, 0, nullptr, 0.0f);
  // Unrouted only after effClose, so requests the plug-in makes while closing still reach the
  // host.
  Host::unroute(effect_);
  effect_ = nullptr;
  return answer;
}

std::intptr_t Instance::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt) {
  return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

std::string Instance::text(std::int32_t opcode, std::int32_t index) {
  char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  dispatch(opcode, index, 0, buffer);
  // Forces a terminator even if the plug-in filled all 256 bytes, so at most 255 characters come
  // back.
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

void Instance::setParameter(std::int32_t index, float value) {
  if (effect_) effect_->setParameter(effect_, index, value);
}

float Instance::getParameter(std::int32_t index) { return effect_ ? effect_->getParameter(effect_, index) : 0.0f; }

void Instance::process(const float* in1, const float* in2, float* out1, float* out2, std::int32_t frames) {
  if (!effect_) return;
  float* inputs[2] = {const_cast<float*>(in1), const_cast<float*>(in2)};
  float* outputs[2] = {out1, out2};
  effect_->processReplacing(effect_, inputs, outputs, frames);
}

std::vector<unsigned char> Instance::chunk() {
  void* data = nullptr;
  // The plug-in writes a pointer to its own memory into data and returns the size. The bytes are
  // copied out at once.
  const std::intptr_t size = dispatch(vst::effGetChunk, 0, 0, &data);
  if (!data || size <= 0) return {};
  const auto* bytes = static_cast<const unsigned char*>(data);
  return {bytes, bytes + size};
}

bool Instance::setChunk(const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> copy = bytes;  // hosts hand over their own memory
  // Success only when the plug-in answers exactly 1.
  return dispatch(vst::effSetChunk, 0, static_cast<std::intptr_t>(copy.size()), copy.data()) == 1;
}

void Instance::restoreIdentifier(const std::string& id) {
  std::vector<unsigned char> record = chunk();
  // Only a chunk exactly the size of a ProgramRecord is edited. Any other size, or an empty chunk,
  // leaves the plug-in untouched.
  if (record.size() != sizeof(ProgramRecord)) return;
  unsigned char* field = record.data() + offsetof(ProgramRecord, identifier);
  // The field is zeroed first, so a shorter id leaves no old characters behind. An id longer than
  // kIdentifierChars is cut to that many bytes.
  std::memset(field, 0, sizeof ProgramRecord::identifier);
  std::copy_n(id.data(), std::min(id.size(), kIdentifierChars), field);
  setChunk(record);
  // Program 0 is selected after the chunk is set, as the restore order requires.
  dispatch(vst::effSetProgram, 0, 0);
}

}  // namespace vsthost
