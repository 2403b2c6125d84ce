// SPDX-License-Identifier: GPL-3.0-or-later
// Runs Debian's pd as a child process for a test and collects its console.
// The child gets its own process group, so stopping it also stops anything it
// started; the destructor always stops and reaps it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace pdtest {

// Path of the pd program on PATH, or empty.
std::string findPd();

using testsupport::toolsRequired;

class PdProcess {
 public:
  // Starts `pd -nogui -nosound -nrt -stderr -path <externals> <extra...> -open <patch>`,
  // with `preload` (a library path) preloaded into it when given.
  PdProcess(const std::string& patch, const std::vector<std::string>& extra = {}, const std::string& preload = {});

  bool started() const { return process_.started(); }
  // Waits until the console holds `text`; false on timeout or exit without it.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout) { return process_.waitFor(text, timeout); }
  // Waits for pd to end by itself; its exit status, or -1 on timeout.
  int waitExit(std::chrono::milliseconds timeout) { return process_.waitExit(timeout); }
  // SIGKILL to the process group, then reaps it.
  void kill() { process_.kill(); }
  // SIGSTOP or SIGCONT to the process group: a stall of the whole pd.
  void pause();
  void resume();
  std::string console() const { return process_.output(); }

 private:
  testsupport::ChildProcess process_;
};

// Lines of `console` in order, without the trailing newline.
std::vector<std::string> lines(const std::string& console);
// How many lines of `console` contain `text`.
int countLines(const std::string& console, const std::string& text);

}  // namespace pdtest
