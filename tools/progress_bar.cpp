// SPDX-License-Identifier: GPL-3.0-or-later
// Progress on stderr, redrawn at most ten times a second.
#include "tools/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace kelbrahost {

// Draws only when asked to and when stderr is a terminal.
ProgressBar::ProgressBar(double totalSeconds, bool enabled)
    : total_(totalSeconds), enabled_(enabled && isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(double seconds) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call always draws; after that, calls within 100 ms of the last drawing are dropped,
  // so the very last value may never appear.
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  drawn_ = true;
  if (total_ > 0.0) {
    constexpr int kWidth = 40;
    // 12.5 s of 50 s gives 0.25, so 10 '#' and 30 '.'.
    const double fraction = std::clamp(seconds / total_, 0.0, 1.0);
    const int filled = static_cast<int>(fraction * kWidth);
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %6.1f / %.1f s", bar.c_str(), seconds, total_);
  } else {
    std::fprintf(stderr, "\r%8.1f s (Ctrl-C or close the window to stop)", seconds);
  }
  std::fflush(stderr);
}

void ProgressBar::finish() {
  // Prints the closing newline only after something was drawn; clearing drawn_ keeps the
  // destructor from adding a second one after an explicit finish().
  if (!enabled_ || !drawn_) return;
  std::fputc('\n', stderr);
  drawn_ = false;
}

}  // namespace kelbrahost
