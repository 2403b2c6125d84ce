// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/program_store.h"

#include <atomic>
#include <cstring>

#include "vst/host_text.h"

namespace {

static_assert(std::atomic_ref<float>::is_always_lock_free, "parameter values must be stored without a lock");
static_assert(alignof(ProgramRecord) >= std::atomic_ref<float>::required_alignment);

// Zero bytes after the kept characters up to the end of the field, the
// terminator included.
void storeText(char* field, std::size_t width, std::string_view kept) {
  std::memset(field, 0, width + 1);
  std::memcpy(field, kept.data(), kept.size() < width ? kept.size() : width);
}

}  // namespace

ProgramStore::ProgramStore() : record_(makeDefaultProgram()) { std::memset(chunks_, 0, sizeof chunks_); }

float* ProgramStore::field(std::int32_t index) noexcept {
  switch (index) {
    case 0: return &record_.send;
    case 1: return &record_.receive;
    case 2: return &record_.dry;
    case 3: return &record_.latency;
    default: return nullptr;
  }
}

void ProgramStore::storeValue(std::int32_t index, float value) noexcept {
  if (float* f = field(index)) std::atomic_ref<float>(*f).store(value, std::memory_order_relaxed);
}

float ProgramStore::value(std::int32_t index) const noexcept {
  float* f = const_cast<ProgramStore*>(this)->field(index);
  return f ? std::atomic_ref<float>(*f).load(std::memory_order_relaxed) : 0.0f;
}

void ProgramStore::storeIdentifier(std::string_view kept) {
  std::lock_guard lock(mutex_);
  // A loaded chunk reconnects to the identifier it already holds: its bytes
  // past the text (padding, a missing terminator) stay as the host stored
  // them, so the chunk comes back byte for byte.
  if (boundedText(record_.identifier, kIdentifierChars) == kept) return;
  storeText(record_.identifier, kIdentifierChars, kept);
}

std::string ProgramStore::identifier() const {
  std::lock_guard lock(mutex_);
  return std::string(boundedText(record_.identifier, kIdentifierChars));
}

void ProgramStore::storeName(std::string_view kept) {
  std::lock_guard lock(mutex_);
  storeText(record_.name, kProgramNameChars, kept);
}

std::string ProgramStore::name() const {
  std::lock_guard lock(mutex_);
  return std::string(boundedText(record_.name, kProgramNameChars));
}

void ProgramStore::replace(const ProgramRecord& incoming) {
  {
    std::lock_guard lock(mutex_);
    record_.programMagic = incoming.programMagic;
    std::memcpy(record_.identifier, incoming.identifier, sizeof record_.identifier);
    std::memcpy(record_.name, incoming.name, sizeof record_.name);
    std::memcpy(record_.reserved, incoming.reserved, sizeof record_.reserved);
  }
  storeValue(0, incoming.send);
  storeValue(1, incoming.receive);
  storeValue(2, incoming.dry);
  storeValue(3, incoming.latency);
}

ProgramRecord ProgramStore::copy() const {
  ProgramRecord out;
  std::memset(&out, 0, sizeof out);
  out.programMagic = record_.programMagic;
  out.send = value(0);
  out.receive = value(1);
  out.dry = value(2);
  out.latency = value(3);
  std::memcpy(out.identifier, record_.identifier, sizeof out.identifier);
  std::memcpy(out.name, record_.name, sizeof out.name);
  std::memcpy(out.reserved, record_.reserved, sizeof out.reserved);
  return out;
}

const ProgramRecord* ProgramStore::snapshot() {
  std::lock_guard lock(mutex_);
  const ProgramRecord now = copy();
  // Bytes, not values: the host stores bytes, and a NaN or -0 is a change.
  if (std::memcmp(&now, &chunks_[current_], sizeof now) != 0) {  // NOLINT(bugprone-suspicious-memory-comparison)
    // The buffer handed out last may still be in the host's hands: the new
    // bytes go into the other one.
    current_ ^= 1;
    std::memcpy(&chunks_[current_], &now, sizeof now);
  }
  return &chunks_[current_];
}
