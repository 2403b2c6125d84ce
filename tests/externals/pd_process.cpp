// SPDX-License-Identifier: GPL-3.0-or-later
// Child-process plumbing for the Pd tests.
#include "tests/externals/pd_process.h"

#include <signal.h>

#include <sstream>

namespace pdtest {

std::string findPd() { return testsupport::findOnPath("pd"); }

namespace {

std::vector<std::string> pdArguments(const std::string& patch, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {findPd(),   "-nogui",  "-nosound", "-nrt",
                                   "-noprefs", "-stderr", "-path",    KELBRA_PD_DIR};
  if (args[0].empty()) return {};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("-open");
  args.push_back(patch);
  return args;
}

// pd gets only the preloads we ask for, and no sanitizer options of ours.
std::vector<std::string> pdEnvironment(const std::string& preload) {
  std::string libraries;
#ifdef KELBRA_PD_PRELOAD
  // The externals carry sanitizer instrumentation and pd does not, so the
  // runtime must come first; pd's own allocations at exit are not ours.
  libraries = KELBRA_PD_PRELOAD;
#endif
  if (!preload.empty()) libraries += (libraries.empty() ? "" : ":") + preload;
  std::vector<std::string> environment = {libraries.empty() ? "LD_PRELOAD" : "LD_PRELOAD=" + libraries};
#ifdef KELBRA_PD_PRELOAD
  environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
#else
  environment.emplace_back("ASAN_OPTIONS");
#endif
  return environment;
}

}  // namespace

PdProcess::PdProcess(const std::string& patch, const std::vector<std::string>& extra, const std::string& preload)
    : process_(pdArguments(patch, extra), pdEnvironment(preload)) {}

void PdProcess::pause() { process_.signalGroup(SIGSTOP); }

void PdProcess::resume() { process_.signalGroup(SIGCONT); }

std::vector<std::string> lines(const std::string& console) {
  std::vector<std::string> out;
  std::stringstream in(console);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

int countLines(const std::string& console, const std::string& text) {
  int n = 0;
  for (const auto& line : lines(console))
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace pdtest
