// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace toolkit_test {

// Walks the PATH entries in order and returns the first "<dir>/Xvfb" that access() reports as
// executable. An empty entry stands for the current directory, so "a::b" tries a, then ".", then
// b. With PATH unset it searches /usr/bin:/bin.
std::string XvfbServer::findProgram() {
  const char* path = std::getenv("PATH");
  std::string paths = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The `<=` lets an empty entry after a trailing colon be tried. The npos break below is what
  // ends the loop.
  while (start <= paths.size()) {
    const std::size_t end = paths.find(':', start);
    const std::string dir = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

XvfbServer::XvfbServer() {
  const std::string program = findProgram();
  if (program.empty()) {
    error_ = "Xvfb not found";
    return;
  }
  // The child gets the write end of this pipe through -displayfd, and the parent reads the display
  // number from the read end.
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  pid_ = fork();
  // The child runs Xvfb with stdout and stderr on /dev/null. If execl fails, _exit(127) ends the
  // child without running the parent's atexit handlers or flushing its stdio buffers.
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
          "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its copy of the write end, so the read below returns 0 (EOF) once the child
  // exits, rather than waiting for the timeout.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    error_ = "fork failed";
    return;
  }
  // Xvfb writes the display number and a newline once it accepts clients.
  std::string number;
  pollfd waiter{fds[0], POLLIN, 0};
  // Up to 100 polls of 100 ms each, so about ten seconds, stopping at the first newline. Reads may
  // arrive split, so the chunks are appended.
  for (int waited = 0; waited < 100 && number.find('\n') == std::string::npos; ++waited) {
    if (poll(&waiter, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  const std::size_t newline = number.find('\n');
  // A newline at index 0 means no digits came before it, which counts as no display.
  if (newline == std::string::npos || newline == 0) {
    error_ = "Xvfb did not report a display";
    return;
  }
  display_ = ":" + number.substr(0, newline);
  setenv("DISPLAY", display_.c_str(), 1);
}

// Sends SIGTERM, then checks up to 50 times at 20 ms intervals (about one second) for the child to
// exit. After that it sends SIGKILL and waits without a timeout, so the child is always reaped. A
// child that started but never reported a display is stopped here too.
XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

bool toolsRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace toolkit_test
