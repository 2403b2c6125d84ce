// SPDX-License-Identifier: GPL-3.0-or-later
// Line plots with cairo's image surface and PNG writer.
#include "platform/plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {
namespace {

// Splits 0xRRGGBB into cairo's 0 to 1 components; for example, 0x999999 gives 153/255 = 0.6 for
// each.
void setColor(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

// y is the text's baseline, and the text runs rightwards from x.
void text(cairo_t* cr, double x, double y, const std::string& s) {
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

}  // namespace

bool writePlotPng(const std::string& path, const std::string& title, const std::vector<double>& times,
                  const std::vector<PlotPanel>& panels, int width, int height, std::string& error) {
  // The 200 x 100 minimum leaves room inside the fixed margins of 70 left, 20 right, 35 top and 30
  // bottom.
  if (times.empty() || panels.empty() || width < 200 || height < 100) {
    error = "nothing to plot";
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  setColor(cr, 0x000000);
  text(cr, 10, 20, title);
  cairo_set_font_size(cr, 11);
  const double left = 70, right = width - 20.0, top = 35, bottom = height - 30.0;
  // Keeping t1 at least t0 + 1e-9 stops X from dividing by zero when there is a single time or all
  // times are equal.
  const double t0 = times.front(), t1 = std::max(times.back(), t0 + 1e-9);
  const double panelHeight = (bottom - top) / static_cast<double>(panels.size());
  for (std::size_t p = 0; p < panels.size(); ++p) {
    // Panels split the height equally. Each box starts 18 pixels below its panel's top, leaving
    // room for the title and legend, and ends 8 pixels above its bottom.
    const double y0 = top + panelHeight * static_cast<double>(p) + 18,
                 y1 = top + panelHeight * static_cast<double>(p + 1) - 8;
    // The range covers the finite values of all series in the panel. With none it becomes 0 to 1,
    // a flat range is widened by 1 each way, and 8% padding follows. Values 10 to 20 get a pad of
    // 0.8 and become 9.2 to 20.8.
    double lo = 1e300, hi = -1e300;
    for (const auto& s : panels[p].series)
      for (double v : s.values)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    if (lo > hi) lo = 0, hi = 1;
    if (hi - lo < 1e-9) lo -= 1, hi += 1;
    const double pad = 0.08 * (hi - lo);
    lo -= pad;
    hi += pad;
    auto X = [&](double t) { return left + (t - t0) / (t1 - t0) * (right - left); };
    auto Y = [&](double v) { return y1 - (v - lo) / (hi - lo) * (y1 - y0); };
    setColor(cr, 0x000000);
    text(cr, left, y0 - 5, panels[p].title);
    cairo_set_line_width(cr, 1);
    setColor(cr, 0x999999);
    cairo_rectangle(cr, left, y0, right - left, y1 - y0);
    cairo_stroke(cr);
    char label[32];
    // Three labels at the bottom, middle and top of the padded range, rounded to whole numbers and
    // drawn 4 pixels lower so the digits sit about on the value.
    for (int k = 0; k <= 2; ++k) {
      const double v = lo + (hi - lo) * k / 2.0;
      std::snprintf(label, sizeof label, "%.0f", v);
      setColor(cr, 0x444444);
      text(cr, 5, Y(v) + 4, label);
    }
    double legendX = left + 200;
    for (const auto& s : panels[p].series) {
      setColor(cr, s.rgb);
      cairo_set_line_width(cr, 1.5);
      bool started = false;
      // Drawing stops at the shorter of values and times. A NaN or infinite value breaks the line,
      // so the next finite point starts a new subpath.
      for (std::size_t i = 0; i < s.values.size() && i < times.size(); ++i) {
        if (!std::isfinite(s.values[i])) {
          started = false;
          continue;
        }
        if (started) {
          cairo_line_to(cr, X(times[i]), Y(s.values[i]));
        } else {
          cairo_move_to(cr, X(times[i]), Y(s.values[i]));
          started = true;
        }
      }
      // Each series is stroked on its own to keep its colour. Legend labels run from left + 200
      // along the title line, each moved on by its advance plus 20.
      cairo_stroke(cr);
      text(cr, legendX, y0 - 5, s.label);
      cairo_text_extents_t extents;
      cairo_text_extents(cr, s.label.c_str(), &extents);
      legendX += extents.x_advance + 20;
    }
  }
  setColor(cr, 0x000000);
  char label[48];
  std::snprintf(label, sizeof label, "%.0f s", t0);
  text(cr, left, height - 10.0, label);
  std::snprintf(label, sizeof label, "%.0f s", t1);
  text(cr, right - 40, height - 10.0, label);
  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot write ") + path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace platform
