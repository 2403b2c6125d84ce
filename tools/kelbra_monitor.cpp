// SPDX-License-Identifier: GPL-3.0-or-later
// kelbra-monitor: shows a live channel from outside, without disturbing
// either side: per ring the latency, the distance, whether each side
// advances, each side's rate, the drift between them and the underruns and
// overruns seen; optionally records them and draws them as a picture.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "channel/channel_layout.h"
#include "platform/plot.h"
#include "platform/shared_memory.h"
#include "tools/channel_watch.h"

namespace {

// Set only by the signal handler and read by the main loop; atomic so that the loop sees the
// handler's store.
std::atomic<bool> gStop{false};
// Only raises the flag: the loop notices it on its next pass, about a millisecond later, and still
// prints its last line and writes the plot.
extern "C" void onSignal(int) { gStop.store(true); }

constexpr const char* kUsage =
    "usage: kelbra-monitor ID [--once] [--seconds S] [--plot FILE.png]\n"
    "  Shows the channel ID that a kelbra plug-in holds, refreshed ten times a second.\n"
    "  --once          print one line and stop\n"
    "  --seconds S     stop after S seconds\n"
    "  --plot FILE     with --seconds: draw both distances and the drift over time into FILE (PNG)\n";

// Returns 2, the exit status for bad arguments, so that each caller can write `return usage(...)`.
int usage(const char* problem) {
  std::fprintf(stderr, "kelbra-monitor: %s\n%s", problem, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string id, plot;
  bool once = false;
  double seconds = 0;
  // The first argument without a leading dash becomes the ID and any later one is refused;
  // "--seconds" or "--plot" as the last argument, with no value after it, falls through to
  // "unexpected argument".
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--once") {
      once = true;
    } else if (a == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      // strtod must consume the whole word, so "5x" stops at 'x' and is refused; the negated range
      // test also refuses NaN.
      if (!end || *end != '\0' || !(seconds > 0 && seconds <= 86400)) return usage("--seconds wants 0 to 86400");
    } else if (a == "--plot" && i + 1 < argc) {
      plot = argv[++i];
    } else if (!a.empty() && a[0] != '-' && id.empty()) {
      id = a;
    } else {
      return usage(("unexpected argument " + a).c_str());
    }
  }
  if (id.empty()) return usage("no identifier given");
  if (!plot.empty() && seconds <= 0) return usage("--plot needs --seconds");

  platform::SharedMemory memory;
  // Opens the channel's shared memory read-only at its full size and maps it; a failure at either
  // step exits with status 1.
  if (!platform::SharedMemory::openReadOnly(id, channel::kChannelBytes, memory) || !memory.map()) {
    std::fprintf(stderr, "kelbra-monitor: no channel named %s (no kelbra plug-in holds it)\n", id.c_str());
    return 1;
  }
  // The mapping is read as the channel's layout; only its two ring headers are read, through the
  // watches.
  const auto* layout = static_cast<const channel::ChannelLayout*>(memory.address());
  // Catches SIGINT and SIGTERM so that Ctrl-C ends the loop instead of the process, and the
  // closing output is still written.
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  kelbramonitor::RingWatch send, receive;
  // On a terminal one line is overwritten in place; when piped, each refresh becomes its own line;
  // with --once nothing is printed until the end.
  const bool terminal = isatty(STDOUT_FILENO) && !once;
  std::vector<double> times, sendDistance, receiveDistance, sendDrift, receiveDrift;
  const auto begin = std::chrono::steady_clock::now();
  // Advanced in fixed 100 ms steps rather than from `now`, so the records keep ten per second on
  // average; after a stall, the passes that follow catch up one record at a time.
  auto nextShow = begin + std::chrono::milliseconds(100);
  // --once still polls for half a second, so that the watches hold a few samples before the single
  // line; with no --seconds the loop runs until a signal.
  const double limit = once ? 0.5 : (seconds > 0 ? seconds : std::numeric_limits<double>::infinity());
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const double t = std::chrono::duration<double>(now - begin).count();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - begin).count();
    // Both rings are polled about once a millisecond, each with the microseconds since start as
    // its time.
    send.poll(layout->sendHeader, micros);
    receive.poll(layout->receiveHeader, micros);
    // The test comes after the polls, so that the final view includes the last poll.
    if (t >= limit || gStop.load()) break;
    if (now >= nextShow) {
      nextShow += std::chrono::milliseconds(100);
      // Drift not yet known is recorded as NaN, so that every series stays as long as `times`.
      const auto nan = std::numeric_limits<double>::quiet_NaN();
      times.push_back(t);
      sendDistance.push_back(send.view().distance);
      receiveDistance.push_back(receive.view().distance);
      sendDrift.push_back(send.view().driftKnown ? send.view().driftPpm : nan);
      receiveDrift.push_back(receive.view().driftKnown ? receive.view().driftPpm : nan);
      if (!once) {
        const std::string line = kelbramonitor::describe(send.view(), receive.view());
        // "\r" returns to the line's start and "\033[K" clears the rest of it before the new text.
        std::printf(terminal ? "\r\033[K%s" : "%s\n", line.c_str());
        std::fflush(stdout);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Ends the line that was being overwritten.
  if (terminal) std::printf("\n");
  if (once) std::printf("%s\n", kelbramonitor::describe(send.view(), receive.view()).c_str());
  if (!plot.empty()) {
    std::vector<platform::PlotPanel> panels(2);
    // The latency in the title is the send ring's, as read at the end of the run.
    panels[0].title = "distance, frames (latency " + std::to_string(send.view().latency) + ")";
    panels[0].series = {{"send ring", 0x1f77b4, sendDistance}, {"receive ring", 0xd62728, receiveDistance}};
    panels[1].title = "drift of writer against reader, ppm";
    panels[1].series = {{"send ring", 0x1f77b4, sendDrift}, {"receive ring", 0xd62728, receiveDrift}};
    std::string error;
    // Draws a 900 by 560 picture; if it cannot be written, the reason goes to stderr and the exit
    // status is 1.
    if (!platform::writePlotPng(plot, "kelbra-monitor " + id, times, panels, 900, 560, error)) {
      std::fprintf(stderr, "kelbra-monitor: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
