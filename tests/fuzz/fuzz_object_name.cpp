// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the POSIX object name an identifier becomes.
//
// Input: two identifiers, any bytes, split at the first 0xFF byte (the second
// one empty when there is none); the second is also the first with its last
// byte flipped, so that near neighbours are always compared.
//
// Each identifier has a primary name and spare ones (candidates 1 up to
// kCandidates - 1), which every party probes in the same order.
//
// Properties for every identifier and candidate: an empty identifier has no
// name; one of up to 32 bytes (all the plug-in keeps) has all of them; an
// identifier has either every candidate name or none, and a candidate out of
// range has none; a name starts with the common prefix of all identifiers'
// names (one leading slash, the per-user part), holds no other slash and no
// zero byte, and fits NAME_MAX below /dev/shm. Different identifier and
// candidate pairs give different names: across the two of the input, the
// flipped neighbour, and every pair this process has named so far (a spare
// name of one identifier is never another's primary name).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/shared_memory.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr std::size_t kNameMax = 255;  // one path component below /dev/shm
constexpr std::size_t kKeptIdentifierBytes = 32;
constexpr std::size_t kRememberedNames = 1 << 18;
constexpr unsigned kCandidates = platform::SharedMemory::kCandidates;

// The part every name shares, derived from the implementation itself: the
// longest common prefix of the names of two unrelated identifiers.
const std::string& commonPrefix() {
  static const std::string prefix = [] {
    const std::string a = platform::SharedMemory::objectName("a");
    const std::string b = platform::SharedMemory::objectName("b");
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return a.substr(0, n);
  }();
  return prefix;
}

std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7f && c != '\\' ? "%c" : "\\x%02x", c);
    out += hex;
  }
  return out;
}

std::string checkedName(std::string_view id, unsigned candidate) {
  const std::string name = platform::SharedMemory::objectName(id, candidate);
  if (id.empty() || candidate >= kCandidates) {
    FUZZ_CHECK(name.empty(), "identifier \"%s\" candidate %u got the name \"%s\"", printable(id).c_str(), candidate,
               printable(name).c_str());
    return name;
  }
  if (id.size() <= kKeptIdentifierBytes) {
    FUZZ_CHECK(!name.empty(), "identifier \"%s\" (%zu bytes) got no name for candidate %u", printable(id).c_str(),
               id.size(), candidate);
  }
  if (candidate > 0) {
    const bool hasPrimary = !platform::SharedMemory::objectName(id).empty();
    FUZZ_CHECK(name.empty() != hasPrimary, "identifier \"%s\": primary name %s, candidate %u \"%s\"",
               printable(id).c_str(), hasPrimary ? "given" : "none", candidate, printable(name).c_str());
  }
  if (name.empty()) return name;
  const std::string& prefix = commonPrefix();
  FUZZ_CHECK(prefix.size() > 1 && prefix[0] == '/' && prefix.find('/', 1) == std::string::npos,
             "the common prefix \"%s\" is not one leading slash and a name part", printable(prefix).c_str());
  FUZZ_CHECK(name.compare(0, prefix.size(), prefix) == 0, "\"%s\" leaves the namespace \"%s\"", printable(name).c_str(),
             printable(prefix).c_str());
  FUZZ_CHECK(name.find('/', 1) == std::string::npos, "\"%s\" holds a second slash", printable(name).c_str());
  FUZZ_CHECK(name.find('\0') == std::string::npos, "\"%s\" holds a zero byte", printable(name).c_str());
  FUZZ_CHECK(name.size() - 1 <= kNameMax, "\"%s\" is %zu bytes long", printable(name).c_str(), name.size());
  return name;
}

void checkDistinct(std::string_view a, std::string_view b) {
  if (a == b) return;
  std::string namesOfB[kCandidates];
  for (unsigned cb = 0; cb < kCandidates; ++cb) namesOfB[cb] = checkedName(b, cb);
  for (unsigned ca = 0; ca < kCandidates; ++ca) {
    const std::string na = checkedName(a, ca);
    if (na.empty()) continue;
    for (unsigned cb = 0; cb < kCandidates; ++cb) {
      FUZZ_CHECK(na != namesOfB[cb], "\"%s\" candidate %u and \"%s\" candidate %u share the name \"%s\"",
                 printable(a).c_str(), ca, printable(b).c_str(), cb, printable(na).c_str());
    }
  }
}

struct Named {
  std::string id;
  unsigned candidate;
};

// name -> identifier and candidate, for every pair named in this process.
std::unordered_map<std::string, Named>& seen() {
  static std::unordered_map<std::string, Named> names;
  return names;
}

void remember(std::string_view id) {
  for (unsigned candidate = 0; candidate <= kCandidates; ++candidate) {  // one past the range too
    const std::string name = checkedName(id, candidate);
    if (name.empty()) continue;
    auto& names = seen();
    if (names.size() >= kRememberedNames) names.clear();
    const auto [it, fresh] = names.emplace(name, Named{std::string(id), candidate});
    FUZZ_CHECK(fresh || (it->second.id == id && it->second.candidate == candidate),
               "\"%s\" candidate %u and \"%s\" candidate %u share the name \"%s\"", printable(id).c_str(), candidate,
               printable(it->second.id).c_str(), it->second.candidate, printable(name).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\xff');
  const std::string_view first = input.substr(0, split);
  const std::string_view second = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  remember(first);
  remember(second);
  checkDistinct(first, second);
  if (!first.empty()) {
    std::string neighbour(first);
    neighbour.back() = static_cast<char>(neighbour.back() ^ 0x01);
    checkDistinct(first, neighbour);
    remember(neighbour);
  }
  return 0;
}
