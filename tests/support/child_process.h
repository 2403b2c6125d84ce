// SPDX-License-Identifier: GPL-3.0-or-later
// A program a test runs (pd, ardour, its scanner): its own process group, so
// stopping it stops whatever it started; its output (stdout and stderr
// together) collected by a reader thread; a pipe to its stdin for handshakes.
// The destructor always stops and reaps it.
//
// Threading: one test thread drives an instance; only the reader thread runs
// beside it, and the output is guarded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Full path of `program` on PATH, or empty.
std::string findOnPath(const std::string& program);

// Whether a missing tool fails the suite instead of skipping it (CI=true).
bool toolsRequired();

class ChildProcess {
 public:
  // Starts `argv` with this process's environment changed by `environment`:
  // an entry "NAME=value" sets a variable (replacing one of the same name),
  // an entry "NAME" without "=" removes it.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits until the output holds `text`; false on timeout or on an exit without it.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout);
  // Writes `line` and a newline to the child's stdin; false when it cannot.
  bool writeLine(const std::string& line);
  // Waits for the child to end by itself: its exit status (128 + signal when
  // killed), or -1 on timeout.
  int waitExit(std::chrono::milliseconds timeout);
  // SIGKILL to the process group, then reaps it.
  void kill();
  // Sends `number` to the whole process group while it runs (SIGSTOP and
  // SIGCONT make a stall of everything the child started).
  void signalGroup(int number);
  std::string output() const;

 private:
  void readLoop(int fd);

  pid_t pid_ = -1;
  int stdin_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool eof_ = false;
};

}  // namespace testsupport
