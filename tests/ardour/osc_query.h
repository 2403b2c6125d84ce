// SPDX-License-Identifier: GPL-3.0-or-later
// Questions to ardour's OSC surface over UDP on this machine: a message
// without arguments (such as "/transport_speed"), answered by a message of
// the same address whose first argument is the value. ardour answers the
// port a question came from only when its surface is set up with
// address-only="0".
//
// NOT thread-safe; one test thread uses an instance.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ardourtest {

// The port of an OSC URL such as "osc.udp://host:3819/"; 0 when there is none.
int oscUrlPort(const std::string& url);

// The OSC packet of `address` with no arguments.
std::vector<unsigned char> encodeOscQuestion(const std::string& address);
// The first argument of `packet` when it is a message to `address` and that
// argument is a number (d, f, h or i); nullopt otherwise.
std::optional<double> decodeOscNumber(const unsigned char* packet, std::size_t size, const std::string& address);

class OscQuery {
 public:
  explicit OscQuery(int port);
  ~OscQuery();
  OscQuery(const OscQuery&) = delete;
  OscQuery& operator=(const OscQuery&) = delete;

  bool ok() const { return socket_ >= 0; }
  // Asks `address` and waits up to `timeout` for its answer; answers to
  // other questions are dropped.
  std::optional<double> ask(const std::string& address, std::chrono::milliseconds timeout);

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace ardourtest
