// SPDX-License-Identifier: GPL-3.0-or-later
// One program record shared by the threads that reach a plug-in instance, and
// the stable copies of it that effGetChunk hands the host.
//
// The four values are written by setParameter, which any thread may call,
// the audio thread included: they are stored and loaded as whole 32-bit
// atomics in place, so no lock is taken for them. The texts (identifier and
// name), the magic and the reserved bytes are written only by non-audio
// threads (connecting, program naming, loading a chunk) under a mutex.
//
// The host reads a chunk through the pointer it was given, at a time of its
// own choosing, while other threads keep changing the record. So the chunk is
// never the live record: snapshot() copies the record into one of two
// buffers that only it writes, and answers the same buffer for as long as the
// record has not changed. A buffer is overwritten only after the record has
// changed twice since it was handed out, each time seen by a later snapshot().
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "plugin/program_record.h"

class ProgramStore {
 public:
  ProgramStore();

  // Real-time safe, any thread. index 0..3: send, receive, dry, latency (the
  // latency as the stored choice index); other indices are ignored / answer 0.
  void storeValue(std::int32_t index, float value) noexcept;
  float value(std::int32_t index) const noexcept;

  // NOT real-time safe (they lock). The identifier as at most 32 characters:
  // zero bytes up to offset 52. The name likewise as at most 24 characters.
  void storeIdentifier(std::string_view kept);
  std::string identifier() const;
  void storeName(std::string_view kept);
  std::string name() const;

  // NOT real-time safe. Replaces all 80 bytes.
  void replace(const ProgramRecord& record);
  // NOT real-time safe. A copy of the whole record that stays unchanged while
  // the host reads it (see above).
  const ProgramRecord* snapshot();

 private:
  float* field(std::int32_t index) noexcept;
  ProgramRecord copy() const;

  ProgramRecord record_;  // the four values: atomics only; the rest: under mutex_
  mutable std::mutex mutex_;
  ProgramRecord chunks_[2];  // under mutex_; read by the host without it
  int current_ = 0;          // under mutex_: the buffer last handed out
};
