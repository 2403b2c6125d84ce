// SPDX-License-Identifier: GPL-3.0-or-later
// Sends messages into a running pd while a test goes on: the test patch holds
// a [netreceive PORT] whose messages go through [route] to the objects under
// test, and PdControl is its TCP client.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace pdtest {

class PdControl {
 public:
  // A TCP port on the loopback interface that nobody listens on right now.
  static int freePort();

  explicit PdControl(int port) : port_(port) {}
  ~PdControl();
  PdControl(const PdControl&) = delete;
  PdControl& operator=(const PdControl&) = delete;

  // Connects, retrying until pd listens or `timeout` passes.
  bool connect(std::chrono::milliseconds timeout);
  // Sends one FUDI message ("feed connect abc"); the ";" is added.
  bool send(const std::string& message);

 private:
  int port_;
  int fd_ = -1;
};

// Patch lines for the control: object `first` is [netreceive port], object
// first + 1 a [route] over `names` (plus "pd", whose messages go to pd itself
// through object first + 2). Outlet k of the route carries the messages for
// names[k]; connect them with connectRoute.
std::vector<std::string> controlLines(int first, int port, const std::vector<std::string>& names);
std::string connectRoute(int first, int outlet, int object, int inlet = 0);

}  // namespace pdtest
