// Fuzz target: the POSIX object name an identifier becomes.
//
// Input: two identifiers, any bytes, split at the first 0xFF byte (the second
// one empty when there is none); the second is also the first with its last
// byte flipped, so that near neighbours are always compared.
//
// Properties for every identifier: an empty one has no name; one of up to 32
// bytes (all the plug-in keeps) always has one; a name starts with the common
// prefix of all identifiers' names (one leading slash, the per-user part),
// holds no other slash and no zero byte, and fits NAME_MAX below /dev/shm.
// Different identifiers give different names: across the two of the input,
// the flipped neighbour, and every identifier this process has named so far.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/shared_memory.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr std::size_t kNameMax = 255;  // one path component below /dev/shm
constexpr std::size_t kKeptIdentifierBytes = 32;
constexpr std::size_t kRememberedNames = 1 << 16;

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

std::string checkedName(std::string_view id) {
  const std::string name = platform::SharedMemory::objectName(id);
  if (id.empty()) {
    FUZZ_CHECK(name.empty(), "the empty identifier got the name \"%s\"", printable(name).c_str());
    return name;
  }
  if (id.size() <= kKeptIdentifierBytes) {
    FUZZ_CHECK(!name.empty(), "identifier \"%s\" (%zu bytes) got no name", printable(id).c_str(), id.size());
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
  const std::string na = checkedName(a);
  const std::string nb = checkedName(b);
  FUZZ_CHECK(na.empty() || na != nb, "\"%s\" and \"%s\" share the name \"%s\"", printable(a).c_str(),
             printable(b).c_str(), printable(na).c_str());
}

// name -> identifier, for every identifier named in this process.
std::unordered_map<std::string, std::string>& seen() {
  static std::unordered_map<std::string, std::string> names;
  return names;
}

void remember(std::string_view id) {
  const std::string name = checkedName(id);
  if (name.empty()) return;
  auto& names = seen();
  if (names.size() >= kRememberedNames) names.clear();
  const auto [it, fresh] = names.emplace(name, std::string(id));
  FUZZ_CHECK(fresh || it->second == id, "\"%s\" and \"%s\" share the name \"%s\"", printable(id).c_str(),
             printable(it->second).c_str(), printable(name).c_str());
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
