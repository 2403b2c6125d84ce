// SPDX-License-Identifier: GPL-3.0-or-later
// A small line plot written as a PNG: a few series over a shared time axis,
// one panel each, with a title, axis labels and a legend. For tools that
// record figures; drawn by cairo, which only platform/ includes.
//
// NOT real-time safe (allocates, writes a file). Single-thread use.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct PlotSeries {
  std::string label;
  unsigned rgb = 0x000000;     // 0xRRGGBB
  std::vector<double> values;  // one per time
};

struct PlotPanel {
  std::string title;  // with its unit
  std::vector<PlotSeries> series;
};

// Writes `panels` stacked above each other over `times` (seconds) into a PNG
// of width x height pixels; false with a reason in `error` when it cannot.
bool writePlotPng(const std::string& path, const std::string& title, const std::vector<double>& times,
                  const std::vector<PlotPanel>& panels, int width, int height, std::string& error);

}  // namespace platform
