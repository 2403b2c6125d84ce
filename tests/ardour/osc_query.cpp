// SPDX-License-Identifier: GPL-3.0-or-later
// A minimal OSC 1.0 client: strings padded with NULs to four bytes, numbers
// big-endian.
#include "tests/ardour/osc_query.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace ardourtest {
namespace {

// The do-while always writes at least one NUL terminator, then pads to the next multiple of four
// counted from the packet's start: "abc" takes 4 bytes, "abcd" takes 8.
void appendPadded(std::vector<unsigned char>& packet, const std::string& text) {
  packet.insert(packet.end(), text.begin(), text.end());
  do {
    packet.push_back(0);
  } while (packet.size() % 4 != 0);
}

// The padded string at `at`; advances `at` past it, or answers nullopt when
// it does not end inside the packet.
std::optional<std::string> paddedString(const unsigned char* packet, std::size_t size, std::size_t& at) {
  const std::size_t start = at;
  while (at < size && packet[at] != 0) ++at;
  if (at >= size) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(packet + start), at - start);
  // Skips the terminator and its padding: a NUL at offset 3 gives 4, one at offset 4 gives 8; the
  // result may pass `size`, which the next read or bounds check rejects.
  at = (at + 4) & ~std::size_t{3};
  return text;
}

std::uint64_t bigEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  // Bytes are taken most significant first, so an OSC number comes out in host order.
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

int oscUrlPort(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t colon = url.rfind(':');
  if (scheme == std::string::npos || colon == std::string::npos || colon < scheme + 3) return 0;
  int port = 0;
  std::size_t i = colon + 1;
  for (; i < url.size() && url[i] >= '0' && url[i] <= '9'; ++i) {
    port = port * 10 + (url[i] - '0');
    if (port > 65535) return 0;
  }
  return i < url.size() && url[i] != '/' ? 0 : port;
}

std::vector<unsigned char> encodeOscQuestion(const std::string& address) {
  std::vector<unsigned char> packet;
  appendPadded(packet, address);
  // A type-tag string of just "," makes a message with no arguments.
  appendPadded(packet, ",");
  return packet;
}

std::optional<double> decodeOscNumber(const unsigned char* packet, std::size_t size, const std::string& address) {
  std::size_t at = 0;
  const auto path = paddedString(packet, size, at);
  if (!path || *path != address) return std::nullopt;
  const auto tags = paddedString(packet, size, at);
  if (!tags || tags->size() < 2 || (*tags)[0] != ',') return std::nullopt;
  const char tag = (*tags)[1];
  // Only the first argument is decoded: 'd' and 'h' take eight bytes, 'f' and 'i' four; any other
  // tag, or too few bytes left, answers nullopt.
  const int bytes = (tag == 'd' || tag == 'h') ? 8 : (tag == 'f' || tag == 'i') ? 4 : 0;
  if (bytes == 0 || at + static_cast<std::size_t>(bytes) > size) return std::nullopt;
  const std::uint64_t raw = bigEndian(packet + at, bytes);
  switch (tag) {
    case 'd': {
      double value = 0;
      // The bits are copied, not converted, so the big-endian IEEE value read above becomes the
      // double itself.
      std::memcpy(&value, &raw, sizeof value);
      return value;
    }
    case 'f': {
      const auto bits = static_cast<std::uint32_t>(raw);
      float value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 'h': return static_cast<double>(static_cast<std::int64_t>(raw));
    // Casting through the signed types keeps negative 'h' and 'i' values negative.
    default: return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)));
  }
}

OscQuery::OscQuery(int port) : port_(port) {
  if (port <= 0 || port > 65535) return;
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port stays zero, so the kernel picks a free loopback port, which becomes the source
  // address of every question; on failure socket_ is -1 and ask answers nullopt.
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    close(socket_);
    socket_ = -1;
  }
}

OscQuery::~OscQuery() {
  if (socket_ >= 0) close(socket_);
}

std::optional<double> OscQuery::ask(const std::string& address, std::chrono::milliseconds timeout) {
  if (socket_ < 0) return std::nullopt;
  sockaddr_in surface{};
  surface.sin_family = AF_INET;
  surface.sin_port = htons(static_cast<std::uint16_t>(port_));
  surface.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Late answers to questions that timed out would pass for this one's.
  unsigned char stale[1024];
  while (recv(socket_, stale, sizeof stale, MSG_DONTWAIT) > 0) {
  }
  const std::vector<unsigned char> question = encodeOscQuestion(address);
  if (sendto(socket_, question.data(), question.size(), 0, reinterpret_cast<const sockaddr*>(&surface),
             sizeof surface) != static_cast<ssize_t>(question.size()))
    return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd waiter{socket_, POLLIN, 0};
    // A poll timeout, interruption or error just loops back, and the recomputed time left ends the
    // wait at the deadline.
    if (poll(&waiter, 1, static_cast<int>(left)) <= 0) continue;
    unsigned char packet[1024];
    const ssize_t got = recv(socket_, packet, sizeof packet, 0);
    if (got <= 0) continue;
    // Replies for other addresses or of other types are skipped and the wait goes on; a datagram
    // over 1024 bytes is cut short by recv.
    if (const auto value = decodeOscNumber(packet, static_cast<std::size_t>(got), address)) return value;
  }
}

}  // namespace ardourtest
