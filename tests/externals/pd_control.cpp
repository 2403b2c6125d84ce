// SPDX-License-Identifier: GPL-3.0-or-later
// The TCP side of a test patch's [netreceive].
#include "tests/externals/pd_control.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace pdtest {

namespace {
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}
}  // namespace

// Binds to port 0 so the kernel picks an unused port, reads the port back with getsockname, and
// closes the socket, answering -1 if any step fails. The port is only known to be free at that
// moment.
int PdControl::freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

PdControl::~PdControl() {
  if (fd_ >= 0) close(fd_);
}

// Each attempt uses a new socket and closes it after a failed connect. Attempts repeat every 50 ms
// until the deadline, and the method fails at once if no socket can be made.
bool PdControl::connect(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const sockaddr_in address = loopback(port_);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      fd_ = fd;
      return true;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The loop is needed because send may write only part of the text. EINTR retries, while any other
// error or a zero return gives false. MSG_NOSIGNAL makes a closed peer an error return instead of
// SIGPIPE.
bool PdControl::send(const std::string& message) {
  if (fd_ < 0) return false;
  const std::string text = message + ";\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t sent = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

// The route's last outlet, index names.size(), carries the "pd" messages into [s pd]; with two
// names that is outlet 2.
std::vector<std::string> controlLines(int first, int port, const std::vector<std::string>& names) {
  std::string route = "#X obj 600 40 route";
  for (const auto& name : names) route += " " + name;
  route += " pd;";
  return {"#X obj 600 10 netreceive " + std::to_string(port) + ";", route, "#X obj 600 70 s pd;",
          connectRoute(first, -1, first + 1, 0),
          "#X connect " + std::to_string(first + 1) + " " + std::to_string(names.size()) + " " +
              std::to_string(first + 2) + " 0;"};
}

std::string connectRoute(int first, int outlet, int object, int inlet) {
  // outlet -1: the netreceive's own outlet into the route.
  if (outlet < 0)
    return "#X connect " + std::to_string(first) + " 0 " + std::to_string(object) + " " + std::to_string(inlet) + ";";
  // Otherwise the connection starts at the route, object first + 1: first 5, outlet 0, object 9
  // give "#X connect 6 0 9 0;".
  return "#X connect " + std::to_string(first + 1) + " " + std::to_string(outlet) + " " + std::to_string(object) + " " +
         std::to_string(inlet) + ";";
}

}  // namespace pdtest
