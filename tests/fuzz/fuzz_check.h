// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a failed property stops the process the way a
// sanitizer report does, so libFuzzer keeps the input that broke it; float
// comparisons that treat every NaN alike; a reader that decodes operands,
// floats biased toward the values that break audio code, from the input; and
// the sample blocks a processing call is given.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition, ...)                                                            \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "%s:%d: property failed: %s\n  ", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                                      \
      std::fprintf(stderr, "\n");                                                             \
      std::abort();                                                                           \
    }                                                                                         \
  } while (false)

namespace fuzzing {

// With KELBRA_FUZZ_TRACE set, the targets that run programs print each step,
// so that a crash input reads as the session that broke.
inline bool tracing() {
  static const bool on = std::getenv("KELBRA_FUZZ_TRACE") != nullptr;
  return on;
}

#define FUZZ_TRACE(...)                  \
  do {                                   \
    if (::fuzzing::tracing()) {          \
      std::fprintf(stderr, __VA_ARGS__); \
      std::fprintf(stderr, "\n");        \
    }                                    \
  } while (false)

inline std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline float floatOf(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Equal values, or both NaN (any payload).
inline bool sameValue(float a, float b) { return (a != a && b != b) || bitsOf(a) == bitsOf(b) || a == b; }

// Bit patterns that break arithmetic: NaNs (quiet, signalling, negative),
// infinities, denormals, the extremes and signed zeros.
inline constexpr std::uint32_t kSpecialBits[] = {
    0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x7fbfffffu, 0x7f800000u, 0xff800000u, 0x00000001u,
    0x807fffffu, 0x00800000u, 0x7f7fffffu, 0xff7fffffu, 0x00000000u, 0x80000000u, 0x3f800000u,
    0xbf800000u, 0x4f000000u, 0xcf000000u, 0x5f000000u, 0x3f7fffffu, 0x40a00000u,
};

// Reads a fuzz input front to back; missing bytes read as zero, so every input
// decodes. Seeds can be written by hand: every operand is a byte or a
// little-endian integer in the order the target documents.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return offset_ >= size_; }

  template <typename T>
  T take() {
    std::uint8_t bytes[sizeof(T)] = {};
    for (std::size_t i = 0; i < sizeof(T) && offset_ < size_; ++i) bytes[i] = data_[offset_++];
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  std::uint8_t byte() { return take<std::uint8_t>(); }

  // Up to `max` bytes: a length byte (reduced modulo max + 1), then the bytes.
  std::string text(std::size_t max) {
    const std::size_t length = std::min<std::size_t>(byte() % (max + 1), size_ - std::min(offset_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + offset_), length);
    offset_ += length;
    return out;
  }

  // A float from a selector byte: below 20 one of the special patterns, below
  // 128 a value in -1..1 from the next 16 bits, otherwise the next 32 bits as
  // they are.
  float anyFloat() {
    const std::uint8_t selector = byte();
    if (selector < std::size(kSpecialBits)) return floatOf(kSpecialBits[selector]);
    if (selector < 128) return static_cast<float>(take<std::int16_t>()) / 32768.0f;
    return floatOf(take<std::uint32_t>());
  }

  // A value in -1..1 from 16 bits.
  float unitFloat() { return static_cast<float>(take<std::int16_t>()) / 32768.0f; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// A small generator for long sample blocks, seeded from the input, so that a
// few input bytes describe thousands of samples.
class SampleSource {
 public:
  // specialPer256: how many samples in 256 take a special pattern; unitOnly:
  // every sample lies in -1..1 (denormals and zeros included).
  SampleSource(std::uint32_t seed, int specialPer256, bool unitOnly)
      : state_(seed | 1u), specialPer256_(specialPer256), unitOnly_(unitOnly) {}

  float next() {
    const std::uint32_t r = step();
    if (static_cast<int>(r % 256) < specialPer256_) {
      const float v = floatOf(kSpecialBits[step() % std::size(kSpecialBits)]);
      return unitOnly_ && !(std::fabs(v) <= 1.0f) ? 0.5f : v;
    }
    return static_cast<float>(static_cast<std::int32_t>(step())) / 2147483648.0f;  // -1..1
  }

  // Fills two channels of equal length, drawing left and right in turn.
  void fill(std::vector<float>& left, std::vector<float>& right) {
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = next();
      right[i] = next();
    }
  }

 private:
  std::uint32_t step() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint32_t state_;
  int specialPer256_;
  bool unitOnly_;
};

// The buffers of one processing call, `length` floats a channel: inputs from
// `source`, and the outputs the host hands over, which are the inputs
// themselves when processing in place and otherwise hold 123 in every float,
// so that a float left unwritten shows.
struct ProcessBuffers {
  std::vector<float> in1, in2, out1, out2;
};

inline ProcessBuffers processBuffers(std::size_t length, SampleSource& source, bool inPlace) {
  ProcessBuffers buffers{std::vector<float>(length), std::vector<float>(length), {}, {}};
  source.fill(buffers.in1, buffers.in2);
  buffers.out1 = buffers.in1;
  buffers.out2 = buffers.in2;
  if (!inPlace) {
    std::fill(buffers.out1.begin(), buffers.out1.end(), 123.0f);
    std::fill(buffers.out2.begin(), buffers.out2.end(), 123.0f);
  }
  return buffers;
}

}  // namespace fuzzing
